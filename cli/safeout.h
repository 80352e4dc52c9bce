// Writing an export through a temporary file beside its destination, renamed
// over it only after the pass succeeded.
#pragma once

#include <string>

namespace cli {

struct SafeOutput {
  std::string target;  // the file that is finally replaced (symlinks resolved)
  std::string temp;    // the temporary file beside it
  bool existed = false;
  bool sameAsInput = false;
};

// Resolves the destination and creates the temporary file. Returns an empty
// string on success, else a message.
std::string PrepareOutput(const std::string& in, const std::string& out, SafeOutput* so);
// Makes the temporary file durable and renames it over the target. Returns an
// empty string on success, else a message (the temporary file is removed).
std::string CommitOutput(SafeOutput* so);
// Removes the temporary file if it is still there.
void DiscardOutput(SafeOutput* so);

}  // namespace cli
