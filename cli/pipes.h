// Standard input as an import and standard output as an export. Neither can
// be read or written twice: the input is spooled to a nameless temporary file
// first (identification reads the header, the passes read the data again),
// and the export is written completely to one before it is streamed out, so
// that the headers that are finished last are right.
#pragma once

#include <string>

namespace cli {

// The folder for spooled data: $TMPDIR, else /tmp.
std::string SpoolDir();

// Copies standard input into a temporary file that has no name (where the
// file system cannot make nameless ones, a name removed as soon as the file
// is created) and returns a path by which it can be opened, or "" with *why
// set. A file-size limit fails it with the reason, as it fails an export.
std::string SpoolStdin(std::string* why);

// Copies the whole file behind fd, from its first byte, to standard output.
// Returns "" or the reason it failed ("Broken pipe").
std::string StreamOut(int fd);

// The names on the command line that stand for these.
inline bool IsStdio(const std::string& name) { return name == "-"; }
// OUT names that mean standard output as "-" does; as a file they would be
// the descriptor's link, which the safe route does not follow.
inline bool IsStdoutName(const std::string& name) {
  return IsStdio(name) || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1";
}
// Whether path is the null device (a dry run).
bool IsNullDevice(const std::string& path);

}  // namespace cli
