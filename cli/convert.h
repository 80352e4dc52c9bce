// sampleconv convert: the options of a conversion, one file and batches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace cli {

// The options as given on the command line; numbers are checked as they are
// read, what depends on the import (formats, rates) per file.
struct ConvertOptions {
  std::vector<std::string> files;  // IN... OUT
  std::string type, format;
  std::string bits, channels, encoding;
  bool big = false, little = false;
  ImportOptions import;
  bool norm = false;
  std::string fade;     // IN:OUT
  std::string rate;     // "" keeps the import's rate
  std::string lowpass;  // "" derived, or none without -r
  bool noLowpass = false;
  std::string quality;  // "" the interpolation; high or very-high
  bool dither = false;
  bool yes = false, sync = false, verbose = false;
  int jobs = 0;  // 0: the number of cores
  bool keepGoing = false;
  std::string shard;  // K/N
  // A batch's worker is told the name of an export's own file as soon as it
  // has one (where the file system makes no nameless files), so that the
  // batch can remove it should the worker die. nullptr: nobody is told.
  void (*tempNamed)(void* ctx, const std::string& path, int fd) = nullptr;
  void* tempCtx = nullptr;
  // A batch found no file of OUT's name in its folder as it began: OUT is
  // not looked up before the commit (see PrepareOutput).
  bool outSeenAbsent = false;
};

// What one conversion came to.
enum class Outcome { Converted, Skipped, Failed };

// Converts in into out (either may be "-", out may be the null device).
// Returns the exit status; *outcome tells a skipped existing OUT apart.
// barShown: whether the progress bar may be drawn.
int ConvertOne(const ConvertOptions& o, const std::string& in, const std::string& out, bool barShown, Outcome* outcome);

// IN... DIR/: every import into the folder, in parallel processes.
int ConvertBatch(const ConvertOptions& o);

int CmdConvert(const ConvertOptions& o);

}  // namespace cli
