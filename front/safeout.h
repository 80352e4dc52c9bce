// The one route by which both front ends read an import and write an export.
//
// Imports: OpenImport is the engine's ImportOpener (GetInfo, Scan, Convert),
// with an ImportRoute as its context. It opens only regular files: a pipe,
// FIFO or device cannot be read twice (identification, then the pass) and may
// never end. A read error, a failed seek, or an end of the file before the
// length it had when the pass began fails the pass with code 3;
// FailureReason gives the reason.
//
// Exports:
//   ImportRoute route;
//   HoldImport(&route, in);                   // every pass reads one file
//   SafeOutput so;
//   std::string why = PrepareOutput(in, out, replace, durable, &so);  // before any pass
//   ... Scan(in, ..., {OpenImport, &route}); Convert(in, ..., so.target.c_str(), ...,
//       {OpenExport, &so} (or a stream of one's own over
//       DupExport(&so, so.target.c_str())), {OpenImport, &route}); CleanUp(spec, rc) ...
//   Commit c = CommitOutput(&so, &why);       // only after the pass succeeded
//   or DiscardOutput(&so) (the destructor does it too): nothing is left.
//
// The export is written to a file created once beside its target, without a
// name where the file system allows (O_TMPFILE; else an exclusive name that
// follows no link), and only through its descriptor: nothing opens it by name
// again, and a killed process leaves nothing behind. The commit gives it the
// target's name:
//   - a new target: by a link, which never replaces; an OUT that appeared
//     meanwhile gives Commit::Exists unless replace was granted;
//   - an existing target: by a rename over it, the new file taking over the
//     owner, group and mode where the process may set them (never a set-id
//     bit for another owner) and its extended attributes (ACLs, security
//     label; not a file capability): one that cannot be copied refuses the
//     replacement before the pass;
//   - an existing target that has other names (hard links), or whose sticky
//     folder does not let this user take its name: copied into the target's
//     own file in place after the complete export was written and named
//     beside it. That replacement is not atomic; the complete copy is kept
//     (SafeOutput::kept) if it fails halfway.
// What cannot work is refused by PrepareOutput, before the pass: a target
// that is not a regular file, a folder that takes no new file, a target that
// can neither be renamed over nor written in place.
//
// Durability: replacing an existing file (the import above all) is durable:
// file synced, renamed or copied, folder synced, since the old data is gone
// otherwise. A sync that fails before the export has its name fails the
// commit; one after it is reported (Commit::DoneWithError). A new file is not synced unless durable is asked for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// How a named temporary beside the target is called, where one is needed (a
// file system without O_TMPFILE, or the moment before a replacing rename).
enum class TempNaming {
  Hidden,    // ".sample-XXXXXX", unique
  Numbered,  // the first free of "$SNR.001", "$SNR.002", ...
};

// The route of one command's imports: why the last open on it refused its
// file ("" after one that succeeded), and the import it holds for the passes
// of one export (HoldImport). Routes share nothing; one route may be used
// from the thread that holds and a pass's thread at once.
struct ImportRoute {
  ImportRoute() = default;
  ImportRoute(const ImportRoute&) = delete;
  ImportRoute& operator=(const ImportRoute&) = delete;
  ~ImportRoute();  // releases the held import

  std::string refusal;

  // The held import: its name, and its descriptor once the first open on
  // the route opened it (or refused it: that refusal and its errno).
  struct Held {
    std::string path;
    bool holding = false;
    bool opened = false;
    int fd = -1;
    int64_t length = -1;  // its length at that open, which every pass must find
    std::string refusal;
    int err = 0;
  };
  mutable std::mutex lock;  // guards held and refusal
  Held held;
};

// Opens path for reading as the engine's import stream (an ImportOpener;
// route: the ImportRoute* that keeps the reason of a refusal and may hold
// the import, or nullptr). Refuses what is not a regular file without
// waiting for a writer; after nullptr, FailureReason(RC_NO_IMPORT, route)
// says why.
FILE* OpenImport(void* route, const char* path);

