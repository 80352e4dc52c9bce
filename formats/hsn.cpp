// HSN handler. Reading goes through AllToStd to the end of the file; the data
// length field plays no part in it. Every "HSND" file is accepted.
#include "formats/hsn.h"

#include <cstring>

#include "codecs/stdstream.h"
#include "formats/fromstd.h"

using namespace HsnHeader;

extern const CnvFunc HsnRow;

namespace {
uint8_t Header[LongSize];
int64_t ByteCount = 0;
}  // namespace

int16_t HsnTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[ShortSize];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (!FieldIs(head, Magic, "HSND")) return 0;
  spec->Typ = TYP_HSN;
  spec->Freq = static_cast<int32_t>(GetBE16(head, Rate)) * 10;
  // The magic text is exactly "HSND" when its terminator follows the four letters.
  spec->DataPos = head[Magic.at + 4] == 0 ? ShortSize : LongSize;
  if (GetBE16(head, StereoFlag) == 1) spec->Fmt |= FMT_STEREO;
  if (GetBE16(head, Bits) == 16) spec->Fmt |= FMT_16BIT | FMT_MOTOROLA;
  spec->Fmt |= FMT_SIGNED;
  spec->ExpFac = ExpFacOf(spec->Fmt);
  return RC_OK_IDENT;
}

int32_t HsnFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  return CountingFromStd(file, spec, count, buf, {FMT_DELTA | FMT_MULAW, FMT_SIGNED, FMT_MOTOROLA}, &ByteCount);
}

int32_t HsnWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, Magic, "HSND1.0");  // its terminator is the zeroed byte behind it
  PutBE16(Header, Rate, static_cast<uint16_t>(outspec->Freq / 10));
  PutBE16(Header, StereoFlag, (fmt & FMT_STEREO) ? 1 : 0);
  PutBE16(Header, Bits, (fmt & FMT_16BIT) ? 16 : 8);
  for (uint32_t i = 0; i < 5; ++i) PutBE16(Header + FixedValues.at + 2 * i, Fixed[i]);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t HsnFinish(FILE* file, SampleSpec*) {
  const int64_t data = ByteCount;
  ByteCount = 0;
  if (data > MaxData) return TooMuchData(0, HsnRow.Header);
  PutBE32(Header, DataLength, static_cast<uint32_t>(data));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  // The long part stays as the header wrote it.
  return static_cast<int16_t>(std::fwrite(Header, ShortSize, 1, file));
}

namespace {
int32_t HsnMaxRate(const SampleSpec&) { return MaxRate; }
int64_t HsnMaxData(const SampleSpec&, const SampleSpec&) { return MaxData; }
}  // namespace

// Exports codes 12 to 15: signed, 16-bit big-endian.
const CnvFunc HsnRow = {
    .TstHead = HsnTstHead,
    .ToStd = AllToStd,
    .FromStd = HsnFromStd,
    .WrtHead = HsnWrtHead,
    .Finish = HsnFinish,
    .Name = "HSN",
    .Ext = "HSN",
    .PcmMask = 0xF000,
    .Header = "an HSN",
    .MaxRate = HsnMaxRate,
    .MaxData = HsnMaxData,
};
