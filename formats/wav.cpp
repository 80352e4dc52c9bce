// WAVE handler.
#include "formats/wav.h"

#include <cstring>

#include "base/readfill.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/fromstd.h"

using namespace WavHeader;

namespace {
uint8_t FmtBodyImage[FmtBodySize];
uint8_t Header[Size];
uint32_t DataBytes = 0;
}  // namespace

uint32_t SearchChunk(const char* id, FILE* file) {
  for (;;) {
    uint8_t head[ChunkHead];
    if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
    uint32_t size = GetLE32(head, ChunkSize);
    if (std::memcmp(head + ChunkId.at, id, ChunkId.size) == 0) return size;
    if (fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) return 0;
  }
}

int16_t WavTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t riff[FormType.end()];
  if (std::fread(riff, 1, FormType.at, file) < FormType.at || !FieldIs(riff, RiffId, "RIFF")) return 0;
  ReadZeroFilled(riff + FormType.at, FormType.size, file);
  if (!FieldIs(riff, FormType, "WAVE")) return Refuse("RIFF form other than WAVE");
  uint32_t fmtSize = SearchChunk("fmt ", file);
  if (fmtSize == 0) return Refuse("no fmt chunk, or an empty one");
  ReadZeroFilled(FmtBodyImage, sizeof FmtBodyImage, file);
  const uint16_t tag = GetLE16(FmtBodyImage, FormatTag);
  if (tag != Pcm) return Refuse("non-PCM samples (format tag %u)", unsigned{tag});
  spec->Typ = TYP_WAVE;
  spec->ExpFac = 1;
  uint16_t channels = GetLE16(FmtBodyImage, Channels);
  if (channels == 1) {
    spec->Fmt = 0;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  } else if (channels == 2) {
    spec->Fmt = FMT_STEREO;
  } else {
    return Refuse("%u channels", unsigned{channels});
  }
  const uint32_t rate = GetLE32(FmtBodyImage, SamplesPerSec);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > 0x7FFFFFFF) return Refuse("sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  if (GetLE16(FmtBodyImage, BitsPerSample) > 8) {
    spec->Fmt |= FMT_16BIT | FMT_SIGNED;
  } else {
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  }
  if (fmtSize > FmtBodySize && fseeko(file, static_cast<off_t>(fmtSize - FmtBodySize), SEEK_CUR) != 0)
    return Refuse("fmt chunk that cannot be skipped");
  uint32_t dataSize = SearchChunk("data", file);
  if (dataSize == 0) return Refuse("no data chunk, or an empty one");
  spec->DataLen = dataSize;
  spec->DataPos = ftello(file);
  spec->DeltaBlock = 0;
  return RC_OK_IDENT;
}

int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // Only 16-bit signed Intel and 8-bit offset-binary data.
  constexpr uint16_t kept = FMT_16BIT | FMT_STEREO | 0x40 | 0x80;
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
  PutLE32(Header + DataChunk, ChunkSize, DataBytes);
  PutLE32(Header, RiffSize, DataBytes + (Size - ChunkHead));
  DataBytes = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
