// WAVE handler.
#include "formats/wav.h"

#include <cstdio>
#include <cstring>

#include "base/instream.h"
#include "base/modstate.h"
#include "base/readfill.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "codecs/wide.h"
#include "formats/fromstd.h"

using namespace WavHeader;

// Imports RIFF and RF64 WAVE files and exports plain RIFF ones. WavTstHead walks the chunks
// forward (ds64 in RF64 only, then fmt, then data), lets ReadEncoding turn the fmt body into a
// description, and records where the samples lie and how long they are. An export must run
// WavWrtHead, WavFromStd and WavFinish in that order: the first writes a header with zero sizes
// and resets the byte count, the second adds to the count, the last fills in the sizes and
// rewrites the header. Header image and count are shared statics, so two exports cannot overlap.
extern const CnvFunc WavRow;

namespace {
// Kept from WavWrtHead to WavFinish. The import uses local buffers, so identifying a file leaves
// it alone.
uint8_t Header[Size];
// Held in 64 bits so that a long export cannot wrap it before WavFinish compares it with MaxData.
int64_t DataBytes = 0;
}  // namespace

namespace {
// The name of a format tag that is not PCM, for the reason of a refusal.
const char* TagName(uint16_t tag) {
  switch (tag) {
    case Adpcm:
      return " (ADPCM)";
    case IeeeFloat:
      return " (IEEE float)";
    case ALaw:
      return " (A-law)";
    case MuLaw:
      return " (mu-law)";
    case ImaAdpcm:
      return " (IMA ADPCM)";
    case Gsm610:
      return " (GSM 6.10)";
    case MpegLayer3:
      return " (MPEG layer 3)";
    case Extensible:
      return " (extensible)";
    // Empty rather than null, because callers pass the result to %s.
    default:
      return "";
  }
}
}  // namespace

// Searches forward from the current position, which must be a chunk head or, with afterOdd, the
// possible pad byte before one. On success the file stands at the chunk's body. A result of 0
// means not found, a failed seek or an empty chunk alike. Chunks passed over are not revisited, so
// callers must search in file order.
uint32_t SearchChunk(const char* id, FILE* file, bool afterOdd) {
  bool odd = afterOdd;  // the chunk just passed had an odd size
  for (;;) {
    // One byte more behind an odd chunk, for its pad byte.
    uint8_t head[ChunkHead + 1];
    const size_t want = odd ? sizeof head : ChunkHead;
    const size_t got = std::fread(head, 1, want, file);
    if (got < ChunkHead) return 0;
    size_t at = 0;
    // The pad byte is detected, not assumed, so files that omit it are read too. A zero byte and
    // then "data" gives 1; "data" at once gives 0, and the extra byte read is handed back below. A
    // shift needs all nine bytes, or the size field would be incomplete.
    if (got == sizeof head && !IsChunkId(head) && IsChunkId(head + 1)) at = 1;
    // The file stands just behind the chunk head taken.
    if (got != at + ChunkHead && SeekImport(file, -1, SEEK_CUR) != 0) return 0;
    const uint32_t size = GetLE32(head + at, ChunkSize);
    if (std::memcmp(head + at + ChunkId.at, id, ChunkId.size) == 0) return size;
    if (SeekImport(file, size, SEEK_CUR) != 0) return 0;
    odd = (size & 1) != 0;
  }
}

