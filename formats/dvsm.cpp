// DVSM handler.
#include "formats/dvsm.h"

#include <cmath>
#include <cstring>

#include "codecs/stdstream.h"
#include "base/readfill.h"
#include "base/bytes.h"
#include "formats/deltablock.h"

const int32_t DvsRates[8] = {8195, 9834, 12292, 16390, 19668, 24585, 32778, 49170};
const int32_t DvsPrescale[8] = {11, 9, 7, 5, 4, 3, 2, 1};

namespace {
uint8_t Header[16];

constexpr uint16_t kMaxRateCode = 256;  // rate fields above it are rates in Hz

// The clock chunk: an odd value selects one of the two master clocks.
int32_t ClockRate(uint16_t code, uint16_t clock) {
  const double master = clock == 1 ? 22579200.0 : 24576000.0;
  return static_cast<int32_t>(std::floor(master / 256.0 / (DvsPrescale[code] + 1) + 0.5));
}
}  // namespace

uint16_t DvsRateCode(int32_t freq) {
  float best = 1000000.0f;
  uint16_t code = 0;
  for (uint16_t i = 0; i < 8; ++i) {
    const float rate = static_cast<float>(DvsRates[i]);
    const float dev = std::fabs(static_cast<float>(freq) - rate) / rate;
    if (dev < best) {
      best = dev;
      code = i;
    }
  }
  return code;
}

int16_t DvsTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  InCurPos = 0;
  uint8_t head[16];
  if (std::fread(head, 1, sizeof head, file) < sizeof head || std::memcmp(head, "DVSM", 5) != 0)
    return 0;
  spec->Typ = TYP_DVSM;
  const uint16_t headLen = GetBE16(head + 6);
  spec->DataPos = headLen;
  const uint16_t rate = GetBE16(head + 8);
  if (rate > kMaxRateCode)
    spec->Freq = rate;
  else if (rate < 8)
    spec->Freq = DvsRates[rate];
  else
    return RC_UNSUPPORTED;  // a rate code without a rate

  switch (head[11]) {
    case 0: spec->Fmt = FMT_STEREO | FMT_SIGNED; spec->ExpFac = 2; break;
    case 1: spec->Fmt = FMT_16BIT | FMT_STEREO | FMT_SIGNED | FMT_MOTOROLA; spec->ExpFac = 1; break;
    case 2: spec->Fmt = FMT_SIGNED; spec->ExpFac = 4; break;
    case 3: spec->Fmt = FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA; spec->ExpFac = 2; break;
    default: return RC_UNSUPPORTED;
  }
  if (head[10] == 2) {
    const bool stereo = (spec->Fmt & FMT_STEREO) != 0;
    spec->DeltaBlock = DeltaSamplesPerBlock(GetBE32(head + 12), stereo);
    if (spec->DeltaBlock == 0) return RC_UNSUPPORTED;
    spec->Fmt = stereo ? FMT_DELTA | FMT_STEREO | FMT_SIGNED : FMT_DELTA | FMT_SIGNED;
    spec->ExpFac = stereo ? 2 : 4;
  } else if (head[10] != 0) {
    return RC_UNSUPPORTED;
  }

  // Chunks between the fixed header and the data; a chunk head that cannot
  // be read or that is too short to step over ends the scan. The clock
  // chunk ends it anyway and is read whatever its length says.
  uint32_t pos = sizeof head;
  while (pos < headLen) {
    uint8_t chunk[6];
    if (std::fread(chunk, 1, sizeof chunk, file) < sizeof chunk) break;
    const uint16_t len = GetBE16(chunk + 4);
    if (std::memcmp(chunk, "CLCK", 4) == 0) {
      uint8_t data[2];
      ReadZeroFilled(data, sizeof data, file);
      const uint16_t clock = static_cast<uint16_t>(data[0] | data[1] << 8);
      if (rate <= kMaxRateCode && (clock & 1)) spec->Freq = ClockRate(rate, clock);
      break;
    }
    if (len < 6) break;
    if (fseeko(file, len - 6, SEEK_CUR) != 0) break;
    pos += len;
  }
  fseeko(file, spec->DataPos, SEEK_SET);
  return RC_OK_IDENT;
}

int32_t DvsToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (!(spec->Fmt & FMT_DELTA)) return AllToStd(file, spec, buf, size);
  return DeltaToStd(file, spec, buf, size);
}

int32_t DvsFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  spec->Fmt = static_cast<uint16_t>((spec->Fmt & ~FMT_MULAW) | FMT_SIGNED);
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  if (!(spec->Fmt & FMT_DELTA)) return AllFromStd(file, spec, count, buf);
  return DeltaFromStd(file, spec, count, buf);
}

int32_t DvsWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  std::memset(Header, 0, sizeof Header);
  std::memcpy(Header, "DVSM", 5);
  PutBE16(Header + 6, sizeof Header);
  uint8_t mode;
  if (fmt & FMT_16BIT)
    mode = (fmt & FMT_STEREO) ? 1 : 3;
  else
    mode = (fmt & FMT_STEREO) ? 0 : 2;
  uint32_t blockLen = 1;
  if (fmt & FMT_DELTA) {
    const bool stereo = (fmt & FMT_STEREO) != 0;
    mode = stereo ? 1 : 3;
    Header[10] = 2;
    blockLen = DeltaBlockLen(inspec->OutBlock, stereo);
  }
  Header[11] = mode;
  PutBE32(Header + 12, blockLen);
  PutBE16(Header + 8, DvsRateCode(outspec->Freq));
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}
