/*
 * Describes a headerless import, deriving ExpFac from Fmt so both agree.
 */
#include "front/rawformat.h"

void DefineRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq) {
  spec->Typ = TYP_RAW;
  spec->Fmt = fmt;
  spec->ExpFac = ExpFacOf(fmt);
  spec->Freq = freq;
}
