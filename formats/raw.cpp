// Raw handler.
#include "formats/raw.h"

#include "codecs/stdstream.h"

extern const CnvFunc RawRow;

int16_t RawSetHead(FILE* /*file*/, SampleSpec* spec) {
  *spec = SampleSpec{};
  spec->Typ = TYP_RAW;
  spec->DataPos = 0;
  spec->Freq = 8195;
  spec->Fmt = FMT_SIGNED;
  spec->ExpFac = ExpFacOf(spec->Fmt);
  spec->DeltaBlock = 0;
  return 1;
}

int32_t RawFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // No Deltapack here: a kept Deltapack format becomes 8-bit signed PCM.
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~FMT_DELTA);
  if (spec->Fmt & FMT_MULAW) spec->Fmt |= FMT_SIGNED;
  return AllFromStd(file, spec, count, buf);
}

// Exports every PCM format (the 8-bit ones as codes 8 to 15) and µ-law (list
// codes 32 and 33); the format of an import is the user's to name.
const CnvFunc RawRow = {
    .TstHead = RawSetHead,
    .ToStd = AllToStd,
    .FromStd = RawFromStd,
    .Name = "Raw",
    .Ext = "RAW",
    .PcmMask = 0xFFAA,
    .SpecialMask = 3,
    .Header = "a Raw",
};
