// The module state that several modules share, declared together. Everything
// else a handler or step keeps is static in its own source.
#pragma once

#include <cstdint>
#include <cstdio>

// The engine's open streams of the running pass (Scan, Convert); nullptr when
// none is open. Kept outside the passes so that CleanUp can close what a
// failed or stopped pass left open.
extern FILE* InFileH;
extern FILE* OutFileH;
// The errno of the open, read or write that failed the last pass or
// identification (PassErrno), 0 when none did.
extern int PassIoErrno;

// The inverse table of the µ-law and Deltapack encoders: magnitude 0..32768
// to code, entry 32768 0 for both kinds. The two share the buffer, so each
// rebuilds it when the other one used it last.
constexpr uint16_t INVTAB_MULAW = 0x20;
constexpr uint16_t INVTAB_DELTA = 0x10;
extern uint8_t InvTab[32769];
// Which inverse InvTab holds: INVTAB_MULAW, INVTAB_DELTA, anything else none.
extern uint16_t InvTabKind;

// Position of the next sample inside the current packed block of a Deltapack
// import (0: a start frame follows), in samples of the stored layout; the
// DVSM and FORTUNE readers reset it at the start of their data.
extern int32_t InCurPos;

// Channels (1 or 2) that an import of more than two channels is mixed down
// to, set by a front end before identification; 0: such imports are refused
// with their channel count.
extern uint8_t ImportMixdown;
