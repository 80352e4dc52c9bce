// Names of sample formats and the mapping between format codes and list codes,
// shared by both front ends.
#pragma once

#include <cstdint>

// Writes the long name (at most 33 characters, needs 34 bytes) and the short
// name (needs 16 bytes) of a list code and returns its format code; codes above
// 31 other than 32..35 leave both names empty and return 0.
uint16_t FormatText(int16_t listCode, char* longName, char* shortName);
// The list code of a format code.
int16_t SpecToList(uint16_t fmt);
