// DVSM handler.
#include "formats/dvsm.h"

#include <cmath>
#include <cstring>

#include "base/instream.h"
#include "base/readfill.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/deltablock.h"

using namespace DvsHeader;

extern const CnvFunc DvsmRow;

// Each rate is close to 98340 / (prescale + 1), with the prescale taken from the same index of
// DvsPrescale: 98340 / 12 = 8195 for code 0. The two tables must keep the same order.
const int32_t DvsRates[8] = {8195, 9834, 12292, 16390, 19668, 24585, 32778, 49170};
const int32_t DvsPrescale[8] = {11, 9, 7, 5, 4, 3, 2, 1};

namespace {
uint8_t Header[Size];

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
    // Dividing by the table rate makes the deviation relative, which can choose another code than
    // the distance in Hz. 22050 lies nearer to 19668 (2382 Hz away) than to 24585 (2535 Hz), yet
    // gets code 5 for 24585, because 0.103 is less than 0.121.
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
  uint8_t head[Size];
  if (std::fread(head, 1, sizeof head, file) < sizeof head || !FieldIs(head, Magic, "DVSM") ||
      Get8(head, Terminator) != 0)
    return 0;
  spec->Typ = TYP_DVSM;
  const uint16_t headLen = GetBE16(head, HeadLength);
  spec->DataPos = headLen;
  const uint16_t rate = GetBE16(head, Rate);
  // Codes 8 to 256 are neither a table index nor a rate in Hz and are refused, so any rate up to
  // MaxRateCode that gets past here is a valid index for ClockRate.
  if (rate > MaxRateCode)
    spec->Freq = rate;
  else if (rate < 8)
    spec->Freq = DvsRates[rate];
  else
    return Refuse("DVSM: rate code %u", unsigned{rate});

  const uint8_t mode = Get8(head, SampleMode);
  switch (mode) {
    case Stereo8:
      spec->Fmt = FMT_STEREO | FMT_SIGNED;
      break;
    case Stereo16:
      spec->Fmt = FMT_16BIT | FMT_STEREO | FMT_SIGNED | FMT_MOTOROLA;
      break;
    case Mono8:
      spec->Fmt = FMT_SIGNED;
      break;
    case Mono16:
      spec->Fmt = FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
      break;
    default:
      return Refuse("DVSM: sample mode %u", unsigned{mode});
  }
  const uint8_t packing = Get8(head, Packing);
  if (packing == Deltapack) {
    const bool stereo = (spec->Fmt & FMT_STEREO) != 0;
    const uint32_t blockLen = GetBE32(head, BlockLength);
    spec->DeltaBlock = DeltaSamplesPerBlock(blockLen, stereo);
    if (spec->DeltaBlock == 0) return Refuse("DVSM: Deltapack block length %u", blockLen);
    // Deltapack replaces the format set from the mode: only the channel count survives, and the
    // 16-bit and byte order flags are dropped.
    spec->Fmt = stereo ? FMT_DELTA | FMT_STEREO | FMT_SIGNED : FMT_DELTA | FMT_SIGNED;
  } else if (packing != Plain) {
    return Refuse("DVSM: packing %u", unsigned{packing});
  }
  spec->ExpFac = ExpFacOf(spec->Fmt);

  // Chunks between the fixed header and the data; a chunk head that cannot
  // be read or that is too short to step over ends the scan. The clock
  // chunk ends it anyway and is read whatever its length says.
  uint32_t pos = sizeof head;
  while (pos < headLen) {
    uint8_t chunk[ChunkHead];
    if (std::fread(chunk, 1, sizeof chunk, file) < sizeof chunk) break;
    const uint16_t len = GetBE16(chunk, ChunkLength);
    if (FieldIs(chunk, ChunkId, "CLCK")) {
      uint8_t data[Clock.end()];
      ReadZeroFilled(data, sizeof data, file);
      const uint16_t clock = GetLE16(data, Clock);
      // A rate given in Hz outranks the clock chunk, and an even clock leaves the table rate in
      // place.
      if (rate <= MaxRateCode && (clock & 1)) spec->Freq = ClockRate(rate, clock);
      break;
    }
    // A shorter length would seek backwards, and a length of 0 would never advance pos.
    if (len < ChunkHead) break;
    if (SeekImport(file, len - ChunkHead, SEEK_CUR) != 0) break;
    pos += len;
  }
  // The scan can stop anywhere, so the stream is put back on the first sample byte.
  if (SeekImport(file, spec->DataPos, SEEK_SET) != 0) return 0;
  return RC_OK_IDENT;
}

int32_t DvsFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // The format is settled in spec before the branch, since AllFromStd converts by it. Repeating
  // this for each block changes nothing further.
  spec->Fmt = static_cast<uint16_t>((spec->Fmt & ~FMT_MULAW) | FMT_SIGNED);
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  if (!(spec->Fmt & FMT_DELTA)) return AllFromStd(file, spec, count, buf);
  return DeltaFromStd(file, spec, count, buf);
}

int32_t DvsWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, Magic, "DVSM");
  PutBE16(Header, HeadLength, Size);
  uint8_t mode;
  if (fmt & FMT_16BIT)
    mode = (fmt & FMT_STEREO) ? Stereo16 : Mono16;
  else
    mode = (fmt & FMT_STEREO) ? Stereo8 : Mono8;
  uint32_t blockLen = 1;
  if (fmt & FMT_DELTA) {
    // Deltapack is always 16-bit.
    const bool stereo = (fmt & FMT_STEREO) != 0;
    mode = stereo ? Stereo16 : Mono16;
    Put8(Header, Packing, Deltapack);
    // Readers find start frames by this length, so blocks must arrive at DvsFromStd in OutBlock
    // bytes; only the last may be shorter. 4096 standard bytes hold 1024 frames and pack into 2050
    // bytes in stereo, 1025 in mono.
    blockLen = DeltaBlockLen(inspec->OutBlock, stereo);
  }
  Put8(Header, SampleMode, mode);
  PutBE32(Header, BlockLength, blockLen);
  PutBE16(Header, Rate, DvsRateCode(outspec->Freq));
  // One item is written, so the result is 1 on success and 0 on failure.
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

// Exports codes 12 to 15, and Deltapack (list codes 34 and 35). The header
// holds any rate and the data run to the end of the file.
const CnvFunc DvsmRow = {
    .TstHead = DvsTstHead,
    .ToStd = DeltaOrPlainToStd,
    .FromStd = DvsFromStd,
    .WrtHead = DvsWrtHead,
    .Name = "DVSM",
    .Ext = "DVS",
    .PcmMask = 0xF000,
    .SpecialMask = 12,
    .Header = "a DVSM",
};
