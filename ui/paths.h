// Path rules of the dialog program, free of any window code: POSIX paths with
// "/" as the separator, held as std::string and never cut short.
#pragma once

#include <string>

#include "front/paths.h"

// Everything up to and including the last "/"; a path without any "/" becomes
// the root "/".
std::string DirPart(const std::string& path);

// A command-line name: one without "/" is joined to the current directory cwd
// (as the system reports it: absolute, without a final "/" unless it is "/").
std::string CommandLinePath(const std::string& arg, const std::string& cwd);

// The export path proposed after an import: with a folder in outPath, that
// folder stays and the import's file name is taken over; otherwise a copy of
// inPath.
std::string ProposedExportPath(const std::string& outPath, const std::string& inPath);

// Gives path the extension ext (without the dot): everything after the first
// "." of its file name is replaced, or "." and ext are appended when the name
// has none. Dots that open the name (hidden files) are part of the name.
std::string WithExtension(const std::string& path, const std::string& ext);
