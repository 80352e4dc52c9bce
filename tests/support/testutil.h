// Helpers shared by the test suites: temporary folders, files, the work
// buffer, running the engine and external commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "engine/engine.h"
#include "formats/headfield.h"

namespace testutil {

using Bytes = std::vector<uint8_t>;

// A fresh folder under $TMPDIR, removed with its contents on destruction.
// A shared one has mode 0755 and lies where every user can reach it: under
// $TMPDIR when each folder above lets others through, otherwise under /tmp
// (a checkout or $TMPDIR in a home of mode 0700 must not lock out the other
// user a test runs a program as).
class TempDir {
 public:
  enum Reach { kOwner, kEveryone };
  explicit TempDir(Reach reach = kOwner);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// What a caller that exports under the final name does after a pass:
// CleanUp, and after a failure the removal of the partial export out, if it
// is a regular file (a device such as /dev/full stays).
void CleanUpExport(SampleSpec* spec, const std::string& out, int16_t rc);
// Whether a user who is neither the owner nor in the group may search every
// folder on the way to path, and so reach it.
bool OthersCanReach(const std::string& path);
// A copy of the program (or library) at path in dir, of mode 0755, for a
// test that runs it as another user, who may not reach the build tree.
std::string CopyForEveryone(const TempDir& dir, const std::string& path);

// The longest any test waits for something that must happen: far beyond
// what the slowest machine under load needs, so that it only turns a hang
// into a failure and never decides a verdict.
constexpr int kPatienceMs = 300000;

// Waits until path exists (its folder must exist): true once it does, false
// when stopFd (a pidfd, a pipe) becomes readable first or after kPatienceMs.
bool WaitForFile(const std::string& path, int stopFd = -1);
// A descriptor that becomes readable when the child ends (-1 if the kernel
// has none); the caller closes it.
int PidFd(int pid);

// sampleconv (the build that takes the fault shim) run with args, held by the
// shim in its first write to a regular file, the export's first block, until
// the pause file (which the shim makes there, holding the pid of the process
// that waits) is removed. Its standard error goes to errFile unless that is
// ""; env adds variables ("FAULT_NO_TMPFILE=1").
struct HeldConverter {
  int pid = -1;       // -1: it could not start
  bool held = false;  // it reached the first write and waits there
};
HeldConverter StartHeldAtFirstWrite(const std::vector<std::string>& args, const std::string& pause,
                                    const std::string& errFile = "", const std::vector<std::string>& env = {});

// Little- and big-endian builders for headers.
void AppendLE16(Bytes& b, uint16_t v);
void AppendLE32(Bytes& b, uint32_t v);
void AppendBE16(Bytes& b, uint16_t v);
void AppendBE32(Bytes& b, uint32_t v);
void AppendStr(Bytes& b, const char* s);  // without the terminator

// Header builders by field: each writes one named field of a type's header
// (formats/*.h) into b, growing b with zero bytes to the field's end first.
void Set8(Bytes& b, HeadField f, uint8_t v);
void SetBE16(Bytes& b, HeadField f, uint16_t v);
void SetBE32(Bytes& b, HeadField f, uint32_t v);
void SetLE16(Bytes& b, HeadField f, uint16_t v);
void SetLE32(Bytes& b, HeadField f, uint32_t v);
// The characters of s, without the terminator, at the start of the field.
void SetText(Bytes& b, HeadField f, const char* s);
// The field's first byte, b grown to hold the field, for writers of their own
// (the AIFF extended rate).
uint8_t* Grow(Bytes& b, HeadField f);
// A field of a header image that a writer produced.
uint16_t FieldBE16(const Bytes& b, HeadField f);
uint32_t FieldBE32(const Bytes& b, HeadField f);
uint32_t FieldLE32(const Bytes& b, HeadField f);

// A PCM WAVE file image: samples interleaved, 8-bit ones given as their file bytes.
Bytes MakeWav(int channels, int bits, uint32_t rate, const Bytes& data);
Bytes Pcm16LE(const std::vector<int16_t>& samples);
// Appends a chunk: its id, its body size (little-endian as in RIFF, big-endian
// as in AIFF) and the body.
void AppendChunkLE(Bytes& b, const char* id, const Bytes& body);
void AppendChunkBE(Bytes& b, const char* id, const Bytes& body);

// The work buffer as the front ends allocate it: BUF_SIZE bytes with
// BUF_HEADROOM bytes of head room in front of Buf.
class WorkBuffer {
 public:
  WorkBuffer();
  int16_t* buf() { return reinterpret_cast<int16_t*>(storage_.data() + BUF_HEADROOM); }
  // Sets Buf, BufSize, ReadSize and OutBlock after identification.
  void Attach(SampleSpec* spec, int32_t bufSize = BUF_SIZE);

