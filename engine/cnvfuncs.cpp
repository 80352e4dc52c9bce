// The handler table: each type's row is defined in its handler's file.
#include "engine/engine.h"

extern const CnvFunc AiffRow, CubaseRow, AvrRow, DvsmRow, FosmRow, HsnRow, SndRow, WavRow, RawRow;

namespace {
// The empty name ends a walk over the table.
const CnvFunc EndRow = {};
}  // namespace

const CnvFunc* const CnvFuncs[TYP_COUNT + 1] = {&AiffRow, &CubaseRow, &AvrRow, &DvsmRow, &FosmRow,
                                                &HsnRow,  &SndRow,    &WavRow, &RawRow,  &EndRow};
