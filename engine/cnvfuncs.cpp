// The handler table and its queries.
#include <cstring>

#include "engine/engine.h"
#include "codecs/stdstream.h"
#include "formats/aiff.h"
#include "formats/avr.h"
#include "formats/hsn.h"
#include "formats/snd.h"
#include "formats/raw.h"
#include "formats/dvsm.h"
#include "formats/fosm.h"
#include "formats/wav.h"

// Slots of handlers that are not built yet stay empty.
CnvFunc CnvFuncs[TYP_COUNT + 1] = {
    {AiffTstHead, AiffToStd, AiffFromStd, AiffWrtHead, AiffFinish, "AIFF", "AIF", 0, 0},
    {nullptr, nullptr, AiffFromStd, AiffWrtHead, AiffFinish, "AIFF-Cubase", "AIF", 0, 0},
    {AvrTstHead, AllToStd, AvrFromStd, AvrWrtHead, AvrFinish, "AVR", "AVR", 0, 0},
    {DvsTstHead, DvsToStd, DvsFromStd, DvsWrtHead, nullptr, "DVSM", "DVS", 0, 0},
    {FosmTstHead, FosmToStd, FosmFromStd, FosmWrtHead, FosmFinish, "FORTUNE", "CIT", 0, 0},
    {HsnTstHead, AllToStd, HsnFromStd, HsnWrtHead, HsnFinish, "HSN", "HSN", 0, 0},
    {SndTstHead, AllToStd, SndFromStd, SndWrtHead, SndFinish, "SND", "SND", 0, 0},
    {WavTstHead, WavToStd, WavFromStd, WavWrtHead, WavFinish, "WAVE", "WAV", 0, 0},
    {RawSetHead, AllToStd, RawFromStd, nullptr, nullptr, "Raw", "RAW", 0, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "", 0, 0},
};

namespace {
// The two masks AvailFmts copies into one CnvFuncs row.
struct Masks {
  uint32_t pcm;
  uint32_t special;
};
// Matched to CnvFuncs by position alone, so a type added or moved there needs the same change
// here.
constexpr Masks kMasks[TYP_COUNT] = {
    {0xF000, 0},   // AIFF
    {0xF000, 0},   // AIFF-Cubase
    {0xFF00, 0},   // AVR
    {0xF000, 12},  // DVSM
    {0xF000, 15},  // FORTUNE
    {0xF000, 0},   // HSN
    {0xF000, 3},   // SND
    {0x05A0, 0},   // WAVE
    {0xFFAA, 3},   // Raw
};
}  // namespace

// Has to run before FmtInfo is asked for masks: the table itself starts with zeros there. Running
// it again just stores the same values.
void AvailFmts() {
  // Stops before the empty row at TYP_COUNT, which ends the table and keeps its zero masks.
  for (int i = 0; i < TYP_COUNT; ++i) {
    CnvFuncs[i].PcmMask = kMasks[i].pcm;
    CnvFuncs[i].SpecialMask = kMasks[i].special;
  }
}

// typ indexes the table directly, so the caller must pass a valid row number.
void FmtInfo(int16_t typ, char* name, char* ext, uint32_t* pcmMask, uint32_t* specialMask) {
  const CnvFunc& row = CnvFuncs[typ];
  std::strncpy(name, row.Name, 11);
  // strncpy adds no terminator when the text fills the count: "AIFF-Cubase" has exactly 11
  // characters, so name[11] must be set here.
  name[11] = '\0';
  std::strncpy(ext, row.Ext, 3);
  // Needed for each three-letter extension, such as "WAV", which fills ext[0] to ext[2].
  ext[3] = '\0';
  *pcmMask = row.PcmMask;
  *specialMask = row.SpecialMask;
}
