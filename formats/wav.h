// WAVE: RIFF "WAVE" files with PCM data.
#pragma once

#include "base/sample.h"

int16_t WavTstHead(FILE* file, SampleSpec* spec);
int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t WavWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t WavFinish(FILE* file, SampleSpec* outspec);
// Body size of the first chunk with this id at or behind the current
// position, the file left at its body; 0 when there is none.
uint32_t SearchChunk(const char* id, FILE* file);
