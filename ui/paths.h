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
// File names are case-sensitive here: ext is written as the import's own
// extension (the part after the last "." of importPath's name) spells it when
// the two match without regard to case, else in lower case, so that an export
// onto its own import proposes the import's very name.
std::string WithExtension(const std::string& path, const std::string& ext, const std::string& importPath);
