// The one route by which both front ends read an import and write an export.
//
// An import is opened only if it is a regular file: a pipe, FIFO or device
// cannot be read twice (identification, then the pass) and may never end.
//
// An export is written to a file created once, without a name where the file
// system allows (O_TMPFILE), beside its target; the pass writes through that
// descriptor and nothing opens the file by name again. The commit gives it the
// target's name only after the pass succeeded: without leave to replace, by a
// link that never replaces; with it, by a rename over the old file. Replacing
// an existing file is durable (file synced, renamed, folder synced), because
// the old data is gone otherwise; a new file is synced only when asked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// How a named temporary beside the target is called, where one is needed (a
// file system without O_TMPFILE, or the moment before a replacing rename).
enum class TempNaming {
  Hidden,    // ".sample-XXXXXX", unique
  Numbered,  // the first free of "$SNR.001", "$SNR.002", ...
};

// Opens path for reading as the engine's import stream (an ImportOpener).
// Refuses what is not a regular file without waiting for a writer; after
// nullptr, ImportFailure() says why.
FILE* OpenImport(const char* path);

// Why the last import could not be opened or read, or the export not written,
// in the system's words ("Permission denied", "is a FIFO, not a regular
// file"); "" when nothing is known. rc is the engine's result code.
std::string FailureReason(int16_t rc);

struct SafeOutput {
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();  // discards what was not committed

  std::string target;   // the name the export finally gets (a link resolved)
  bool existed = false;      // target existed when the output was prepared
  bool sameAsInput = false;  // target is the import, by any name
  int otherNames = 0;        // further hard links of an existing target, which keep the old data
  bool replace = false;      // leave to replace a target that exists at the commit
  bool durable = false;      // sync even a new file
  TempNaming naming = TempNaming::Hidden;
  int fd = -1;      // the export's descriptor, from preparation to commit
  int dirFd = -1;   // the target's folder
  std::string temp; // a named temporary's path (no O_TMPFILE); else empty
  std::string kept; // after a failed replacing rename: the complete export's path
  bool committed = false;
};

// The rule for an export's name, the first thing PrepareOutput checks (so
// sampleconv refuses before any pass), which the dialog program applies
// before its analysis and overwrite question too: it must name nothing yet or
// a regular file (a link: the file the link names). "" if so, else why not
// ("is a FIFO, not a regular file", "is a directory", the system's reason).
std::string ExportTargetRefusal(const std::string& out);

// Resolves out, checks that the export can take its place and creates the
// export's file beside it, with the owner, group and mode of the file it will
// replace where the process may set them (never a set-id bit for another
// owner); a new file gets the usual mode under the umask. replace: leave to
// replace an existing target. Returns "" on success, else the reason.
std::string PrepareOutput(const std::string& in, const std::string& out, bool replace, bool durable,
                          SafeOutput* so, TempNaming naming = TempNaming::Hidden);

// The engine's ExportOpener for the prepared output whose target is path: a
// stdio stream over a duplicate of its descriptor. DupExport gives the
// duplicate descriptor itself, for a stream of the caller's own.
FILE* OpenExport(const char* path);
int DupExport(const char* path);

// What a commit came to.
enum class Commit {
  Done,
  Exists,  // a target appeared and there was no leave to replace it
  Failed,  // reason given; target as it was (see SafeOutput::kept)
};
// Gives the export its target's name. After Exists the output is still
// prepared: the caller may grant replace and commit again, or discard it.
Commit CommitOutput(SafeOutput* so, std::string* reason);
// Drops the export if it was not committed; nothing is left behind.
void DiscardOutput(SafeOutput* so);