namespace {
// Runs from the last byte down to the first, so the bytes 00 01 and six zeros give 256.
uint64_t GetLE64(const uint8_t* head, HeadField f) {
  uint64_t v = 0;
  for (uint32_t i = f.size; i-- > 0;) v = (v << 8) | head[f.at + i];
  return v;
}

// The file's encoding from the fmt body: what the format code describes
// (Wide left empty), a wide one, or a refusal. bits is the container size.
int16_t ReadEncoding(const uint8_t* body, uint32_t fmtSize, SampleSpec* spec) {
  uint16_t tag = GetLE16(body, FormatTag);
  const uint16_t channels = GetLE16(body, Channels);
  const uint16_t bits = GetLE16(body, BitsPerSample);
  // The container size, unless an extensible header names fewer valid bits.
  uint16_t valid = bits;
  WideCode& w = spec->Wide;
  if (tag == Extensible) {
    // The caller reads the extended part only from a chunk this long; otherwise those bytes are
    // just zeros.
    if (fmtSize < ExtBodySize) return Refuse("WAVE: extensible fmt chunk of %u bytes", fmtSize);
    const uint8_t* guid = body + SubFormat.at;
    // The first two GUID bytes are the real format tag, low byte first; the other 14 must match
    // the fixed tail. From here on the tag is handled like a plain one.
    tag = static_cast<uint16_t>(guid[0] | guid[1] << 8);
    if (std::memcmp(guid + 2, SubFormatTail, sizeof SubFormatTail) != 0) {
      // Sixteen bytes make 32 digits; each terminator is overwritten by the next pair.
      char text[40];
      for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", unsigned{guid[i]});
      return Refuse("WAVE: extensible sub-format %s", text);
    }
    if (tag != Pcm && tag != IeeeFloat && tag != ALaw && tag != MuLaw)
      return Refuse("WAVE: extensible sub-format %u%s", unsigned{tag}, TagName(tag));
    if (GetLE16(body, ValidBits) != 0) valid = GetLE16(body, ValidBits);
    if (valid > bits) return Refuse("WAVE: %u valid bits in %u-bit samples", unsigned{valid}, unsigned{bits});
    // Whole-byte containers only; the valid bits say how much of them counts.
    if (tag == Pcm && (bits == 0 || bits % 8 != 0 || bits > MaxWideBits))
      return Refuse("WAVE: %u bits per sample", unsigned{bits});
  } else if (tag != Pcm && tag != IeeeFloat && tag != ALaw && tag != MuLaw) {
    return Refuse("WAVE: format tag %u%s is not PCM", unsigned{tag}, TagName(tag));
  }
  if (channels == 0) return Refuse("WAVE: 0 channels");
  switch (tag) {
    case Pcm:
      if (bits > MaxWideBits) return Refuse("WAVE: %u bits per sample", unsigned{bits});
      // 8- and 16-bit data of one or two channels: the format code describes them.
      if (bits <= MaxBits && valid == bits && channels <= 2) return RC_OK_IDENT;
      // Reached by PCM with more than two channels, too many bits for the format code, or fewer
      // valid bits than the container.
      w.Kind = WIDE_INT;
      // Rounds up to whole bytes: 12 bits take 2, 20 bits take 3.
      w.Bytes = static_cast<uint8_t>(bits <= 8 ? 1 : (bits + 7) / 8);
      // Below 16 bits the container counts whole, as on the 1- and 2-channel path.
      w.Bits = static_cast<uint8_t>(bits > MaxBits || valid < bits ? valid : 8 * w.Bytes);
      // One-byte WAVE samples are offset binary, wider ones signed.
      w.Offset = w.Bytes == 1;
      break;
    case IeeeFloat:
      if (bits != 32 && bits != 64) return Refuse("WAVE: IEEE float of %u bits", unsigned{bits});
      w.Kind = WIDE_FLOAT;
      w.Bytes = static_cast<uint8_t>(bits / 8);
      break;
    default:
      if (bits != 8) return Refuse("WAVE: %s of %u bits", tag == ALaw ? "A-law" : "mu-law", unsigned{bits});
      w.Kind = tag == ALaw ? WIDE_ALAW : WIDE_ULAW;
      w.Bytes = 1;
      break;
  }
  w.Channels = channels;
  return RC_OK_IDENT;
}
}  // namespace

