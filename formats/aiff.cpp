// AIFF handler: big-endian FORM files of form type "AIFF" or "AIFC" (linear,
// floating point and G.711 samples); the AIFF-Cubase variant aligns its
// sample data to 512 bytes.
#include "formats/aiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/stdstream.h"
#include "codecs/wide.h"
#include "base/readfill.h"
#include "base/bytes.h"
#include "base/instream.h"
#include "base/modstate.h"
#include "base/refusal.h"
#include "formats/fromstd.h"

namespace {
// Turns an AIFF head into a SampleSpec and writes exports whose sizes are filled in last. An
// export runs AiffWrtHead, then AiffFromStd for each block, then AiffFinish. These share Header
// and ByteCount, so only one export can run at a time. Since the data length is unknown at first,
// AiffFinish completes the kept Header and writes it again over the start of the file.
constexpr int kHeadSize = AiffHeader::Size;
constexpr int kAlign = 512;
constexpr uint32_t kCubaseOffset = kAlign - kHeadSize;

uint8_t Header[kHeadSize];
const uint8_t Zeros[kAlign] = {};
// Bytes in the SSND chunk behind its offset and blockSize fields.
int64_t ByteCount = 0;
}  // namespace

long double IEEE10Byte(const uint8_t* ten) {
  const long double sign = (ten[0] & 0x80) ? -1.0L : 1.0L;
  // The bias is 0x3FFE, not 0x3FFF, because the mantissa is taken as a fraction below 1. For 44100
  // the bytes 40 0E AC 44 give e = 16 and m = 44100/65536.
  const int e = ((ten[0] & 0x7F) << 8 | ten[1]) - 0x3FFE;
  double m = 0.0;
  for (int k = 9; k >= 2; --k) m += std::ldexp(static_cast<double>(ten[k]), -8 * (k - 1));
  // The power is a double: an e of 1024 or more gives infinity, or NaN with a zero mantissa, and
  // AiffTstHead refuses both.
  return static_cast<long double>(std::pow(2.0, e)) * m * sign;
}

// Scales the magnitude into 0.5 up to 1 while n counts the halvings, then peels off the mantissa
// bits from the top. 44100 needs 16 halvings, so the exponent is 0x400E.
void IEEE8Byte(uint8_t* ten, double value) {
  // Zero has no normalised form; the extended zero is ten zero bytes. Values
  // that are not finite would never normalise and get the same.
  if (value == 0.0 || !std::isfinite(value)) {
    std::memset(ten, 0, 10);
    return;
  }
  bool negative = value < 0;
  double v = negative ? -value : value;
  int n = 0;
  while (v >= 1.0) {
    v /= 2.0;
    ++n;
  }
  while (v < 0.5) {
    v *= 2.0;
    --n;
  }
  // For a double n lies between -1073 and 1024, so the exponent stays positive and leaves the top
  // bit of ten[0] free for the sign.
  const int exponent = n + 0x3FFE;
  ten[0] = static_cast<uint8_t>(exponent / 256);
  ten[1] = static_cast<uint8_t>(exponent % 256);
  for (int bit = 0; bit < 64 && v != 0.0; ++bit) {
    v *= 2.0;
    if (v >= 1.0) {
      ten[2 + bit / 8] = static_cast<uint8_t>(ten[2 + bit / 8] | 0x80 >> (bit % 8));
      v -= 1.0;
    }
  }
  if (negative) ten[0] |= 0x80;
}

using namespace AiffHeader;

extern const CnvFunc AiffRow, CubaseRow;

