// The handler table: each type's row is defined in its handler's file.
#include "engine/engine.h"

extern const CnvFunc AiffRow, CubaseRow, AvrRow, DvsmRow, FosmRow, HsnRow, SndRow, WavRow, RawRow;

namespace {
const CnvFunc EndRow = {nullptr, nullptr, nullptr, nullptr, nullptr, "", "", 0, 0, nullptr, "", false, nullptr, nullptr};
}  // namespace

const CnvFunc* const CnvFuncs[TYP_COUNT + 1] = {&AiffRow, &CubaseRow, &AvrRow, &DvsmRow, &FosmRow,
                                                &HsnRow,  &SndRow,    &WavRow, &RawRow,  &EndRow};
