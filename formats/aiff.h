// AIFF (and uncompressed AIFC) reading; AIFF and AIFF-Cubase writing.
#pragma once

#include "base/sample.h"

int16_t AiffTstHead(FILE* file, SampleSpec* spec);
int32_t AiffToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t AiffFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
// outspec Typ 1 (TYP_CUBASE) writes the AIFF-Cubase variant, any other AIFF.
int32_t AiffWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t AiffFinish(FILE* file, SampleSpec* outspec);

// Size of the first 8-byte chunk header with this id found at any byte offset
// of the file (chunk-aligned or not), the file left just behind that header;
// 0 when there is none. In formats/chunkscan.cpp.
uint32_t SearchAifChunk(const char* id, FILE* file);

// The 80-bit extended number at ten as a floating value.
long double IEEE10Byte(const uint8_t* ten);
// value as an 80-bit extended number; bytes 2 to 9 of ten must be zero on
// entry. 0 is stored as ten zero bytes.
void IEEE8Byte(uint8_t* ten, double value);
