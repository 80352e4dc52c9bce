// The format definition of a Raw import: what its missing header would have
// said, as the user names it.
#pragma once

#include <cstdint>

#include "base/sample.h"

// Standard-stream bytes per file byte of a format code: 1 for 16-bit stereo,
// 2 for 16-bit mono and 8-bit stereo, 4 for 8-bit mono (µ-law counts as 8-bit).
int16_t RawExpFac(uint16_t fmt);
// Completes the description of an import the Raw row accepted: Typ Raw, Fmt,
// its ExpFac and Freq. The Raw row has set the rest (data from offset 0 to the
// end of the file).
void DefineRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq);