int16_t WavTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t riff[FormType.end()];
  if (std::fread(riff, 1, FormType.at, file) < FormType.at) return 0;
  const bool rf64 = FieldIs(riff, RiffId, "RF64");
  if (!rf64 && !FieldIs(riff, RiffId, "RIFF")) return 0;
  const char* const form = rf64 ? "RF64" : "RIFF";
  ReadZeroFilled(riff + FormType.at, FormType.size, file);
  if (!FieldIs(riff, FormType, "WAVE"))
    return Refuse("%s: form type '%s', not WAVE", form, ShowId(riff + FormType.at).text);
  // Stays -1 when there is no ds64 size or it exceeds INT64_MAX; the data length is then found
  // without it.
  int64_t ds64Data = -1;
  bool afterOdd = false;
  if (rf64) {
    const uint32_t dsSize = SearchChunk("ds64", file);
    if (dsSize < Ds64Head) return Refuse("RF64: no ds64 chunk, or a short one");
    uint8_t ds[Ds64Head];
    ReadZeroFilled(ds, sizeof ds, file);
    const uint64_t size = GetLE64(ds, Ds64DataSize);
    if (size <= static_cast<uint64_t>(INT64_MAX)) ds64Data = static_cast<int64_t>(size);
    if (dsSize > Ds64Head && SeekImport(file, dsSize - Ds64Head, SEEK_CUR) != 0)
      return Refuse("RF64: ds64 chunk that cannot be skipped");
    afterOdd = (dsSize & 1) != 0;
  }
  uint32_t fmtSize = SearchChunk("fmt ", file, afterOdd);
  if (fmtSize == 0) return Refuse("WAVE: no fmt chunk, or an empty one");
  uint8_t body[ExtBodySize];
  ReadZeroFilled(body, FmtBodySize, file);
  // Keeps ReadEncoding from seeing indeterminate bytes when the extended part is not read.
  std::memset(body + FmtBodySize, 0, sizeof body - FmtBodySize);
  // How far into the fmt body the file stands; the skip to the next chunk depends on it.
  uint32_t bodyRead = FmtBodySize;
  if (GetLE16(body, FormatTag) == Extensible && fmtSize >= ExtBodySize) {
    ReadZeroFilled(body + FmtBodySize, ExtBodySize - FmtBodySize, file);
    bodyRead = ExtBodySize;
  }
  spec->Typ = TYP_WAVE;
  if (const int16_t rc = ReadEncoding(body, fmtSize, spec); rc != RC_OK_IDENT) return rc;
  WideCode& w = spec->Wide;
  const uint16_t channels = GetLE16(body, Channels);
  const bool mixdown = ImportMixdown == 1 || ImportMixdown == 2;
  // ReadEncoding describes more than two channels only as a wide encoding, so the frame size is
  // known here.
  if (channels > 2 && (!mixdown || WideFrameBytes(*spec) > MAX_WIDE_FRAME))
    return Refuse("WAVE: %u channels", unsigned{channels});
  if (channels > 2) w.MixTo = ImportMixdown;
  if (w.Kind != WIDE_NONE) {
    const int32_t frame = WideFrameBytes(*spec);
    const uint16_t blockAlign = GetLE16(body, BlockAlign);
    if (blockAlign != frame) return Refuse("WAVE: block align %u, not %d bytes per frame", unsigned{blockAlign}, frame);
  }
  const uint32_t rate = GetLE32(body, SamplesPerSec);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > INT32_MAX) return Refuse("WAVE: sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  if (w.Kind != WIDE_NONE) {
    spec->Fmt = WideReadFmt(w);
  } else {
    spec->Fmt = static_cast<uint16_t>(ChannelFmt(channels));
    // Plain 9- to 16-bit samples are read as 16-bit signed; 8-bit ones stay unsigned.
    if (GetLE16(body, BitsPerSample) > 8) spec->Fmt |= FMT_16BIT | FMT_SIGNED;
  }
  spec->ExpFac = ExpFacOf(spec->Fmt);
  if (fmtSize > bodyRead && SeekImport(file, fmtSize - bodyRead, SEEK_CUR) != 0)
    return Refuse("WAVE: fmt chunk that cannot be skipped");
  // A longer fmt body of odd size may be followed by its pad byte too.
  uint32_t dataSize = SearchChunk("data", file, fmtSize > bodyRead && (fmtSize & 1) != 0);
  if (dataSize == 0) return Refuse("WAVE: no data chunk, or an empty one");
  spec->DataPos = TellImport(file);
  spec->DataLen = dataSize;
  // In RF64 the 32-bit size is a marker and ds64 holds the real one. Any other 32-bit size is
  // taken as it stands.
  if (dataSize == SizeToTheEnd && ds64Data > 0) {
    spec->DataLen = ds64Data;
  } else if (dataSize == SizeToTheEnd) {
    // Whatever the file's length, also past 4 GiB.
    const int64_t end = SeekImport(file, 0, SEEK_END) == 0 ? TellImport(file) : -1;
    spec->DataLen = end > spec->DataPos ? end - spec->DataPos : 0;
  }
  // Wide data are whole frames: some writers count the pad byte of an odd
  // data chunk in its size (an RF64's ds64 too).
  if (spec->Wide.Kind != WIDE_NONE) spec->DataLen -= spec->DataLen % WideFrameBytes(*spec);
  spec->DeltaBlock = 0;
  return RC_OK_IDENT;
}

