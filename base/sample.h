// The shared vocabulary of the conversion core: the sample description, the
// modification options, the format bits, the result codes and the handler row.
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
// Bits no format uses; the WAVE writer passes them on as it finds them.
constexpr uint16_t FMT_SPARE = 0x40 | 0x80;

// Standard-stream bytes (16-bit stereo) per file byte of a format code: 1 for
// 16-bit stereo, 2 for 16-bit mono and 8-bit stereo, 4 for 8-bit mono; µ-law
// and Deltapack count as 8-bit.
constexpr int16_t ExpFacOf(uint16_t fmt) {
  return static_cast<int16_t>(((fmt & FMT_16BIT) ? 1 : 2) * ((fmt & FMT_STEREO) ? 1 : 2));
}

// The format bit of a header's channel count: 0 for mono, FMT_STEREO for
// stereo, -1 for a count no type reads.
constexpr int ChannelFmt(uint32_t channels) { return channels == 1 ? 0 : channels == 2 ? FMT_STEREO : -1; }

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

// Sample encodings that the format code cannot describe: wider integers,
// floating point, G.711 and more than two channels. An import of one is read
// as 16-bit signed stereo (or mono) data: its Fmt and ExpFac are those of the
// 16-bit data it is narrowed to, and WideCode says what the file holds.
constexpr uint8_t WIDE_NONE = 0;   // the format code describes the data
constexpr uint8_t WIDE_INT = 1;    // two's complement integers (1-byte ones per Offset)
constexpr uint8_t WIDE_FLOAT = 2;  // IEEE 754 floating point of 4 or 8 bytes, full scale +-1.0
constexpr uint8_t WIDE_ALAW = 3;   // G.711 A-law, one byte
constexpr uint8_t WIDE_ULAW = 4;   // G.711 mu-law, one byte (not the curve of FMT_MULAW)

struct WideCode {
  uint8_t Kind = WIDE_NONE;
  uint8_t Bytes = 0;        // bytes of one sample in the file
  uint8_t Bits = 0;         // significant bits of an integer, from its top (at most 8 * Bytes)
  bool BigEndian = false;   // byte order of the samples
  bool Offset = false;      // 1-byte integers stored offset-binary (unsigned)
  uint16_t Channels = 0;    // channels in the file
  uint8_t MixTo = 0;        // 1 or 2: the channels are mixed down to that many; 0: none
};

// Description of one sample file and of the running read position. Counts and
// positions that a file's unsigned 32-bit size fields can push past 2^31 are
// held in 64 bits.
struct SampleSpec {
  int16_t Typ = 0;         // file type: the row of CnvFuncs
  uint16_t Fmt = 0;        // sample format code (FMT_ bits); an export's FromStd narrows it to what its type holds
  int32_t Freq = 0;        // sample rate in Hz
  int32_t DeltaBlock = 0;  // samples per Deltapack block (two per stereo frame); 0 for other data
  int64_t DataLen = 0;     // sample bytes the header states, for the rows that stop there (StopsAtDataLen)
  int64_t Remain = 0;      // file bytes a length-limited reader has still to deliver; -1 before its first read
  int64_t DataPos = 0;     // file offset of the first sample byte
  int16_t* Buf = nullptr;  // the work buffer, BUF_HEADROOM bytes behind its start; set by the front end
  int32_t BufSize = 0;     // bytes at Buf (BUF_SIZE)
  int32_t ReadSize = 0;    // most standard-stream bytes one ToStd call delivers (a rate conversion lowers it)
  int32_t OutBlock = 0;    // standard-stream bytes a full block carries to FromStd, after a rate conversion
  int64_t Frames = 0;      // frames the analysis counted; 0: not analysed
  int16_t Min = 0;         // lowest sample value of either channel the analysis saw
  int16_t Max = 0;         // highest sample value of either channel the analysis saw
  int16_t ExpFac = 0;      // standard-stream bytes per file byte: ExpFacOf(Fmt)
  WideCode Wide{};         // the file's own encoding where Fmt cannot describe it
};

