// Names of sample formats and the mapping between format codes and list codes,
// shared by both front ends.
#pragma once

#include <cstdint>
#include <vector>

// Writes the long name (at most 33 characters, needs 34 bytes) and the short
// name (needs 16 bytes) of a list code and returns its format code; codes above
// 31 other than 32..35 leave both names empty and return 0.
uint16_t FormatText(int16_t listCode, char* longName, char* shortName);
// The list code of a format code.
int16_t SpecToList(uint16_t fmt);
// The list codes a type's two masks offer, in list order: bit n of the PCM
// mask offers code n, bit n of the special mask code 32 + n; PCM codes first,
// each group by ascending bit.
std::vector<int16_t> OfferedCodes(uint32_t pcmMask, uint32_t specialMask);