// Other chunks may follow the samples, so reading must not run on to the end of the file.
int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // Only 16-bit signed Intel and 8-bit offset-binary data.
  constexpr uint16_t kept = FMT_16BIT | FMT_STEREO | FMT_SPARE;
  // Signed and Motorola bits are cleared first, then signed is set again for 16-bit data only. The
  // cast is needed because ~ yields an int, which braces would not narrow.
  return CountingFromStd(file, spec, count, buf, {static_cast<uint16_t>(~kept), 0, FMT_SIGNED}, &DataBytes);
}

int32_t WavWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  DataBytes = 0;
  const uint16_t fmt = outspec->Fmt;
  const uint16_t channels = (fmt & FMT_STEREO) ? 2 : 1;
  const uint16_t bytesPerSample = (fmt & FMT_16BIT) ? 2 : 1;
  uint8_t* const fmtChunk = Header + FmtChunk;
  uint8_t* const body = Header + FmtBody;
  uint8_t* const dataChunk = Header + DataChunk;
  PutText(Header, RiffId, "RIFF");
  // Both sizes stay 0 until WavFinish knows the byte count.
  PutLE32(Header, RiffSize, 0);
  PutText(Header, FormType, "WAVE");
  PutText(fmtChunk, ChunkId, "fmt ");
  PutLE32(fmtChunk, ChunkSize, FmtBodySize);
  PutLE16(body, FormatTag, Pcm);
  PutLE16(body, Channels, channels);
  PutLE32(body, SamplesPerSec, static_cast<uint32_t>(outspec->Freq));
  // For 44100 Hz 16-bit stereo this is 176400, with a block align of 4.
  PutLE32(body, AvgBytesPerSec, static_cast<uint32_t>(outspec->Freq) * channels * bytesPerSample);
  PutLE16(body, BlockAlign, static_cast<uint16_t>(channels * bytesPerSample));
  PutLE16(body, BitsPerSample, (fmt & FMT_16BIT) ? 16 : 8);
  PutText(dataChunk, ChunkId, "data");
  PutLE32(dataChunk, ChunkSize, 0);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t WavFinish(FILE* file, SampleSpec*) {
  const int64_t data = DataBytes;
  DataBytes = 0;
  // Returns before any rewrite, so the file keeps its zero sizes.
  if (data > MaxData) return TooMuchData(0, WavRow.Header);
  PutLE32(Header + DataChunk, ChunkSize, static_cast<uint32_t>(data));
  // Counts everything behind the id and size of the RIFF head itself: with a 44-byte header, 1000
  // data bytes give 1036.
  PutLE32(Header, RiffSize, static_cast<uint32_t>(data + (Size - ChunkHead)));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}

namespace {
// The byte rate must stay a positive 32-bit number too.
int32_t WavMaxRate(const SampleSpec& out) {
  const int32_t align = static_cast<int32_t>(((out.Fmt & FMT_STEREO) ? 2 : 1) * BytesPerSample(out.Fmt));
  // Rounds down, so rate times align cannot exceed MaxByteRate; 16-bit stereo gets a quarter of
  // it.
  return MaxByteRate / align;
}
int64_t WavMaxData(const SampleSpec&, const SampleSpec&) { return MaxData; }
}  // namespace

// Exports codes 5, 7, 8 and 10: unsigned 8-bit, signed 16-bit little-endian.
const CnvFunc WavRow = {
    .TstHead = WavTstHead,
    .ToStd = WavToStd,
    .FromStd = WavFromStd,
    .WrtHead = WavWrtHead,
    .Finish = WavFinish,
    .Name = "WAVE",
    .Ext = "WAV",
    .PcmMask = 0x05A0,
    .Header = "a WAVE",
    .StopsAtDataLen = true,
    .MaxRate = WavMaxRate,
    .MaxData = WavMaxData,
};
