// Raw handler.
#include "formats/raw.h"

#include "codecs/stdstream.h"

int16_t RawSetHead(FILE* /*file*/, SampleSpec* spec) {
  *spec = SampleSpec{};
  spec->Typ = TYP_RAW;
  spec->DataPos = 0;
  spec->Freq = 8195;
  spec->Fmt = FMT_SIGNED;
  spec->ExpFac = 4;
  spec->DeltaBlock = 0;
  return 1;
}

int32_t RawFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // No Deltapack here: a kept Deltapack format becomes 8-bit signed PCM.
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~FMT_DELTA);
  if (spec->Fmt & FMT_MULAW) spec->Fmt |= FMT_SIGNED;
  return AllFromStd(file, spec, count, buf);
}
