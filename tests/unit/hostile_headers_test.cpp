// Damaged and hostile headers of every file type: each case gives its
// identification result, and every file that is accepted goes through a full
// analysis and export (to WAVE and to Raw, plain and with every modification)
// that ends cleanly, reads nothing the file does not have, and never depends
// on what the work buffer held before.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/modstate.h"
#include "formats/aiff.h"
#include "formats/avr.h"
#include "formats/dvsm.h"
#include "formats/fosm.h"
#include "formats/hsn.h"
#include "formats/snd.h"
#include "formats/wav.h"
#include "tests/support/testutil.h"

namespace hostile_headers_test {

using namespace testutil;

namespace {

// Builds files with damaged headers in memory and checks what identification and a full pass make
// of them. Each header struct holds valid defaults, a case overrides some fields, and Build lays
// out the bytes; Cases pairs them with the row function to ask, its answer and its reason. The
// fixture writes the bytes to a temporary file, asks that row alone, then GetInfo, and sends what
// is accepted through FullPass, which scans and exports over one shared work buffer. Further tests
// cut valid files at each length, replay stored files and run the converter. The refusal reason,
// the delivered count and ImportMixdown outlive a single call, so they are reset or overwritten
// around their use.
Bytes Body(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// ---- Header builders: a valid file by default, every field open to damage.

// A chunk head with any size (little-endian for RIFF, big-endian for AIFF).
Bytes ChunkHeadLE(const char* id, uint32_t size) {
  // The size is written as given and never compared with what follows, which lets a case claim
  // 0xFFFFFFF8 bytes for a chunk of eight. The caller appends the body itself.
  Bytes b;
  SetText(b, WavHeader::ChunkId, id);
  SetLE32(b, WavHeader::ChunkSize, size);
  return b;
}
Bytes ChunkHeadBE(const char* id, uint32_t size) {
  Bytes b;
  SetText(b, AiffHeader::ChunkId, id);
  SetBE32(b, AiffHeader::ChunkSize, size);
  return b;
}

// A WAVE file as its chunks in order: before, "fmt ", between, "data", then the sample bytes.
// Build writes no RIFF size, so the cases say nothing about that field.
struct Wav {
  uint16_t tag = 1, channels = 2, bits = 16;
  uint32_t rate = 44100, fmtSize = 16;
  // Wider than the 32-bit field, so that -1 for "take the body's length" stays distinct from a
  // real size of 0xFFFFFFFF.
  int64_t dataSize = -1;  // -1: the body's length
  const char* form = "WAVE";
  Bytes before{}, between{};  // chunks before "fmt " and between it and "data"
  bool fmt = true, data = true, twoFmt = false;
  size_t body = 200;
  Bytes Build() const {
    using namespace WavHeader;
    Bytes b;
    SetText(b, RiffId, "RIFF");
    SetText(b, FormType, form);
    Append(b, before);
    for (int i = 0; fmt && i < (twoFmt ? 2 : 1); ++i) {
      Append(b, ChunkHeadLE("fmt ", fmtSize));
      Bytes f;
      SetLE16(f, FormatTag, tag);
      // A second "fmt " chunk says 7 channels, a count that would not suit the block align of 4.
      // The case with two of them is expected to be accepted, which shows that the first one
      // counts.
      SetLE16(f, Channels, i == 0 ? channels : 7);
      SetLE32(f, SamplesPerSec, rate);
      SetLE32(f, AvgBytesPerSec, rate * 4);
      // Stays 4 whatever the channels and bits say. That suits 16-bit stereo and 32-bit mono;
      // 24-bit stereo needs 6, and the case for it is refused for exactly this mismatch.
      SetLE16(f, BlockAlign, 4);
      SetLE16(f, BitsPerSample, bits);
      // A size a little above the fields is really filled with zeros, 40 for an extensible chunk
      // for instance. A huge size remains a mere claim, and a size below 16 still has all the
      // fields behind it. No pad byte is added for an odd size.
      if (fmtSize > FmtBodySize && fmtSize < 64) f.resize(fmtSize, 0);
      Append(b, f);
    }
    Append(b, between);
    if (data)
      Append(b, ChunkHeadLE("data", dataSize < 0 ? static_cast<uint32_t>(body) : static_cast<uint32_t>(dataSize)));
    // The body is written even when the data chunk head is left out, so such a file ends in bytes
    // that no head announces.
    Append(b, Body(body));
    return b;
  }
};

// The claimed size and the real length are separate: size 7 with 8 bytes is an odd chunk with its
// pad byte, size 7 with 7 bytes is one without it.
Bytes Chunk(const char* id, uint32_t size, size_t bodyBytes) {
  Bytes b = ChunkHeadLE(id, size);
  b.resize(b.size() + bodyBytes, 0);
  return b;
}

// An AIFF or AIFC file: FORM head, the chunks of before, COMM, SSND with its two fields, then the
// sample bytes. As in Wav, sizes are claims that need not suit the body, and -1 in ssndSize asks
// for the right one.
struct Aiff {
  const char* form = "AIFF";
  const char* compression = "NONE";
  uint16_t channels = 2, bits = 16;
  double rate = 22050;
  // Lets a case give the extended-precision rate bit by bit, for values such as infinity or NaN
  // that should reach the reader without passing through a double first. The pointer is not owned;
  // the arrays used here are constants that outlive the struct.
  const uint8_t* rawRate = nullptr;  // ten bytes, instead of rate
  bool comm = true, ssnd = true;
  int64_t ssndSize = -1;  // -1: fields and body
  uint32_t offset = 0;
  Bytes before{};  // chunks before "COMM"
  size_t body = 200;
  Bytes Build() const {
    using namespace AiffHeader;
    const bool aifc = std::strcmp(form, "AIFC") == 0;
    Bytes b;
    SetText(b, FormId, "FORM");
    SetText(b, FormType, form);
    Append(b, before);
    if (comm) {
      Bytes c;
      SetBE16(c, NumChannels, channels);
      // 50 frames suit the default body of 200 bytes in 16-bit stereo. The count does not follow
      // other bodies or formats, so in those cases it disagrees with the sample data.
      SetBE32(c, NumSampleFrames, 50);
      SetBE16(c, SampleSize, bits);
      if (rawRate)
        std::memcpy(Grow(c, SampleRate), rawRate, SampleRate.size);
      else
        IEEE8Byte(Grow(c, SampleRate), rate);
      // Only AIFC has a compression type. With form "AIFF" the compression member has no effect,
      // and COMM ends after the rate.
      if (aifc) SetText(c, CompressionType, compression);
      AppendChunkBE(b, "COMM", c);
    }
    if (ssnd) {
      Append(b, ChunkHeadBE("SSND",
                            ssndSize < 0 ? static_cast<uint32_t>(SsndFields + body) : static_cast<uint32_t>(ssndSize)));
      Bytes f;
      SetBE32(f, Offset, offset);
      SetBE32(f, BlockSize, 0);
      Append(b, f);
    }
    Append(b, Body(body));
    return b;
  }
};

// An AVR header of fixed size. The stereo and sign flags are all ones by default; 0 in both gives
// the mono unsigned case.
struct Avr {
  uint16_t stereo = 0xFFFF, bits = 16, sign = 0xFFFF;
  uint32_t rate = 0xFF00AC44;
  size_t body = 200;
  Bytes Build() const {
    using namespace AvrHeader;
    Bytes b(Size, 0);
    SetText(b, Magic, "2BIT");
    SetBE16(b, StereoFlag, stereo);
    SetBE16(b, Resolution, bits);
    SetBE16(b, SignFlag, sign);
    SetBE32(b, Rate, rate);
    Append(b, Body(body));
    return b;
  }
};

// The default data offset of 28 is right behind the header. The size stays 200 when a case
// shortens the body, so such a file claims more data than it has.
struct Snd {
  uint32_t offset = 28, size = 200, encoding = 3, rate = 8000, channels = 2;
  size_t body = 200;
  Bytes Build() const {
    using namespace SndHeader;
    Bytes b(Size, 0);
    SetText(b, Magic, ".snd");
    SetBE32(b, DataOffset, offset);
    SetBE32(b, DataSize, size);
    SetBE32(b, Encoding, encoding);
    SetBE32(b, SampleRate, rate);
    SetBE32(b, Channels, channels);
    Append(b, Body(body));
    return b;
  }
};

// The rate field counts tens of hertz: 2205 is 22050 Hz, and the largest value, 65535, is 655350
// Hz. Build lays out the long header even when magic is the short form "HSND", so that case has
// the rest of the long header in front of its body.
struct Hsn {
  const char* magic = "HSND1.0";
  uint16_t rate10 = 2205, stereo = 1, bits = 16;
  size_t body = 200;
  Bytes Build() const {
    using namespace HsnHeader;
    Bytes b(LongSize, 0);
    SetText(b, Magic, magic);
    SetBE16(b, Rate, rate10);
    SetBE16(b, StereoFlag, stereo);
    SetBE16(b, Bits, bits);
    Append(b, Body(body));
    return b;
  }
};

// headLen counts the fixed 16 bytes and the chunks behind them, but Build does not adjust it: a
// case that adds an 8-byte chunk has to say 24 itself, and one that wants a broken chunk walk says
// something else.
struct Dvsm {
  uint16_t headLen = 16, rate = 2;
  uint8_t packed = 0, mode = 1;
  uint32_t blockLen = 1;
  Bytes chunks{};
  size_t body = 200;
  Bytes Build() const {
    using namespace DvsHeader;
    Bytes b(Size, 0);
    SetText(b, Magic, "DVSM");
    SetBE16(b, HeadLength, headLen);
    SetBE16(b, Rate, rate);
    Set8(b, Packing, packed);
    Set8(b, SampleMode, mode);
    SetBE32(b, BlockLength, blockLen);
    Append(b, chunks);
    Append(b, Body(body));
    return b;
  }
};

// len is the chunk's own length and includes its 6-byte head: a bare head has length 6, and a
// clock chunk with two data bytes has 8. It is not checked against data.
Bytes DvsChunk(const char* id, uint16_t len, const Bytes& data) {
  Bytes b;
  SetText(b, DvsHeader::ChunkId, id);
  SetBE16(b, DvsHeader::ChunkLength, len);
  Append(b, data);
  return b;
}

// extra is the length of a further header behind the fixed one. Build writes no bytes for it, so a
// value other than 0 points into the sample bytes or past them. Format codes from 2 up also need
// flags to be 1, its default.
struct Fosm {
  const char* magic = "Fortune V01.00";
  uint32_t extra = 0, blockLen = 1, rate = 22050;
  uint8_t format = 0, flags = 1;
  size_t body = 200;
  Bytes Build() const {
    using namespace FosmHeader;
    Bytes b(Size, 0);
    SetText(b, Signature, magic);
    SetBE32(b, ExtraHeadLength, extra);
    Set8(b, Format, format);
    Set8(b, Flags, flags);
    SetBE32(b, BlockLength, blockLen);
    SetBE32(b, Rate, rate);
    Append(b, Body(body));
    return b;
  }
};

// ---- The pass over an accepted file.

class Hostile : public ::testing::Test {
 protected:
  // Fills the whole work buffer, head room included, with one byte value.
  void Poison(uint8_t value) {
    // buf() points behind the head room, so the fill starts that far ahead of it; the cast makes
    // the subtraction count in bytes.
    std::memset(reinterpret_cast<uint8_t*>(wb_.buf()) - BUF_HEADROOM, value, BUF_SIZE + BUF_HEADROOM);
  }

  // Sums the bytes a Scan hands to Count. It is static because Count is a plain callback that
  // ignores its context, so it must be set to 0 before each Scan that is to be measured.
  static int64_t delivered;
  static int16_t Count(void* /*ctx*/, int32_t n) {
    if (n > 0) delivered += n;
    return 0;
  }

  // Analysis and exports of an accepted file; every one must succeed, and
  // the exports must not depend on stale buffer contents.
  void FullPass(const std::string& in, const std::string& what) {
    // Names the file in every failure below. A failing ASSERT leaves this function only, so the
    // caller goes on with its next file.
    SCOPED_TRACE(what);
    SampleSpec spec;
    ASSERT_EQ(GetInfo(in.c_str(), &spec), RC_OK_IDENT);
    wb_.Attach(&spec);
    const int64_t onDisk = static_cast<int64_t>(ReadFile(in).size());
    ModParams none{};
    delivered = 0;
    Poison(0xA5);
    ASSERT_EQ(Scan(in.c_str(), &spec, &none, Count), 0);
    EXPECT_GE(spec.Frames, 0);
    // Delivered bytes are in the standard format, 16-bit stereo, hence 4 to a frame; the division
    // drops a frame that is not complete.
    EXPECT_EQ(spec.Frames, delivered / 4);
    // No reader delivers more than the file has behind its data offset.
    const int64_t behind = onDisk > spec.DataPos ? onDisk - spec.DataPos : 0;
    // StdBytesOf turns file bytes into standard bytes, and the 4 extra allow for one frame that
    // the end of the file cuts. A data offset past the end leaves nothing behind it, so the bound
    // is then just that one frame.
    EXPECT_LE(delivered, StdBytesOf(spec, behind) + 4);

    ModParams all{};
    all.Norm = 1;
    all.Fade = 1;
    all.FadeIn = 20;
    all.FadeOut = 20;
    all.FreqCnv = 1;
    all.NewFreq = 11025;
    all.LowPass = 1;
    all.LowPassFreq = 5000;
    for (const ModParams* m : {&none, &all}) {
      // Normalizing relies on a Scan made with the same modifications, and the one above ran with
      // none. Without this step the exports would work from the figures of the unmodified sample.
      if (m->Norm) {
        ASSERT_EQ(Scan(in.c_str(), &spec, m, nullptr), 0);
      }
      for (int16_t typ : {TYP_WAVE, TYP_RAW}) {
        Bytes first;
        // The two fill values are bitwise opposites, so any buffer byte that reaches an export
        // unwritten differs between the two runs and shows in the comparison.
        for (uint8_t poison : {uint8_t{0xA5}, uint8_t{0x5A}}) {
          Poison(poison);
          SampleSpec out{};
          out.Typ = typ;
          out.Fmt = FMT_16BIT | FMT_SIGNED | FMT_STEREO;
          out.Freq = m->FreqCnv ? m->NewFreq : spec.Freq;
          const std::string path = dir_.file("out");
          // A file left from the previous export would make the check that nothing was written
          // fail, or could be read back as this export's result.
          std::filesystem::remove(path);
          const int16_t rc = Convert(in.c_str(), &spec, m, path.c_str(), &out, nullptr);
          CleanUpExport(&spec, path, rc);
          // Without rate conversion the export takes over the import's rate, which can be as high
          // as 2147483647 Hz.
          if (out.Freq > LargestRate(out)) {
            // A rate the export header cannot hold is refused before anything is written.
            EXPECT_EQ(rc, RC_WRONG_FREQ) << "export to type " << typ;
            EXPECT_FALSE(std::filesystem::exists(path));
            // Leaves only the loop over the fill values, since a refused export has no bytes to
            // compare. The next export type is still tried.
            break;
          }
          ASSERT_EQ(rc, 0) << "export to type " << typ;
          // Rate conversion shortens the read block in spec. The same spec serves the next export,
          // so it has to be back at its full block by now.
          EXPECT_EQ(spec.ReadSize, FullBlock(spec));
          Bytes got = ReadFile(path);
          if (poison == 0xA5)
            first = got;
          else
            EXPECT_EQ(got, first) << "export to type " << typ << " read stale buffer bytes";
        }
      }
    }
  }

  // A plain export to Raw in the import's own format: as many bytes as the
  // data, every whole sample as the file holds it (the value of a sample the
  // end cuts is left open), nothing from behind the data.
  void ExpectKeptExportHoldsTheData(const std::string& in, SampleSpec* spec) {
    wb_.Attach(spec);
    ModParams none{};
    SampleSpec out{};
    out.Typ = TYP_RAW;
    // The same format and rate as the import, so the samples need no conversion and the export can
    // be compared byte for byte with the file.
    out.Fmt = spec->Fmt;
    out.Freq = spec->Freq;
    const std::string path = dir_.file("kept");
    std::filesystem::remove(path);
    const int16_t rc = Convert(in.c_str(), spec, &none, path.c_str(), &out, nullptr);
    CleanUpExport(spec, path, rc);
    ASSERT_EQ(rc, 0);
    const Bytes file = ReadFile(in);
    Bytes got = ReadFile(path);
    ASSERT_EQ(static_cast<int64_t>(got.size()), spec->DataLen);
    // For 16-bit data this clears the lowest bit: of 41 data bytes 40 are compared, and the lone
    // last byte is left out. 8-bit data are compared in full.
    const int64_t whole = spec->DataLen & ((spec->Fmt & FMT_16BIT) ? ~int64_t{1} : ~int64_t{0});
    got.resize(static_cast<size_t>(whole));
    const auto data = file.begin() + spec->DataPos;
    EXPECT_EQ(got, Bytes(data, data + whole));
  }

  // Asks one type's row directly, without the other rows that GetInfo would try. The old reason is
  // cleared first, so what RefusalReason gives afterwards comes from this row. A file that cannot
  // be opened gives -1, which no case expects.
  int16_t Row(const std::string& path, TstHeadFn tst) {
    SampleSpec spec;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    ClearRefusal();
    int16_t rc = tst(f, &spec);
    std::fclose(f);
    return rc;
  }

  TempDir dir_;
  testutil::WorkBuffer wb_;
};
int64_t Hostile::delivered = 0;

struct Case {
  const char* name;
  Bytes file;
  TstHeadFn row;
  int16_t expect;      // the row's own answer: 0, 1 or 2
  const char* reason;  // the one a refusal gives
};

// Sample rates in the ten-byte extended format of COMM: sign and exponent in the first two bytes,
// the 64-bit mantissa in the other eight.
const uint8_t kInfRate[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kNanRate[10] = {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kNegRate[10] = {0xC0, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
const uint8_t kHugeRate[10] = {0x40, 0x3F, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
const uint8_t kTinyRate[10] = {0x00, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0};

// Builds the table anew, type by type. The overrides are designated initializers, so they must
// stand in the order in which the struct declares its members.
std::vector<Case> Cases() {
  std::vector<Case> c;
  // Builds the file at once and ties it to the WAVE row; the helpers for the other types do the
  // same. The default empty reason is compared as well, so an accepted file must leave no reason
  // behind.
  auto wav = [&](const char* n, Wav w, int16_t e, const char* why = "") {
    c.push_back({n, w.Build(), WavTstHead, e, why});
  };
  wav("wav valid", {}, 1);
  wav("wav 0 channels", {.channels = 0}, 2, "WAVE: 0 channels");
  wav("wav 3 channels", {.channels = 3}, 2, "WAVE: 3 channels");
  wav("wav 65535 channels", {.channels = 0xFFFF}, 2, "WAVE: 65535 channels");
  wav("wav rate 0", {.rate = 0}, 1);
  wav("wav rate 0xFFFFFFFF", {.rate = 0xFFFFFFFF}, 2, "WAVE: sample rate above 2147483647 Hz");
  wav("wav rate 1", {.rate = 1}, 1);
  wav("wav format tag 3", {.tag = 3}, 2, "WAVE: IEEE float of 16 bits");
  wav("wav float mono", {.tag = 3, .channels = 1, .bits = 32}, 1);
  wav("wav 32-bit mono", {.channels = 1, .bits = 32}, 1);
  wav("wav A-law, block align of 4", {.tag = 6, .bits = 8}, 2, "WAVE: block align 4, not 2 bytes per frame");
  wav("wav bits 0", {.bits = 0}, 1);
  // Bits are rounded up to whole bytes: 12 bits in stereo take 2 * 2 = 4 bytes and match the block
  // align, while 17 take 3 * 2 = 6 and do not.
  wav("wav bits 12", {.bits = 12}, 1);
  wav("wav bits 17", {.bits = 17}, 2, "WAVE: block align 4, not 6 bytes per frame");
  wav("wav bits 24", {.bits = 24}, 2, "WAVE: block align 4, not 6 bytes per frame");
  wav("wav bits 32", {.bits = 32}, 2, "WAVE: block align 4, not 8 bytes per frame");
  // Mono with 33 bits would need 5 bytes, which does not match the block align of 4 either. The
  // reason names the bits, so that check has to come first.
  wav("wav bits 33", {.channels = 1, .bits = 33}, 2, "WAVE: 33 bits per sample");
  wav("wav format tag 0xFFFE", {.tag = 0xFFFE}, 2, "WAVE: extensible fmt chunk of 16 bytes");
  wav("wav format tag 0xFFFE, 40 zero bytes", {.tag = 0xFFFE, .fmtSize = 40}, 2,
      "WAVE: extensible sub-format 00000000000000000000000000000000");
  // An odd chunk is accepted with its pad byte and, in the next case, without it. The walk has to
  // find the next chunk head at either place.
  wav("wav odd chunk and its pad byte before fmt", {.before = Chunk("LIST", 7, 8)}, 1);
  wav("wav odd chunk without a pad byte before fmt", {.before = Chunk("LIST", 7, 7)}, 1);
  wav("wav odd chunk and its pad byte between fmt and data", {.between = Chunk("PEAK", 1, 2)}, 1);
  // Size and pad byte add up to 2^32. In 32 bits that would wrap to 0, and the walk would go on to
  // the "fmt " chunk it must not reach.
  wav("wav odd chunk of size 0xFFFFFFFF before fmt", {.before = Chunk("JUNK", 0xFFFFFFFF, 8)}, 2,
      "WAVE: no fmt chunk, or an empty one");
  wav("wav odd fmt chunk without a pad byte, data size 0xFFFFFFFF", {.fmtSize = 17, .dataSize = 0xFFFFFFFF}, 1);
  wav("wav bits 65535", {.bits = 0xFFFF}, 2, "WAVE: 65535 bits per sample");
  wav("wav form RIFX", {.form = "RIFX"}, 2, "RIFF: form type 'RIFX', not WAVE");
  wav("wav data size past the end", {.dataSize = 0x7FFFFFFF}, 1);
  wav("wav data size 0xFFFFFFFF", {.dataSize = 0xFFFFFFFF}, 1);
  wav("wav data size 0xFFFFFFF8", {.dataSize = 0xFFFFFFF8}, 1);
  wav("wav data size 0", {.dataSize = 0}, 2, "WAVE: no data chunk, or an empty one");
  wav("wav data size 1 (odd, inside a frame)", {.dataSize = 1}, 1);
  wav("wav fmt size 0", {.fmtSize = 0}, 2, "WAVE: no fmt chunk, or an empty one");
  // The fields of this chunk can still be read, but its claimed size covers everything behind it.
  // The reason therefore names the data chunk, not the fmt chunk.
  wav("wav fmt size 0xFFFFFFF8", {.fmtSize = 0xFFFFFFF8}, 2, "WAVE: no data chunk, or an empty one");
  wav("wav fmt size 0xFFFFFFFF", {.fmtSize = 0xFFFFFFFF}, 2, "WAVE: no data chunk, or an empty one");
  wav("wav fmt size 8 (short body)", {.fmtSize = 8}, 1);
  wav("wav chunk of size 0 before fmt", {.before = Chunk("JUNK", 0, 0)}, 1);
  // With its 8-byte head this size comes to 2^32: a 32-bit position would not move, and the walk
  // would meet the same chunk for ever.
  wav("wav chunk of size 0xFFFFFFF8 before fmt", {.before = Chunk("JUNK", 0xFFFFFFF8, 8)}, 2,
      "WAVE: no fmt chunk, or an empty one");
  wav("wav chunk past the end between fmt and data", {.between = Chunk("LIST", 0x7FFFFFF0, 4)}, 2,
      "WAVE: no data chunk, or an empty one");
  wav("wav chunk of size 0 between fmt and data", {.between = Chunk("fact", 0, 0)}, 1);
  wav("wav two fmt chunks", {.twoFmt = true}, 1);
  wav("wav no fmt", {.fmt = false}, 2, "WAVE: no fmt chunk, or an empty one");
  wav("wav no data", {.data = false}, 2, "WAVE: no data chunk, or an empty one");
  // Whether a data chunk is empty is judged by its head. One that claims 400 bytes at the end of
  // the file is accepted, while a size of 0 above is refused.
  wav("wav no sample bytes", {.dataSize = 400, .body = 0}, 1);

  auto aif = [&](const char* n, Aiff a, int16_t e, const char* why = "") {
    c.push_back({n, a.Build(), AiffTstHead, e, why});
  };
  aif("aiff valid", {}, 1);
  aif("aifc NONE", {.form = "AIFC"}, 1);
  aif("aifc compressed", {.form = "AIFC", .compression = "ima4"}, 2, "AIFC: compression 'ima4'");
  aif("aifc sowt", {.form = "AIFC", .compression = "sowt"}, 1);
  aif("aifc fl64 mono", {.form = "AIFC", .compression = "fl64", .channels = 1, .bits = 64}, 1);
  aif("aifc ulaw", {.form = "AIFC", .compression = "ulaw", .bits = 8}, 1);
  aif("aiff 0 channels", {.channels = 0}, 2, "AIFF: 0 channels");
  aif("aiff 65535 channels", {.channels = 0xFFFF}, 2, "AIFF: 65535 channels");
  aif("aiff rate 0", {.rate = 0}, 1);
  aif("aiff rate infinite", {.rawRate = kInfRate}, 2, "AIFF: infinite or undefined sample rate");
  aif("aiff rate NaN", {.rawRate = kNanRate}, 2, "AIFF: infinite or undefined sample rate");
  aif("aiff rate negative", {.rawRate = kNegRate}, 2, "AIFF: negative sample rate");
  aif("aiff rate 2^64", {.rawRate = kHugeRate}, 2, "AIFF: sample rate above 2147483647 Hz");
  aif("aiff rate denormal", {.rawRate = kTinyRate}, 1);
  aif("aiff bits 0", {.bits = 0}, 1);
  aif("aiff bits 12", {.bits = 12}, 1);
  aif("aiff bits 17", {.bits = 17}, 1);
  aif("aiff bits 24", {.bits = 24}, 1);
  aif("aifc bits 32", {.form = "AIFC", .bits = 32}, 1);
  aif("aiff bits 33", {.bits = 33}, 2, "AIFF: 33 bits per sample");
  aif("aiff bits 65535", {.bits = 0xFFFF}, 2, "AIFF: 65535 bits per sample");
  // The comment's text contains both chunk names. A reader that searched for the letters instead
  // of walking from chunk to chunk would take them for chunk heads. The text has 13 bytes, so a
  // pad byte follows it.
  aif("aiff SSND and COMM in a comment before COMM",
      {.before =
           [] {
             Bytes b = ChunkHeadBE("COMT", 13);
             AppendStr(b, "COMM SSND mix");
             b.push_back(0);
             return b;
           }()},
      1);
  // Here AIFF differs from WAVE: COMM, right behind the bare chunk head, is expected to be found
  // although the claimed size covers it.
  aif("aiff chunk before COMM whose size runs past the end", {.before = ChunkHeadBE("ANNO", 0xFFFFFFF0)}, 1);
  aif("aiff chunk before COMM of size 0xFFFFFFFF", {.before = ChunkHeadBE("ANNO", 0xFFFFFFFF)}, 1);
  aif("aiff no COMM", {.comm = false}, 2, "AIFF: no COMM chunk");
  aif("aiff no SSND", {.ssnd = false}, 2, "AIFF: no SSND chunk");
  aif("aiff SSND size 0", {.ssndSize = 0}, 1);
  // A size of 8 covers just the two SSND fields, so less than nothing is left once the offset of
  // 100 is taken off. The file is still accepted, and FullPass checks that its frame count is not
  // negative.
  aif("aiff SSND smaller than its offset", {.ssndSize = 8, .offset = 100}, 1);
  aif("aiff SSND size 0xFFFFFFF8", {.ssndSize = 0xFFFFFFF8}, 1);
  aif("aiff SSND size 0xFFFFFFFF", {.ssndSize = 0xFFFFFFFF}, 1);
  // As a signed 32-bit number this offset would be -16 and would point back into the header
  // instead of past the end.
  aif("aiff offset past the end", {.ssndSize = 0xFFFFFFFF, .offset = 0xFFFFFFF0}, 1);
  aif("aiff offset 0x80000000", {.ssndSize = 0xFFFFFFFF, .offset = 0x80000000}, 1);

  auto avr = [&](const char* n, Avr a, int16_t e, const char* why = "") {
    c.push_back({n, a.Build(), AvrTstHead, e, why});
  };
  avr("avr valid", {}, 1);
  avr("avr bits 0", {.bits = 0}, 2, "AVR: 0 bits per sample");
  avr("avr bits 12", {.bits = 12}, 2, "AVR: 12 bits per sample");
  avr("avr rate 0", {.rate = 0}, 1);
  // AVR accepts a rate field of all ones, which WAVE, SND and FORTUNE refuse.
  avr("avr rate 0xFFFFFFFF", {.rate = 0xFFFFFFFF}, 1);
  avr("avr 8-bit mono unsigned", {.stereo = 0, .bits = 8, .sign = 0}, 1);
  avr("avr header only", {.body = 0}, 1);

  auto snd = [&](const char* n, Snd s, int16_t e, const char* why = "") {
    c.push_back({n, s.Build(), SndTstHead, e, why});
  };
  snd("snd valid", {}, 1);
  snd("snd 0 channels", {.channels = 0}, 2, "SND: 0 channels");
  // The low 16 bits alone say 2 channels, which would be valid. The count in the reason shows that
  // all 32 bits are looked at.
  snd("snd 0x80000002 channels", {.channels = 0x80000002}, 2, "SND: 2147483650 channels");
  snd("snd rate 0", {.rate = 0}, 1);
  snd("snd rate 0x80000000", {.rate = 0x80000000}, 2, "SND: sample rate above 2147483647 Hz");
  snd("snd rate 0xFFFFFFFF", {.rate = 0xFFFFFFFF}, 2, "SND: sample rate above 2147483647 Hz");
  snd("snd encoding 0", {.encoding = 0}, 2, "SND: encoding 0");
  snd("snd encoding 27", {.encoding = 27}, 1);
  snd("snd encoding 4", {.encoding = 4}, 1);
  snd("snd encoding 5", {.encoding = 5}, 1);
  snd("snd encoding 6", {.encoding = 6}, 1);
  snd("snd encoding 7", {.encoding = 7}, 1);
  snd("snd encoding 23", {.encoding = 23}, 2, "SND: encoding 23 (G.721 ADPCM)");
  snd("snd mu-law mono", {.encoding = 1, .channels = 1}, 1);
  // An offset inside the header is accepted too, not just those past the end.
  snd("snd offset 0", {.offset = 0}, 1);
  snd("snd offset past the end", {.offset = 0x7FFFFFFF}, 1);
  snd("snd offset 0xFFFFFFFF", {.offset = 0xFFFFFFFF}, 1);
  snd("snd offset 0xFFFFFFF8", {.offset = 0xFFFFFFF8}, 1);
  snd("snd size 0xFFFFFFFF", {.size = 0xFFFFFFFF}, 1);

  auto hsn = [&](const char* n, Hsn h, int16_t e, const char* why = "") {
    c.push_back({n, h.Build(), HsnTstHead, e, why});
  };
  hsn("hsn valid", {}, 1);
  hsn("hsn short header", {.magic = "HSND"}, 1);
  hsn("hsn rate 0", {.rate10 = 0}, 1);
  hsn("hsn rate 655350", {.rate10 = 0xFFFF}, 1);
  hsn("hsn odd channel and bit fields", {.stereo = 0xFFFF, .bits = 0xFFFF}, 1);
  hsn("hsn header only", {.body = 0}, 1);

  auto dvs = [&](const char* n, Dvsm d, int16_t e, const char* why = "") {
    c.push_back({n, d.Build(), DvsTstHead, e, why});
  };
  dvs("dvsm valid", {}, 1);
  dvs("dvsm rate code 7", {.rate = 7}, 1);
  // Small values of the rate field are codes, of which 7 is still known; 8 and 256 are refused as
  // codes, and from 257 on the field is a rate in hertz.
  dvs("dvsm rate code 8", {.rate = 8}, 2, "DVSM: rate code 8");
  dvs("dvsm rate code 256", {.rate = 256}, 2, "DVSM: rate code 256");
  dvs("dvsm rate 257 Hz", {.rate = 257}, 1);
  dvs("dvsm rate 65535 Hz", {.rate = 0xFFFF}, 1);
  dvs("dvsm mode 4", {.mode = 4}, 2, "DVSM: sample mode 4");
  dvs("dvsm mode 255", {.mode = 255}, 2, "DVSM: sample mode 255");
  dvs("dvsm packing 1", {.packed = 1}, 2, "DVSM: packing 1");
  // A packed block needs more than 2 bytes in mono and more than 4 in stereo, where its length
  // must also be even. Lengths from 0x80000000 up are refused, yet one that merely exceeds the
  // file is accepted.
  dvs("dvsm packed, block length 0", {.packed = 2, .blockLen = 0}, 2, "DVSM: Deltapack block length 0");
  dvs("dvsm packed, block length 4 (stereo: no code bytes)", {.packed = 2, .blockLen = 4}, 2,
      "DVSM: Deltapack block length 4");
  dvs("dvsm packed, odd stereo block length", {.packed = 2, .blockLen = 7}, 2, "DVSM: Deltapack block length 7");
  dvs("dvsm packed, block length 0xFFFFFFFF", {.packed = 2, .blockLen = 0xFFFFFFFF}, 2,
      "DVSM: Deltapack block length 4294967295");
  dvs("dvsm packed, block length 0x80000000", {.packed = 2, .blockLen = 0x80000000}, 2,
      "DVSM: Deltapack block length 2147483648");
  dvs("dvsm packed, block length past the end", {.packed = 2, .blockLen = 0x7FFFFFFE}, 1);
  dvs("dvsm packed mono, block length 3", {.packed = 2, .mode = 3, .blockLen = 3}, 1);
  dvs("dvsm packed mono, block length 2", {.packed = 2, .mode = 3, .blockLen = 2}, 2, "DVSM: Deltapack block length 2");
  dvs("dvsm header length 0", {.headLen = 0}, 1);
  dvs("dvsm header length 5", {.headLen = 5}, 1);
  dvs("dvsm header length past the end", {.headLen = 0xFFFF}, 1);
  // The chunk's length is below the 6 bytes of its own head, so a walk that trusted it would stand
  // still or land inside the head. The header length does add up: 16 + 6 + 18 = 40.
  dvs("dvsm chunk walk that cannot advance (length 0)", {.headLen = 40, .chunks = DvsChunk("ABCD", 0, Body(18))}, 1);
  dvs("dvsm chunk walk that cannot advance (length 5)", {.headLen = 40, .chunks = DvsChunk("ABCD", 5, Body(18))}, 1);
  // Forty bare heads take 240 bytes, while the header claims 65535. The walk then runs on into the
  // body and has to stop at the end of the file.
  dvs("dvsm chunk walk of minimal steps",
      {.headLen = 0xFFFF,
       .chunks =
           [] {
             Bytes b;
             for (int i = 0; i < 40; ++i) Append(b, DvsChunk("ABCD", 6, {}));
             return b;
           }()},
      1);
  dvs("dvsm chunk longer than the header and the file", {.headLen = 30, .chunks = DvsChunk("ABCD", 0xFFFF, Body(8))},
      1);
  // The file ends after 16 + 6 = 22 bytes, so the two bytes the clock chunk promises are not there
  // to be read.
  dvs("dvsm clock chunk cut off by the end", {.headLen = 24, .chunks = DvsChunk("CLCK", 8, {}), .body = 0}, 1);
  dvs("dvsm clock chunk with a rate code", {.headLen = 24, .chunks = DvsChunk("CLCK", 8, {1, 0})}, 1);
  dvs("dvsm header only", {.body = 0}, 1);

  auto fos = [&](const char* n, Fosm f, int16_t e, const char* why = "") {
    c.push_back({n, f.Build(), FosmTstHead, e, why});
  };
  fos("fortune valid", {}, 1);
  fos("fortune other version", {.magic = "Fortune V02.00"}, 2, "FORTUNE: version V02");
  fos("fortune no version", {.magic = "Fortune"}, 2, "FORTUNE: no version");
  fos("fortune extra header length past the end", {.extra = 1000}, 1);
  fos("fortune extra header length 0x7FFFFFFF", {.extra = 0x7FFFFFFF}, 1);
  fos("fortune extra header length 0xFFFFFFFF", {.extra = 0xFFFFFFFF}, 1);
  // Added to the fixed header of 100 bytes this gives 2^32. A 32-bit sum would put the data at
  // position 0 and play the header as samples.
  fos("fortune extra header length 0xFFFFFF9C (wraps to 0)", {.extra = 0xFFFFFF9C}, 1);
  fos("fortune basic format 2", {.format = 2, .flags = 0}, 2, "FORTUNE: format 2 without the extended-format flag");
  fos("fortune extended format 6", {.format = 6}, 2, "FORTUNE: format 6");
  fos("fortune extended format 255", {.format = 255}, 2, "FORTUNE: format 255");
  fos("fortune rate 0", {.rate = 0}, 1);
  fos("fortune rate 0xFFFFFFFF", {.rate = 0xFFFFFFFF}, 2, "FORTUNE: sample rate above 2147483647 Hz");
  fos("fortune rate 0x80000000", {.rate = 0x80000000}, 2, "FORTUNE: sample rate above 2147483647 Hz");
  // The largest rate an int32_t holds is accepted; one more, in the case above, is refused.
  fos("fortune rate 0x7FFFFFFF", {.rate = 0x7FFFFFFF}, 1);
  fos("fortune delta, block length 0", {.blockLen = 0, .format = 2}, 2, "FORTUNE: Deltapack block length 0");
  fos("fortune delta, block length 1", {.blockLen = 1, .format = 2}, 2, "FORTUNE: Deltapack block length 1");
  fos("fortune delta, odd stereo block length", {.blockLen = 9, .format = 2}, 2, "FORTUNE: Deltapack block length 9");
  fos("fortune delta, block length 0xFFFFFFFF", {.blockLen = 0xFFFFFFFF, .format = 2}, 2,
      "FORTUNE: Deltapack block length 4294967295");
  fos("fortune delta mono, block length 3", {.blockLen = 3, .format = 3}, 1);
  fos("fortune delta stereo, block length 6", {.blockLen = 6, .format = 2}, 1);
  fos("fortune delta stereo, block longer than the file", {.blockLen = 0x10000, .format = 2}, 1);
  fos("fortune mu-law stereo", {.format = 4}, 1);
  fos("fortune header only", {.body = 0}, 1);
  return c;
}

TEST_F(Hostile, EveryCaseGivesItsResultAndAcceptedFilesPassCleanly) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("in");
    WriteFile(path, c.file);
    EXPECT_EQ(Row(path, c.row), c.expect);
    EXPECT_STREQ(RefusalReason(), c.reason);
    SampleSpec spec;
    // Plants a reason that GetInfo has to replace or clear; otherwise an accepted file would
    // appear to carry the reason of the one before it.
    Refuse("left from an earlier file");
    const int16_t ident = GetInfo(path.c_str(), &spec);
    // Identification stops at a row that answers 2; a row that says 0 hands
    // the file on, and the Raw row takes what nobody else claims.
    EXPECT_EQ(ident, c.expect == 2 ? RC_UNSUPPORTED : RC_OK_IDENT);
    EXPECT_STREQ(RefusalReason(), c.reason);
    if (ident == RC_OK_IDENT) FullPass(path, c.name);
  }
}

// The converter shows the reason after its message for an unsupported file,
// and in its JSON as "reason".
TEST(Refusal, TheConverterShowsTheReason) {
  TempDir dir;
  WriteFile(dir.file("in.aif"), Aiff{.form = "AIFC", .compression = "ima4"}.Build());
  WriteFile(dir.file("in.wav"), Wav{.channels = 6}.Build());
  struct Refused {
    const char* file;
    const char* reason;
  };
  for (const Refused c : {Refused{"in.aif", "AIFC: compression 'ima4'"}, Refused{"in.wav", "WAVE: 6 channels"}}) {
    for (const std::string args : {"info ", "convert -q -t wave "}) {
      SCOPED_TRACE(args + c.file);
      // The two commands differ in their arguments: convert also gets an output path, info does
      // not. Error output is merged into the captured text, so the message is found on whichever
      // stream it comes.
      const std::string out = Capture(std::string(SAMPLECONV_PATH) + " " + args + Quote(dir.file(c.file)) + " " +
                                      (args[0] == 'c' ? Quote(dir.file("o.wav")) : "") + " 2>&1");
      EXPECT_NE(out.find(std::string("Unsupported file format! (") + c.reason + ")"), std::string::npos) << out;
      EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
    }
    // Error output is not merged here, since any text besides the JSON would make the parser
    // throw.
    const std::string json = Capture(std::string(SAMPLECONV_PATH) + " info --json " + Quote(dir.file(c.file)));
    const auto j = nlohmann::json::parse(json);
    EXPECT_EQ(j["result"], 2) << json;
    EXPECT_EQ(j["error"], "Unsupported file format!") << json;
    EXPECT_EQ(j["reason"], c.reason) << json;
  }
}

// Every prefix of a valid file of each type (the header cut at every byte,
// and a little of the data): the row answers 0, 1 or 2 (0 while the fixed
// header is incomplete), and whatever is accepted passes cleanly.
TEST_F(Hostile, EveryTruncationOfEveryHeader) {
  struct Full {
    const char* name;
    Bytes file;
    TstHeadFn row;
    size_t fixed;  // bytes the row needs before it claims anything
  };
  // A 32-bit mono extensible WAVE (the builder's block align is 4), and the
  // same as RF64.
  const auto extensible = [] {
    Bytes b = Wav{.tag = WavHeader::Extensible, .channels = 1, .bits = 32, .fmtSize = 40, .body = 12}.Build();
    // The fmt fields begin behind the 12-byte RIFF head and the 8-byte chunk head. The sub-format
    // starts with the format code, 1 for PCM, followed by the fixed tail.
    constexpr size_t body = 20;
    b[body + WavHeader::SubFormat.at] = 1;
    std::memcpy(&b[body + WavHeader::SubFormat.at + 2], WavHeader::SubFormatTail, sizeof WavHeader::SubFormatTail);
    return b;
  }();
  // Puts a ds64 chunk between the 12-byte file head and the chunks of the extensible file. Its
  // fields are little-endian, so setting the lowest byte is enough for a data size of 12.
  const auto rf64 = [&] {
    Bytes b(extensible.begin(), extensible.begin() + 12);
    std::memcpy(b.data(), "RF64", 4);
    Append(b, ChunkHeadLE("ds64", 28));
    Bytes ds(28, 0);
    ds[8] = 12;  // the data size
    Append(b, ds);
    b.insert(b.end(), extensible.begin() + 12, extensible.end());
    return b;
  }();
  // Several bodies end inside a unit even when uncut: 14 bytes are three and a half floats, and 25
  // bytes in blocks of 10 leave half a block. Each row's last number is the length below which the
  // row must answer 0.
  const Full fulls[] = {
      {"wav", Wav{.body = 12}.Build(), WavTstHead, 8},
      {"wav float", Wav{.tag = 3, .channels = 1, .bits = 32, .body = 14}.Build(), WavTstHead, 8},
      {"wav extensible", extensible, WavTstHead, 8},
      {"wav rf64", rf64, WavTstHead, 8},
      {"snd double", Snd{.encoding = 7, .body = 20}.Build(), SndTstHead, 28},
      {"snd a-law", Snd{.encoding = 27, .body = 5}.Build(), SndTstHead, 28},
      {"aiff", Aiff{.body = 12}.Build(), AiffTstHead, 12},
      {"aifc", Aiff{.form = "AIFC", .body = 12}.Build(), AiffTstHead, 12},
      {"avr", Avr{.body = 12}.Build(), AvrTstHead, 128},
      {"snd", Snd{.body = 12}.Build(), SndTstHead, 28},
      {"hsn", Hsn{.body = 12}.Build(), HsnTstHead, 48},
      {"dvsm", Dvsm{.headLen = 24, .chunks = DvsChunk("CLCK", 8, {1, 0}), .body = 12}.Build(), DvsTstHead, 16},
      {"dvsm packed", Dvsm{.packed = 2, .blockLen = 10, .body = 25}.Build(), DvsTstHead, 16},
      {"fortune", Fosm{.body = 12}.Build(), FosmTstHead, 100},
      {"fortune packed", Fosm{.blockLen = 10, .format = 2, .body = 25}.Build(), FosmTstHead, 100},
  };
  const std::string path = dir_.file("cut");
  for (const Full& f : fulls) {
    // The uncut length is included on purpose: there the row must answer 1, which shows that the
    // cuts start from a valid file.
    for (size_t len = 0; len <= f.file.size(); ++len) {
      const std::string what = std::string(f.name) + " cut to " + std::to_string(len);
      SCOPED_TRACE(what);
      WriteFile(path, Bytes(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(len)));
      const int16_t rc = Row(path, f.row);
      EXPECT_TRUE(rc == 0 || rc == 1 || rc == 2) << rc;
      if (len < f.fixed) {
        EXPECT_EQ(rc, 0);
      }
      if (len == f.file.size()) {
        EXPECT_EQ(rc, 1) << RefusalReason();
      }
      SampleSpec spec;
      const int16_t ident = GetInfo(path.c_str(), &spec);
      // A cut file that its own row passes on still ends as Raw, so even an empty one is
      // identified and goes through the full pass.
      EXPECT_TRUE(ident == RC_OK_IDENT || ident == RC_UNSUPPORTED) << ident;
      if (ident == RC_OK_IDENT) FullPass(path, what);
    }
  }
}

// Files that can make a reader or a pass misbehave (fuzz findings and the
// like) are kept under tests/data/regress/ and replayed here: identified
// with 1 or 2, and a clean, repeatable pass when accepted. Those named below
// also give what a wrong identification would make of them.
TEST_F(Hostile, RegressionFilesPassCleanly) {
  // What a named file must give. A dataLen of 0 means that the length is not compared, and a
  // mixdown other than 0 marks a row for the second identification, made with that setting.
  struct Shows {
    const char* file;
    int16_t ident;
    const char* reason = "";
    int32_t freq = 0;
    int64_t dataPos = 0, dataLen = 0;
    bool kept = false;  // a Raw export in the import's own format holds the data as they are
    uint8_t mixdown = 0;  // identified with this mixdown of many channels (as -c 1 or -c 2 asks)
  };
  // The data positions follow from the headers: 12 + 8 + 16 + 8 = 44 for a plain WAVE, 46 with a
  // 17-byte fmt chunk and its pad byte, and 12 + 8 + 18 + 8 + 8 = 54 for AIFF with its SSND
  // fields.
  const Shows shows[] = {
      {"wav-rate-above-2g.wav", RC_UNSUPPORTED, "WAVE: sample rate above 2147483647 Hz"},
      {"fortune-rate-above-2g.cit", RC_UNSUPPORTED, "FORTUNE: sample rate above 2147483647 Hz"},
      {"wav-24-bit.wav", RC_OK_IDENT, "", 44100, 44, 60},
      {"wav-data-size-all-ones.wav", RC_OK_IDENT, "", 44100, 44, 13, true},
      {"wav-odd-fmt-chunk-and-its-pad-byte.wav", RC_OK_IDENT, "", 44100, 46, 40, true},
      {"wav-data-ends-inside-a-frame.wav", RC_OK_IDENT, "", 44100, 44, 5, true},
      {"aiff-data-ends-inside-a-frame.aif", RC_OK_IDENT, "", 44100, 54, 5, true},
      {"aiff-ends-inside-a-sample.aif", RC_OK_IDENT, "", 44100, 54, 41, true},
      {"dvsm-clock-chunk-of-short-length.dvs", RC_OK_IDENT, "", 44100, 24},
      {"wav-1024-channels.wav", RC_UNSUPPORTED, "WAVE: 1024 channels"},
      {"wav-1024-channels.wav", RC_UNSUPPORTED, "WAVE: 1024 channels", 0, 0, 0, false, 1},
      {"aiff-1024-channels.aif", RC_UNSUPPORTED, "AIFF: 1024 channels"},
      {"aiff-1024-channels.aif", RC_UNSUPPORTED, "AIFF: 1024 channels", 0, 0, 0, false, 1},
  };
  const std::string folder = std::string(TEST_DATA_DIR) + "/regress";
  std::error_code ec;
  std::vector<std::string> replayed;
  // With the error code a folder that cannot be opened gives an empty loop instead of an
  // exception; the check of ec after the loop then reports it.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name[0] == '.' || name == "README.md") continue;
    const std::string path = e.path().string();
    SCOPED_TRACE(path);
    SampleSpec spec;
    const int16_t ident = GetInfo(path.c_str(), &spec);
    EXPECT_TRUE(ident == RC_OK_IDENT || ident == RC_UNSUPPORTED) << ident;
    for (const Shows& s : shows) {
      // The identification above ran without a mixdown, so rows that ask for one wait for the
      // second loop.
      if (name != s.file || s.mixdown) continue;
      EXPECT_EQ(ident, s.ident);
      EXPECT_STREQ(RefusalReason(), s.reason);
      // A refused file has no rate or data position to compare; its answer and reason are already
      // checked.
      if (ident != RC_OK_IDENT) continue;
      EXPECT_EQ(spec.Freq, s.freq);
      EXPECT_EQ(spec.DataPos, s.dataPos);
      if (s.dataLen) {
        EXPECT_EQ(spec.DataLen, s.dataLen);
      }
      if (s.kept) ExpectKeptExportHoldsTheData(path, &spec);
    }
    if (ident == RC_OK_IDENT) FullPass(path, path);
    for (const Shows& s : shows) {
      if (name != s.file || !s.mixdown) continue;
      SCOPED_TRACE("mixed down to " + std::to_string(s.mixdown));
      // GetInfo reads this global, so it goes back to 0 right after the call. Left set, it would
      // change how the files that follow are identified.
      ImportMixdown = s.mixdown;
      SampleSpec mixed;
      EXPECT_EQ(GetInfo(path.c_str(), &mixed), s.ident);
      ImportMixdown = 0;
      EXPECT_STREQ(RefusalReason(), s.reason);
    }
    replayed.push_back(name);
  }
  EXPECT_FALSE(ec) << ec.message();
  // A stored file that was deleted or renamed would otherwise drop out of the test without a
  // failure.
  for (const Shows& s : shows)
    EXPECT_NE(std::find(replayed.begin(), replayed.end(), s.file), replayed.end()) << s.file << " is missing";
}

}  // namespace

}  // namespace hostile_headers_test
