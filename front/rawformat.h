// The format definition of a Raw import: what its missing header would have
// said, as the user names it.
#pragma once

#include <cstdint>

#include "base/sample.h"

// Completes the description of an import the Raw row accepted: Typ Raw, Fmt,
// its ExpFac and Freq. The Raw row has set the rest (data from offset 0 to the
// end of the file).
void DefineRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq);
