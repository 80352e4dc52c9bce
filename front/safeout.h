// Replacing a file by rename: the export goes to a temporary file beside its
// destination, which takes the destination's place in one step only after the
// pass succeeded and the data is on the disk. Both front ends commit an export
// this way; nothing else creates, syncs or renames such a temporary.
#pragma once

#include <string>

// How the temporary beside the target is named.
enum class TempNaming {
  Hidden,    // ".<name>.XXXXXX", unique
  Numbered,  // the first free of "$SNR.001", "$SNR.002", ...
};

struct SafeOutput {
  std::string target;  // the file that is finally replaced (a link resolved)
  std::string temp;    // the temporary file beside it; empty once gone
  bool existed = false;
  bool sameAsInput = false;
};

// Resolves the destination out and creates the temporary file beside it,
// with the mode of the file it will replace (a new file: the usual mode under
// the umask). Returns an empty string on success, else a message.
std::string PrepareOutput(const std::string& in, const std::string& out, SafeOutput* so,
                          TempNaming naming = TempNaming::Hidden);
// Syncs the temporary file and renames it over the target, then syncs the
// folder. Returns an empty string on success, else a message; after a failure
// the target is as it was and the temporary file is still there, for the
// caller to keep or discard.
std::string CommitOutput(SafeOutput* so);
// Removes the temporary file if it is still there.
void DiscardOutput(SafeOutput* so);