 private:
  std::vector<uint8_t> storage_;
};

// Identifies in, exports it as (typ, fmt) at the import's rate (or the given
// rate) through the whole engine, and returns Convert's result (after CleanUp).
int16_t ConvertFile(const std::string& in, const std::string& out, int16_t typ, uint16_t fmt,
                    const ModParams* modpar = nullptr, int32_t freq = 0);

// Runs a shell command; returns its exit status (-1 if it could not run).
int Run(const std::string& command);
// Runs a shell command and returns what it printed on stdout.
std::string Capture(const std::string& command);
// True when the program is on PATH.
bool HaveTool(const std::string& name);
// Quotes a string for the shell.
std::string Quote(const std::string& s);

}  // namespace testutil

namespace testutil {
// Applies the raw format definition to an import that identified as Raw: the
// format code (0x24/0x26 for µ-law), its ExpFac and the rate.
void SetRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq);
// Identifies in, describes it as raw data (fmt, freq), and exports it as
// (typ, outFmt) at the same rate; returns Convert's result (after CleanUp),
// -1 when in is not identified as Raw.
int16_t ConvertRawFile(const std::string& in, uint16_t fmt, int32_t freq, const std::string& out, int16_t typ,
                       uint16_t outFmt);
}  // namespace testutil

namespace testutil {
// A little-endian 32-bit field of a byte image.
inline uint32_t GetLE32Of(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace testutil

namespace testutil {

// Identifies path and returns the standard stream of one whole pass over its
// sample data through its row's ToStd (empty when it is not identified); the
// description goes to *specOut.
std::vector<int16_t> DecodeStd(const std::string& path, SampleSpec* specOut = nullptr);

// Exports standard-stream samples (stereo, interleaved) at rate as (typ, fmt)
// through the engine, by way of a 16-bit stereo WAVE file written beside out.
// Returns Convert's result (after CleanUp); the export description after the
// pass goes to *outspecOut.
int16_t ExportStd(const std::vector<int16_t>& stereo, int32_t rate, const std::string& out, int16_t typ, uint16_t fmt,
                  SampleSpec* outspecOut = nullptr);

}  // namespace testutil

namespace testutil {
// A peer's decode into 16-bit signed little-endian samples in the file's own
// channel count; empty when the tool is missing or failed. inOpts go before
// the input file (for headerless input).
std::vector<int16_t> SoxDecode(const std::string& path, const std::string& inOpts = "");
std::vector<int16_t> SndfileDecode(const std::string& path);
// Samples of a 16-bit little-endian byte image.
std::vector<int16_t> Samples16LE(const Bytes& bytes);
}  // namespace testutil

namespace testutil {
// Writes file to path and asks a type's TstHead about it, with the record
// dirtied first (Frames 7), so a probe that does not clear it shows, and no
// refusal recorded. Returns the probe's answer; the record goes to *spec,
// the reason of a refusal to RefusalReason().
int16_t ProbeHead(TstHeadFn probe, const std::string& path, const Bytes& file, SampleSpec* spec);

// Checks every field of a description that identification filled against
// the one expected (fields not named in want are expected to be 0), so a
// field a probe forgot to set or to clear shows as well as a wrong one.
void ExpectSpec(const SampleSpec& got, const SampleSpec& want);
}  // namespace testutil
