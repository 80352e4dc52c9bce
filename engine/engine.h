// The engine's entry points: table queries, identification, analysis, export, clean-up.
#pragma once

#include "base/readfill.h"
#include "base/sample.h"

void AvailFmts();
// name needs 12 bytes, ext 4.
void FmtInfo(int16_t typ, char* name, char* ext, uint32_t* pcmMask, uint32_t* specialMask);

int16_t GetInfo(const char* path, SampleSpec* spec);
int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, ProgressFn progress);
int16_t Convert(const char* inpath, SampleSpec* spec, const ModParams* modpar, const char* outpath,
                SampleSpec* outspec, ProgressFn progress);
void CleanUp(SampleSpec* spec, const char* outpath, int16_t code);

// How Convert opens its export: like fopen(path, "wb"), which is what it uses
// when none is set (nullptr). The converter gives one that writes on a thread.
using ExportOpener = FILE* (*)(const char* path);
void SetExportOpener(ExportOpener open);