// One export reads one file, whatever happens to its name meanwhile: after
// HoldImport(route, path), the first OpenImport(route, path) opens the file
// (or refuses it, which stays the answer), and every later one on that route
// reads that same open file from its first byte, never opening the name
// again, until ReleaseImport(route) (the route's destructor does it too).
// Each pass must find the length the file had at that first open. Other
// names, and opens without the route, are opened by name each time. One held
// import per route; HoldImport releases the one before.
void HoldImport(ImportRoute* route, const std::string& path);
void ReleaseImport(ImportRoute* route);

// Why the last import on route could not be opened or read, or the export
// not written, in the system's words ("Permission denied", "is a FIFO, not a
// regular file"); "" when nothing is known. rc is the engine's result code.
std::string FailureReason(int16_t rc, const ImportRoute& route);

struct SafeOutput {
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();  // discards what was not committed

  std::string target;        // the name the export finally gets (a link resolved)
  bool existed = false;      // target existed when the output was prepared
  bool sameAsInput = false;  // target is the import, by any name
  int otherNames = 0;        // further hard links of an existing target, which keep the old data
  bool replace = false;      // leave to replace a target that exists at the commit
  bool durable = false;      // sync even a new file
  TempNaming naming = TempNaming::Hidden;
  int fd = -1;                 // the export's descriptor, from preparation to commit
  int dirFd = -1;              // the target's folder
  std::string temp;            // a named temporary's path (no O_TMPFILE); else empty
  std::string kept;            // after a failed commit: the complete export's path
  bool inPlace = false;        // the replacement is copied into the target's own file
  bool targetDamaged = false;  // after a failed copy in place: the target holds part of it
  dev_t dev = 0;               // the existing target's file, where it is replaced
  ino_t ino = 0;
  bool committed = false;
};

// The rule for an export's name, the first thing PrepareOutput checks (so
// sampleconv refuses before any pass), which the dialog program applies
// before its analysis and overwrite question too: it must name nothing yet or
// a regular file (a link: the file the link names). "" if so, else why not
// ("is a FIFO, not a regular file", "is a directory", the system's reason).
std::string ExportTargetRefusal(const std::string& out);

// Resolves out (a symlink: the file it names, where the kernel follows the
// link for this process; else refused as it refuses), checks that the export can
// take its place and creates the export's file beside it; a new file gets the
// usual mode under the umask. replace: leave to replace an existing target
// (without it an existing target is still prepared; the caller asks or
// refuses, and the commit will not replace). durable: sync a new file too.
// Returns "" on success, else the reason. naming: the name a temporary gets
// where it needs one. seenAbsent: the caller found no out a moment ago (in a
// listing of its folder), so it is not looked up again: the commit's link,
// which never replaces, finds whatever came since, and that is what a file
// that appears during the pass is (Exists, or with replace renamed over and
// synced).
std::string PrepareOutput(const std::string& in, const std::string& out, bool replace, bool durable, SafeOutput* so,
                          TempNaming naming = TempNaming::Hidden, bool seenAbsent = false);

// The engine's ExportOpener for the prepared output so (a SafeOutput*), whose
// target is path: a stdio stream over a duplicate of its descriptor.
// DupExport gives the duplicate descriptor itself, for a stream of the
// caller's own. Either fails with EBADF for an output not prepared or
// another path.
FILE* OpenExport(void* so, const char* path);
int DupExport(const SafeOutput* so, const char* path);

// What a commit came to.
enum class Commit {
  Done,
  Exists,  // a target appeared and there was no leave to replace it
  Failed,  // reason given; target as it was (see SafeOutput::kept)
  // The export has its target's name, but what had to follow failed (the
  // folder's sync, the removal of the complete copy beside a target written
  // in place): reason given, which says that the export is in place.
  DoneWithError,
};
// Gives the export its target's name. After Exists the output is still
// prepared: the caller may grant replace and commit again, or discard it.
// After Failed the output is discarded, except a complete export that could
// not take its place, which stays as kept (and targetDamaged says whether a
// copy in place had begun).
Commit CommitOutput(SafeOutput* so, std::string* reason);
// Drops the export if it was not committed; nothing is left behind.
void DiscardOutput(SafeOutput* so);
