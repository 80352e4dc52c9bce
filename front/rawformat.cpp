/*
 * Describes headerless sample data from a format code and rate, doubling the expansion factor for
 * 8-bit and for mono.
 */
#include "front/rawformat.h"

int16_t RawExpFac(uint16_t fmt) {
  int16_t fac = 1;
  if (!(fmt & FMT_16BIT)) fac = static_cast<int16_t>(fac * 2);
  if (!(fmt & FMT_STEREO)) fac = static_cast<int16_t>(fac * 2);
  return fac;
}

void DefineRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq) {
  spec->Typ = TYP_RAW;
  spec->Fmt = fmt;
  spec->ExpFac = RawExpFac(fmt);
  spec->Freq = freq;
}
