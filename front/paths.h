// The pieces of a POSIX path, "/" the separator, for both front ends.
#pragma once

#include <string>

// Index of the first character of the file name: just after the last "/",
// 0 for a path without any.
std::string::size_type NameStart(const std::string& path);
// The part after the last "/" (all of the path if it has none).
std::string NamePart(const std::string& path);
// The folder that holds the file named: the path before the last "/", "."
// for a path without any, "/" for a file in the root.
std::string FolderOf(const std::string& path);
