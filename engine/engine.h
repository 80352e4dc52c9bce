// The engine's entry points: table queries, identification, analysis, export, clean-up.
#pragma once

#include "base/sample.h"

void AvailFmts();
// name needs 12 bytes, ext 4.
void FmtInfo(int16_t typ, char* name, char* ext, uint32_t* pcmMask, uint32_t* specialMask);

// How the engine opens an import: like fopen(path, "rb"), which is what it
// uses for nullptr. The front ends pass one that takes regular files only.
using ImportOpener = FILE* (*)(const char* path);

int16_t GetInfo(const char* path, SampleSpec* spec, ImportOpener openIn = nullptr);
int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, ProgressFn progress,
             ImportOpener openIn = nullptr);

// How Convert opens its export: like fopen(path, "wb"), which is what it uses
// for nullptr. The front ends pass one that writes the file they prepared.
using ExportOpener = FILE* (*)(const char* path);
int16_t Convert(const char* inpath, SampleSpec* spec, const ModParams* modpar, const char* outpath,
                SampleSpec* outspec, ProgressFn progress, ExportOpener open = nullptr,
                ImportOpener openIn = nullptr);
// A read error on the import fails GetInfo, Scan and Convert with code 3; it
// is never taken for the end of the data.
//
// Closes what a pass left open. After code 5 or 11, and after a read error
// that left the export open (code 3), it removes the partial export outpath,
// and only a regular file (through a link, the file the link names): an
// export to a device must never remove the device.
void CleanUp(SampleSpec* spec, const char* outpath, int16_t code);

// The system's error number behind the last code 3, 4 or 5 of GetInfo, Scan
// or Convert (a failed open, read, write or close); 0 when none is known.
int PassErrno();
