// The inverse table buffer shared by the µ-law and Deltapack encoders. Each
// encoder rebuilds it when the other one used it last.
#pragma once

#include <cstdint>

constexpr uint16_t INVTAB_MULAW = 0x20;
constexpr uint16_t INVTAB_DELTA = 0x10;

// Magnitude 0..32768 to code; entry 32768 is 0 for both kinds.
extern uint8_t InvTab[32769];
// Which inverse InvTab holds: INVTAB_MULAW, INVTAB_DELTA, anything else none.
extern uint16_t InvTabKind;
