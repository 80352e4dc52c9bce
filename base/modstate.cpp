/*
 * Defines the state that modules share; InvTabKind starts at 0, so InvTab counts as unbuilt.
 */
#include "base/modstate.h"

FILE* InFileH = nullptr;
FILE* OutFileH = nullptr;
int PassIoErrno = 0;
uint8_t InvTab[32769];
uint16_t InvTabKind = 0;
int32_t InCurPos = 0;
uint8_t ImportMixdown = 0;