namespace {
// How the samples are stored, from the AIFC compression type (an AIFF file
// has none and is stored as "NONE").
struct Storage {
  const char* id;
  uint8_t kind;   // WIDE_INT for linear samples
  uint8_t bytes;  // per sample; 0: from sampleSize
  bool bigEndian;
  bool offset = false;  // 8-bit samples stored offset-binary
};
constexpr Storage kStorages[] = {
    {"NONE", WIDE_INT, 0, true},   {"twos", WIDE_INT, 0, true},   {"sowt", WIDE_INT, 0, false},
    {"in24", WIDE_INT, 3, true},   {"in32", WIDE_INT, 4, true},   {"23ni", WIDE_INT, 3, false},
    {"fl32", WIDE_FLOAT, 4, true}, {"FL32", WIDE_FLOAT, 4, true}, {"fl64", WIDE_FLOAT, 8, true},
    {"FL64", WIDE_FLOAT, 8, true}, {"alaw", WIDE_ALAW, 1, true},  {"ALAW", WIDE_ALAW, 1, true},
    {"ulaw", WIDE_ULAW, 1, true},  {"ULAW", WIDE_ULAW, 1, true},  {"raw ", WIDE_INT, 1, true, true},
};

const Storage* FindStorage(const uint8_t* type) {
  for (const Storage& s : kStorages)
    if (std::memcmp(type, s.id, 4) == 0) return &s;
  return nullptr;
}

// The compression name of an AIFC COMM chunk of commSize bytes (at most the
// bytes read into comm) as text for a reason, in parentheses behind a space;
// "" when there is none.
struct NameText {
  char text[72];
};
NameText ShowName(const uint8_t* comm, uint32_t commSize, uint32_t read) {
  NameText t{};
  const uint32_t have = std::min(commSize, read);
  if (have <= CompressionName) return t;
  uint32_t len = std::min<uint32_t>(comm[CompressionName], have - CompressionName - 1);
  len = std::min<uint32_t>(len, 16);
  if (len == 0) return t;
  char* p = t.text;
  *p++ = ' ';
  *p++ = '(';
  for (uint32_t i = 0; i < len; ++i) {
    const uint8_t c = comm[CompressionName + 1 + i];
    if (c >= 0x20 && c < 0x7F)
      *p++ = static_cast<char>(c);
    else
      p += std::snprintf(p, 5, "\\x%02X", c);
  }
  *p++ = ')';
  *p = '\0';
  return t;
}

// Whether the file stands just behind a chunk header with this id: tells a
// chunk found with size 0 from one not found.
bool BehindChunkHead(const char* id, FILE* file) {
  const int64_t pos = TellImport(file);
  uint8_t head[ChunkHead];
  if (pos < ChunkHead || SeekImport(file, pos - ChunkHead, SEEK_SET) != 0) return false;
  const bool found =
      std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head + ChunkId.at, id, ChunkId.size) == 0;
  return SeekImport(file, pos, SEEK_SET) == 0 && found;
}
}  // namespace

