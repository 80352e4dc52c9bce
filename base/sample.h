// The shared vocabulary of the conversion core: the sample description, the
// modification options, the format bits, the result codes and the handler table.
#pragma once

#include <cstdint>
#include <cstdio>

// Sample format code bits (only the low byte is used).
constexpr uint16_t FMT_16BIT = 0x01;
constexpr uint16_t FMT_STEREO = 0x02;
constexpr uint16_t FMT_SIGNED = 0x04;
constexpr uint16_t FMT_MOTOROLA = 0x08;
constexpr uint16_t FMT_DELTA = 0x10;
constexpr uint16_t FMT_MULAW = 0x20;

// File type indexes of CnvFuncs.
constexpr int16_t TYP_AIFF = 0;
constexpr int16_t TYP_CUBASE = 1;
constexpr int16_t TYP_AVR = 2;
constexpr int16_t TYP_DVSM = 3;
constexpr int16_t TYP_FORTUNE = 4;
constexpr int16_t TYP_HSN = 5;
constexpr int16_t TYP_SND = 6;
constexpr int16_t TYP_WAVE = 7;
constexpr int16_t TYP_RAW = 8;
constexpr int16_t TYP_COUNT = 9;

// Engine result codes.
constexpr int16_t RC_UNKNOWN_TYPE = 0;
constexpr int16_t RC_OK_IDENT = 1;
constexpr int16_t RC_UNSUPPORTED = 2;
constexpr int16_t RC_NO_IMPORT = 3;
constexpr int16_t RC_NO_EXPORT = 4;
constexpr int16_t RC_WRITE_FAILED = 5;
constexpr int16_t RC_NO_MEMORY = 6;
constexpr int16_t RC_NO_FILE = 7;
constexpr int16_t RC_WRONG_FREQ = 8;
constexpr int16_t RC_NO_THREAD = 9;
constexpr int16_t RC_SCAN_CANCELLED = 10;
constexpr int16_t RC_EXPORT_CANCELLED = 11;
constexpr int16_t RC_NO_HELP = 16;

// The work buffer: BUF_SIZE bytes of standard stream with BUF_HEADROOM bytes in
// front of Buf (the low-pass filter keeps its history there).
constexpr int32_t BUF_SIZE = 131072;
constexpr int32_t BUF_HEADROOM = 1024;

// Description of one sample file and of the running read position. Counts and
// positions that a file's unsigned 32-bit size fields can push past 2^31 are
// held in 64 bits.
struct SampleSpec {
  int16_t Typ = 0;
  uint16_t Fmt = 0;
  int32_t Freq = 0;
  int32_t DeltaBlock = 0;
  int64_t DataLen = 0;
  int64_t Remain = 0;
  int64_t DataPos = 0;
  int16_t* Buf = nullptr;
  int32_t BufSize = 0;
  int32_t ReadSize = 0;
  int32_t OutBlock = 0;
  int64_t Frames = 0;
  int16_t Min = 0;
  int16_t Max = 0;
  int16_t ExpFac = 0;
};

// The modification options of one pass, filled by a front end; the passes
// only read them.
struct ModParams {
  int16_t Mode;
  int16_t Norm;
  int16_t Fade;
  int32_t FadeIn;
  int32_t FadeOut;
  int16_t FreqCnv;
  int32_t NewFreq;
  int16_t LowPass;
  int32_t LowPassFreq;
};

// ModParams.Mode: which pass the front end's worker runs. The engine never
// reads it.
constexpr int16_t MODE_EXPORT = 1;       // the export pass (Convert)
constexpr int16_t MODE_INFO_SCAN = 2;    // an analysis for the sample information
constexpr int16_t MODE_EXPORT_SCAN = 3;  // an analysis before an export (normalisation, fade)

// The five handler slots of a CnvFuncs row. Every slot gets the open stream;
// no handler opens or closes a file. An empty slot (nullptr) means the row
// does not take part in that step.

// TstHead(file, spec): identification asks whether file is of this row's
// type. The file is open for reading at offset 0 and may be left anywhere.
// First sets every field of spec to 0, so a probe that gives up leaves nothing
// behind. Returns 0: not this type, the next row is asked; 2: this type in a
// variant that is not supported, identification stops there; any other value
// (1): recognised, with Typ (the row's own index), Fmt, Freq, DataPos and
// ExpFac set, and DataLen and DeltaBlock where the type uses them. Empty:
// never recognised on import (AIFF-Cubase).
using TstHeadFn = int16_t (*)(FILE* file, SampleSpec* spec);
// ToStd(file, spec, buf, size): reads the next stretch of sample data and
// leaves it at buf as standard stream, at most size bytes (the engine passes
// spec's Buf and ReadSize). Before the first call of a pass the engine has
// sought DataPos and set Remain to -1; a reader that stops at DataLen starts
// its count on seeing -1, counts Remain down and sets it back to -1 when it
// returns 0. Writes buf, spec->Remain and the reader's own position state;
// the head room in front of buf is the low-pass filter's. Returns the
// standard-stream bytes delivered, a multiple of 4 unless a truncated file
// ends inside a frame; 0 ends the pass (the end of the data, or a read
// error). Bytes of buf beyond the count are undefined.
using ToStdFn = int32_t (*)(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
// FromStd(file, spec, count, buf): spec is the export's. Converts count
// standard-stream bytes at buf in place into the encoding spec->Fmt names and
// writes them at the file's position, adding them to the handler's byte count
// of the export; may first rewrite spec->Fmt to the nearest encoding its type
// holds. buf is destroyed. Called once per block, in order. Returns the file
// bytes written, or -1 when fewer were written than converted.
using FromStdFn = int32_t (*)(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
// WrtHead(file, inspec, outspec): once, on the new empty export file, before
// the first block and after the modification steps were prepared (inspec's
// ReadSize and OutBlock already reflect a rate conversion). Writes the header
// from outspec's Typ, Fmt and Freq and, where the type needs it, from inspec;
// resets the handler's byte count of the export. The engine does not look at
// the result: a failed header write shows as a short write or a failed
// Finish. Empty: the file has no header (Raw).
using WrtHeadFn = int32_t (*)(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
// Finish(file, outspec): once after the last block, with the import already
// closed and the export open at its end. Completes the header fields that
// depend on the data written (sizes, counts), as a rule by seeking back and
// writing the header again. Returns non-zero on success, 0 on failure.
// Empty: nothing to complete (DVSM, Raw).
using FinishFn = int16_t (*)(FILE* file, SampleSpec* outspec);

// Progress callback: a block's standard-stream byte count (or -1 before the
// second analysis pass); a non-zero answer to a block call cancels the pass.
// ctx is the context the front end gave with it.
using ProgressFn = int16_t (*)(void* ctx, int32_t count);

struct CnvFunc {
  TstHeadFn TstHead;
  ToStdFn ToStd;
  FromStdFn FromStd;
  WrtHeadFn WrtHead;
  FinishFn Finish;
  const char* Name;
  const char* Ext;
  uint32_t PcmMask;
  uint32_t SpecialMask;
};

// Nine file types in index order and a terminating row with an empty name.
extern CnvFunc CnvFuncs[TYP_COUNT + 1];

// List codes 32..35 of the special encodings and their format codes.
constexpr int16_t LIST_STEREO_MULAW = 32;
constexpr int16_t LIST_MONO_MULAW = 33;
constexpr int16_t LIST_STEREO_DELTA = 34;
constexpr int16_t LIST_MONO_DELTA = 35;
