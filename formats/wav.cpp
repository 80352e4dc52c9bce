// WAVE handler.
#include "formats/wav.h"

#include <cstring>

#include "codecs/stdstream.h"
#include "base/readfill.h"
#include "base/bytes.h"

namespace {
uint8_t FmtBody[16];
uint8_t Header[44];
uint32_t DataBytes = 0;
}  // namespace

uint32_t SearchChunk(const char* id, FILE* file) {
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) < 8) return 0;
    uint32_t size = GetLE32(head + 4);
    if (std::memcmp(head, id, 4) == 0) return size;
    if (fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) return 0;
  }
}

int16_t WavTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t riff[8];
  if (std::fread(riff, 1, 8, file) < 8 || std::memcmp(riff, "RIFF", 4) != 0) return 0;
  uint8_t form[4];
  ReadZeroFilled(form, 4, file);
  if (std::memcmp(form, "WAVE", 4) != 0) return RC_UNSUPPORTED;
  uint32_t fmtSize = SearchChunk("fmt ", file);
  if (fmtSize == 0) return RC_UNSUPPORTED;
  ReadZeroFilled(FmtBody, sizeof FmtBody, file);
  if (GetLE16(FmtBody) != 1) return RC_UNSUPPORTED;
  spec->Typ = TYP_WAVE;
  spec->ExpFac = 1;
  uint16_t channels = GetLE16(FmtBody + 2);
  if (channels == 1) {
    spec->Fmt = 0;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  } else if (channels == 2) {
    spec->Fmt = FMT_STEREO;
  } else {
    return RC_UNSUPPORTED;
  }
  const uint32_t rate = GetLE32(FmtBody + 4);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > 0x7FFFFFFF) return RC_UNSUPPORTED;
  spec->Freq = static_cast<int32_t>(rate);
  if (GetLE16(FmtBody + 14) > 8) {
    spec->Fmt |= FMT_16BIT | FMT_SIGNED;
  } else {
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  }
  if (fmtSize > 16 && fseeko(file, static_cast<off_t>(fmtSize - 16), SEEK_CUR) != 0)
    return RC_UNSUPPORTED;
  uint32_t dataSize = SearchChunk("data", file);
  if (dataSize == 0) return RC_UNSUPPORTED;
  spec->DataLen = dataSize;
  spec->DataPos = ftello(file);
  spec->DeltaBlock = 0;
  return RC_OK_IDENT;
}

int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  spec->Fmt &= FMT_16BIT | FMT_STEREO | 0x40 | 0x80;
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_SIGNED;
  int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) DataBytes += static_cast<uint32_t>(written);
  return written;
}

int32_t WavWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  DataBytes = 0;
  const uint16_t fmt = outspec->Fmt;
  const uint16_t channels = (fmt & FMT_STEREO) ? 2 : 1;
  const uint16_t bytesPerSample = (fmt & FMT_16BIT) ? 2 : 1;
  std::memcpy(Header, "RIFF", 4);
  PutLE32(Header + 4, 0);
  std::memcpy(Header + 8, "WAVEfmt ", 8);
  PutLE32(Header + 16, 16);
  PutLE16(Header + 20, 1);
  PutLE16(Header + 22, channels);
  PutLE32(Header + 24, static_cast<uint32_t>(outspec->Freq));
  PutLE32(Header + 28, static_cast<uint32_t>(outspec->Freq) * channels * bytesPerSample);
  PutLE16(Header + 32, static_cast<uint16_t>(channels * bytesPerSample));
  PutLE16(Header + 34, (fmt & FMT_16BIT) ? 16 : 8);
  std::memcpy(Header + 36, "data", 4);
  PutLE32(Header + 40, 0);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t WavFinish(FILE* file, SampleSpec*) {
  PutLE32(Header + 40, DataBytes);
  PutLE32(Header + 4, DataBytes + 36);
  DataBytes = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