// Bytes of one frame in the file of a wide encoding; 0 for the others.
constexpr int32_t WideFrameBytes(const SampleSpec& s) {
  return s.Wide.Kind == WIDE_NONE ? 0 : int32_t{s.Wide.Bytes} * s.Wide.Channels;
}
// The format code of the 16-bit data a wide encoding is read as: stereo for
// two channels or a mixdown to two.
constexpr uint16_t WideReadFmt(const WideCode& w) {
  const bool stereo = w.MixTo != 0 ? w.MixTo == 2 : w.Channels == 2;
  return static_cast<uint16_t>(FMT_16BIT | FMT_SIGNED | (stereo ? FMT_STEREO : 0));
}
// Standard-stream bytes that fileBytes of the import's data give (whole
// frames of a wide encoding).
constexpr int64_t StdBytesOf(const SampleSpec& s, int64_t fileBytes) {
  return s.Wide.Kind == WIDE_NONE ? fileBytes * s.ExpFac : fileBytes / WideFrameBytes(s) * 4;
}
// File bytes of the import that give stdBytes of standard stream.
constexpr int64_t FileBytesOf(const SampleSpec& s, int64_t stdBytes) {
  return s.Wide.Kind == WIDE_NONE ? stdBytes / (s.ExpFac > 0 ? s.ExpFac : 1) : stdBytes / 4 * WideFrameBytes(s);
}
// Standard-stream bytes of a full read block of the import: the work buffer,
// or as many frames as the buffer holds of a wide file frame larger than a
// standard one (it is narrowed in place, front to back).
constexpr int32_t FullBlock(const SampleSpec& s) {
  const int32_t frame = WideFrameBytes(s);
  return frame > 4 ? s.BufSize / frame * 4 : s.BufSize;
}

// The modification options of one pass, filled by a front end; the passes
// only read them. The flags are 0 (off) or 1 (on).
struct ModParams {
  int16_t Mode;         // MODE_: which pass the front end's worker runs
  int16_t Norm;         // maximise the volume (from the analysis's Min and Max)
  int16_t Fade;         // fade in and out
  int32_t FadeIn;       // fade-in length in milliseconds
  int32_t FadeOut;      // fade-out length in milliseconds
  int16_t FreqCnv;      // convert the sample rate to NewFreq
  int32_t NewFreq;      // the export's rate in Hz
  int16_t LowPass;      // LOWPASS_: whether the filter runs, and at which rate
  int32_t LowPassFreq;  // cut-off frequency in Hz
};

// ModParams.LowPass.
constexpr int16_t LOWPASS_OFF = 0;
constexpr int16_t LOWPASS_BEFORE = 1;  // at the import's rate, before a rate conversion (or without one)
constexpr int16_t LOWPASS_AFTER = 2;   // at NewFreq, after the rate conversion (a rate raised)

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

// What an export type's header can describe. MaxRate(out): the largest rate
// of the export out. MaxData(in, out): the largest count of sample bytes of
// the export out from the import in.
using MaxRateFn = int32_t (*)(const SampleSpec& out);
using MaxDataFn = int64_t (*)(const SampleSpec& in, const SampleSpec& out);

// Everything the program knows of one file type. Each handler defines its
// row as a constant in its own file; formats/README.md tells how to add one.
struct CnvFunc {
  TstHeadFn TstHead = nullptr;
  ToStdFn ToStd = nullptr;
  FromStdFn FromStd = nullptr;
  WrtHeadFn WrtHead = nullptr;
  FinishFn Finish = nullptr;
  const char* Name = "";     // as the lists show it; at most 11 characters
  const char* Ext = "";      // of an export, without the dot; at most 3 characters
  uint32_t PcmMask = 0;      // bit n offers list code n for export
  uint32_t SpecialMask = 0;  // bit n offers list code 32 + n for export
  // Further extensions that name the type, ending in nullptr; nullptr for none.
  const char* const* Aliases = nullptr;
  // The name with its article, for "a WAVE header" in the refusals.
  const char* Header = "";
  // An import reads no further than the DataLen its header states (else to
  // the end of the file).
  bool StopsAtDataLen = false;
  MaxRateFn MaxRate = nullptr;  // nullptr: every rate fits
  MaxDataFn MaxData = nullptr;  // nullptr: no limit
};

// List codes 32..35 of the special encodings and their format codes.
constexpr int16_t LIST_STEREO_MULAW = 32;
constexpr int16_t LIST_MONO_MULAW = 33;
constexpr int16_t LIST_STEREO_DELTA = 34;
constexpr int16_t LIST_MONO_DELTA = 35;
