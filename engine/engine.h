// The engine's entry points: the handler table, identification, analysis, export, clean-up.
#pragma once

#include "base/sample.h"

// The rows of the nine file types in index order and a terminating row with
// an empty name.
extern const CnvFunc* const CnvFuncs[TYP_COUNT + 1];

// A callback of a pass with the context it is called with, so that a front
// end keeps its state in its own records rather than in globals.
template <typename Fn>
struct Hook {
  Fn fn = nullptr;
  void* ctx = nullptr;
  Hook(Fn f = nullptr, void* c = nullptr) : fn(f), ctx(c) {}  // NOLINT: a bare function is a hook without context
};
using Progress = Hook<ProgressFn>;

// How the engine opens an import: like fopen(path, "rb"), which is what it
// uses without one. The front ends pass one that takes regular files only.
using ImportOpener = FILE* (*)(void* ctx, const char* path);
using OpenImportHook = Hook<ImportOpener>;

int16_t GetInfo(const char* path, SampleSpec* spec, OpenImportHook openIn = {});
int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, Progress progress,
             OpenImportHook openIn = {});

// How Convert opens its export: like fopen(path, "wb"), which is what it uses
// without one. The front ends pass one that writes the file they prepared.
using ExportOpener = FILE* (*)(void* ctx, const char* path);
using OpenExportHook = Hook<ExportOpener>;
int16_t Convert(const char* inpath, SampleSpec* spec, const ModParams* modpar, const char* outpath, SampleSpec* outspec,
                Progress progress, OpenExportHook open = {}, OpenImportHook openIn = {});
// A read error on the import fails GetInfo, Scan and Convert with code 3; it
// is never taken for the end of the data.
//
// What the header of the export out can describe, as its row says: the
// largest rate (INT32_MAX where every rate fits), and the largest count of
// sample bytes of the export out from the import in (-1 where no size field
// limits them, as for Deltapack blocks, which count their own length).
int32_t LargestRate(const SampleSpec& out);
int64_t LargestData(const SampleSpec& in, const SampleSpec& out);
// Whether the export that Convert is asked for can be described by its
// header, as far as that is known before the pass: 0; RC_WRONG_FREQ for a
// rate the header cannot hold; RC_WRITE_FAILED for sample data that surely
// exceed its size fields (PCM data of a known length or frames the analysis
// counted, through a rate conversion by its full blocks). The reason goes to
// RefusalReason(). Convert calls it first; a front end may call it before an
// analysis, so that nothing runs in vain. What it cannot foresee the
// handler's Finish refuses, which fails the export with RC_WRITE_FAILED too.
int16_t CheckExport(const char* inpath, const SampleSpec* spec, const ModParams* modpar, const SampleSpec* outspec,
                    OpenImportHook openIn = {});
// The bytes of sample data the identified import at path holds: behind
// DataPos to the end of the file, and for the types that stop there no
// further than the length their header states (DataLen). Below DataLen for a
// file cut short; -1 when the file cannot be examined. Both look at the file
// that openIn opens, where one is given, else at the name.
int64_t DataAvailable(const char* path, const SampleSpec& spec, OpenImportHook openIn = {});
// Closes what a pass left open; after a cancelled analysis (code 10) the
// frames are counted again. What a failed export wrote stays: the front ends
// write into a file of their own (front/safeout.h) that they discard.
void CleanUp(SampleSpec* spec, int16_t code);

// The frames the last Convert handed its export's writer and saw written,
// after a rate conversion too.
int64_t WrittenFrames();

// The system's error number behind the last code 3, 4 or 5 of GetInfo, Scan
// or Convert (a failed open, read, write or close); 0 when none is known.
int PassErrno();
