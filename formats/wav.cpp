// WAVE handler.
#include "formats/wav.h"

#include <cstring>

#include "base/instream.h"
#include "base/readfill.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/fromstd.h"

using namespace WavHeader;

extern const CnvFunc WavRow;

namespace {
uint8_t FmtBodyImage[FmtBodySize];
uint8_t Header[Size];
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
    default:
      return "";
  }
}
}  // namespace

uint32_t SearchChunk(const char* id, FILE* file, bool afterOdd) {
  bool odd = afterOdd;  // the chunk just passed had an odd size
  for (;;) {
    // One byte more behind an odd chunk, for its pad byte.
    uint8_t head[ChunkHead + 1];
    const size_t want = odd ? sizeof head : ChunkHead;
    const size_t got = std::fread(head, 1, want, file);
    if (got < ChunkHead) return 0;
    size_t at = 0;
    if (got == sizeof head && !IsChunkId(head) && IsChunkId(head + 1)) at = 1;
    // The file stands just behind the chunk head taken.
    if (got != at + ChunkHead && SeekImport(file, -1, SEEK_CUR) != 0) return 0;
    const uint32_t size = GetLE32(head + at, ChunkSize);
    if (std::memcmp(head + at + ChunkId.at, id, ChunkId.size) == 0) return size;
    if (SeekImport(file, size, SEEK_CUR) != 0) return 0;
    odd = (size & 1) != 0;
  }
}

int16_t WavTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t riff[FormType.end()];
  if (std::fread(riff, 1, FormType.at, file) < FormType.at || !FieldIs(riff, RiffId, "RIFF")) return 0;
  ReadZeroFilled(riff + FormType.at, FormType.size, file);
  if (!FieldIs(riff, FormType, "WAVE"))
    return Refuse("RIFF: form type '%s', not WAVE", ShowId(riff + FormType.at).text);
  uint32_t fmtSize = SearchChunk("fmt ", file);
  if (fmtSize == 0) return Refuse("WAVE: no fmt chunk, or an empty one");
  ReadZeroFilled(FmtBodyImage, sizeof FmtBodyImage, file);
  const uint16_t tag = GetLE16(FmtBodyImage, FormatTag);
  if (tag != Pcm) return Refuse("WAVE: format tag %u%s is not PCM", unsigned{tag}, TagName(tag));
  spec->Typ = TYP_WAVE;
  const uint16_t channels = GetLE16(FmtBodyImage, Channels);
  const int stereo = ChannelFmt(channels);
  if (stereo < 0) return Refuse("WAVE: %u channels", unsigned{channels});
  spec->Fmt = static_cast<uint16_t>(stereo);
  const uint32_t rate = GetLE32(FmtBodyImage, SamplesPerSec);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > INT32_MAX) return Refuse("WAVE: sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  const uint16_t bits = GetLE16(FmtBodyImage, BitsPerSample);
  // 24- or 32-bit samples read as 16-bit ones would be noise.
  if (bits > MaxBits) return Refuse("WAVE: %u bits per sample", unsigned{bits});
  if (bits > 8) spec->Fmt |= FMT_16BIT | FMT_SIGNED;
  spec->ExpFac = ExpFacOf(spec->Fmt);
  if (fmtSize > FmtBodySize && SeekImport(file, fmtSize - FmtBodySize, SEEK_CUR) != 0)
    return Refuse("WAVE: fmt chunk that cannot be skipped");
  // A longer fmt body of odd size may be followed by its pad byte too.
  uint32_t dataSize = SearchChunk("data", file, fmtSize > FmtBodySize && (fmtSize & 1) != 0);
  if (dataSize == 0) return Refuse("WAVE: no data chunk, or an empty one");
  spec->DataPos = TellImport(file);
  spec->DataLen = dataSize;
  if (dataSize == SizeToTheEnd) {
    // Whatever the file's length, also past 4 GiB.
    const int64_t end = SeekImport(file, 0, SEEK_END) == 0 ? TellImport(file) : -1;
    spec->DataLen = end > spec->DataPos ? end - spec->DataPos : 0;
  }
  spec->DeltaBlock = 0;
  return RC_OK_IDENT;
}

int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // Only 16-bit signed Intel and 8-bit offset-binary data.
  constexpr uint16_t kept = FMT_16BIT | FMT_STEREO | FMT_SPARE;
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
  PutLE32(Header, RiffSize, 0);
  PutText(Header, FormType, "WAVE");
  PutText(fmtChunk, ChunkId, "fmt ");
  PutLE32(fmtChunk, ChunkSize, FmtBodySize);
  PutLE16(body, FormatTag, Pcm);
  PutLE16(body, Channels, channels);
  PutLE32(body, SamplesPerSec, static_cast<uint32_t>(outspec->Freq));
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
  if (data > MaxData) return TooMuchData(0, WavRow.Header);
  PutLE32(Header + DataChunk, ChunkSize, static_cast<uint32_t>(data));
  PutLE32(Header, RiffSize, static_cast<uint32_t>(data + (Size - ChunkHead)));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}

namespace {
// The byte rate must stay a positive 32-bit number too.
int32_t WavMaxRate(const SampleSpec& out) {
  const int32_t align = static_cast<int32_t>(((out.Fmt & FMT_STEREO) ? 2 : 1) * BytesPerSample(out.Fmt));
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