int16_t AiffTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t head[FormHead];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  const bool aifc = FieldIs(head, FormType, "AIFC");
  if (!aifc && !FieldIs(head, FormType, "AIFF")) return 0;
  const char* const form = aifc ? "AIFC" : "AIFF";

  const uint32_t commSize = FindAifChunk("COMM", file);
  if (commSize == 0) return Refuse("%s: no COMM chunk", form);
  // The compression type and its name (a length byte and at most 255 more).
  uint8_t comm[CompressionName + 256];
  const uint32_t read = aifc ? sizeof comm : CommSize;
  ReadZeroFilled(comm, read, file);
  const Storage* const storage = aifc ? FindStorage(comm + CompressionType.at) : &kStorages[0];
  if (!storage)
    return Refuse("AIFC: compression '%s'%s", ShowId(comm + CompressionType.at).text,
                  ShowName(comm, commSize, read).text);

  spec->Typ = TYP_AIFF;
  const uint16_t channels = GetBE16(comm, NumChannels);
  if (channels == 0 || (channels > 2 && ImportMixdown != 1 && ImportMixdown != 2))
    return Refuse("%s: %u channels", form, unsigned{channels});
  const long double rate = IEEE10Byte(comm + SampleRate.at);
  if (!std::isfinite(rate)) return Refuse("%s: infinite or undefined sample rate", form);
  if (rate < 0) return Refuse("%s: negative sample rate", form);
  if (!(rate < 2147483648.0L)) return Refuse("%s: sample rate above 2147483647 Hz", form);
  spec->Freq = static_cast<int32_t>(rate);
  const uint16_t bits = GetBE16(comm, SampleSize);
  WideCode& w = spec->Wide;
  w.Kind = storage->kind;
  w.Bytes = storage->bytes;
  w.BigEndian = storage->bigEndian;
  if (w.Bytes == 0) {
    if (bits > MaxWideBits) return Refuse("%s: %u bits per sample", form, unsigned{bits});
    w.Bytes = static_cast<uint8_t>(bits <= 8 ? 1 : (bits + 7) / 8);
    // Up to 16 bits the container counts whole, as the format codes read it.
    w.Bits = static_cast<uint8_t>(bits > MaxBits ? bits : 8 * w.Bytes);
  } else if (w.Kind == WIDE_INT) {
    w.Bits = static_cast<uint8_t>(8 * w.Bytes);
  }
  w.Channels = channels;
  w.Offset = storage->offset;
  if (w.Kind == WIDE_INT && w.Bytes <= 2 && channels <= 2) {
    // What the format code describes: 8-bit data have no byte order.
    spec->Fmt = static_cast<uint16_t>(ChannelFmt(channels) | (w.Offset ? 0 : FMT_SIGNED));
    if (w.Bytes == 2) spec->Fmt |= FMT_16BIT | (w.BigEndian ? FMT_MOTOROLA : 0);
    w = WideCode{};
  } else {
    if (channels > 2) w.MixTo = ImportMixdown;
    // A frame beyond the largest mixed one would leave a rate conversion too
    // few frames a block to keep its ratio.
    if (WideFrameBytes(*spec) > MAX_WIDE_FRAME) return Refuse("%s: %u channels", form, unsigned{channels});
    spec->Fmt = WideReadFmt(w);
  }
  spec->ExpFac = ExpFacOf(spec->Fmt);

  const uint32_t ssnd = FindAifChunk("SSND", file);
  // A size of 0 is what a writer leaves in a file it cannot seek back in: the
  // sound data run to the end of the file.
  const bool toTheEnd = ssnd == 0 && BehindChunkHead("SSND", file);
  if (ssnd == 0 && !toTheEnd) return Refuse("%s: no SSND chunk", form);
  const int64_t fields = TellImport(file);
  uint8_t ob[SsndFields];
  ReadZeroFilled(ob, sizeof ob, file);
  const uint32_t offset = GetBE32(ob, Offset);
  spec->DataPos = fields + SsndFields + offset;
  if (toTheEnd) {
    const int64_t end = SeekImport(file, 0, SEEK_END) == 0 ? TellImport(file) : -1;
    spec->DataLen = end > spec->DataPos ? end - spec->DataPos : 0;
    // Chunks may follow the data all the same: where COMM counts the frames,
    // the data end there.
    const int64_t counted = int64_t{GetBE32(comm, NumSampleFrames)} *
                            (w.Kind != WIDE_NONE ? WideFrameBytes(*spec) : 4 / spec->ExpFac);
    if (counted > 0 && counted < spec->DataLen) spec->DataLen = counted;
  } else {
    // A chunk too small for its own offset holds no sound data.
    const uint64_t need = uint64_t{SsndFields} + offset;
    spec->DataLen = ssnd >= need ? static_cast<int64_t>(ssnd - need) : 0;
  }
  // The sound data are whole frames. A byte beyond them is the pad byte of an
  // odd chunk, which some writers count in its size and which follows data
  // that run to the end of the file.
  const int64_t frame = w.Kind != WIDE_NONE ? WideFrameBytes(*spec) : toTheEnd ? 4 / spec->ExpFac : 1;
  spec->DataLen -= spec->DataLen % frame;
  return RC_OK_IDENT;
}

int32_t AiffToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t AiffFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  return CountingFromStd(file, spec, count, buf, {FMT_DELTA | FMT_MULAW, FMT_SIGNED, FMT_MOTOROLA}, &ByteCount);
}

int32_t AiffWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  uint8_t* const comm = Header + CommChunk;
  uint8_t* const ssnd = Header + SsndChunk;
  // IEEE8Byte only sets mantissa bits, so old ones must be cleared first.
  std::memset(Header, 0, sizeof Header);
  PutText(Header, FormId, "FORM");
  PutBE32(Header, FormSize, Size);
  PutText(Header, FormType, "AIFF");
  PutText(comm, ChunkId, "COMM");
  PutBE32(comm, ChunkSize, CommSize);
  PutBE16(Header + CommData, NumChannels, (fmt & FMT_STEREO) ? 2 : 1);
  PutBE16(Header + CommData, SampleSize, (fmt & FMT_16BIT) ? 16 : 8);
  IEEE8Byte(Header + CommData + SampleRate.at, static_cast<double>(outspec->Freq));
  PutText(ssnd, ChunkId, "SSND");
  PutBE32(ssnd, ChunkSize, SsndFields);
  ByteCount = 0;
  int32_t items = static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
  if (outspec->Typ != TYP_CUBASE) return items;

  // The header in the file keeps offset and blockSize 0 until AiffFinish.
  const int64_t pos = ftello(file);
  // Normally pos is 54 and align 458, which starts the sound data at byte 512.
  const uint32_t align = pos >= 0 && pos <= kAlign ? static_cast<uint32_t>(kAlign - pos) : kCubaseOffset;
  PutBE32(Header + SsndData, Offset, align);
  PutBE32(Header + SsndData, BlockSize, kAlign);
  // The alignment bytes lie inside the SSND chunk, so they count towards its size.
  ByteCount = align;
  if (align == 0) return items;
  return static_cast<int32_t>(std::fwrite(Zeros, align, 1, file));
}

int16_t AiffFinish(FILE* file, SampleSpec* outspec) {
  if (ByteCount > MaxData) {
    ByteCount = 0;
    return TooMuchData(0, (outspec->Typ == TYP_CUBASE ? CubaseRow : AiffRow).Header);
  }
  // The chunk sizes count the bytes behind their own heads.
  const auto bytes = static_cast<uint32_t>(ByteCount);
  PutBE32(Header, FormSize, bytes + (Size - ChunkHead));
  PutBE32(Header + SsndChunk, ChunkSize, bytes + SsndFields);
  const uint32_t offset = GetBE32(Header + SsndData, Offset);
  uint32_t frames = bytes >= offset ? bytes - offset : 0;
  if (outspec->Fmt & FMT_16BIT) frames /= 2;
  if (outspec->Fmt & FMT_STEREO) frames /= 2;
  PutBE32(Header + CommData, NumSampleFrames, frames);
  if (outspec->Typ == TYP_CUBASE) {
    // Pad the file to a multiple of 512 bytes, outside every chunk.
    const int64_t end = ftello(file);
    if (end >= 0) {
      const auto tail = static_cast<size_t>((kAlign - end % kAlign) % kAlign);
      if (tail > 0) std::fwrite(Zeros, 1, tail, file);
    }
  }
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}

namespace {
constexpr const char* kAliases[] = {"AIFF", nullptr};
int64_t AiffMaxData(const SampleSpec&, const SampleSpec&) { return MaxData; }
int64_t CubaseMaxData(const SampleSpec&, const SampleSpec&) { return MaxData - CubaseAlign; }
}  // namespace

// Exports codes 12 to 15: signed, 16-bit big-endian.
const CnvFunc AiffRow = {
    .TstHead = AiffTstHead,
    .ToStd = AiffToStd,
    .FromStd = AiffFromStd,
    .WrtHead = AiffWrtHead,
    .Finish = AiffFinish,
    .Name = "AIFF",
    .Ext = "AIF",
    .PcmMask = 0xF000,
    .Aliases = kAliases,
    .Header = "an AIFF",
    .StopsAtDataLen = true,
    .MaxData = AiffMaxData,
};
// An AIFF export with its sample data aligned to 512 bytes; an import of it
// is an AIFF.
const CnvFunc CubaseRow = {
    .FromStd = AiffFromStd,
    .WrtHead = AiffWrtHead,
    .Finish = AiffFinish,
    .Name = "AIFF-Cubase",
    .Ext = "AIF",
    .PcmMask = 0xF000,
    .Header = "an AIFF-Cubase",
    .MaxData = CubaseMaxData,
};
