// sampleconv's command line read into one record, by the full parser or, for
// the plain form of a conversion, by a quick one that fills the same record.
#pragma once

#include <string>
#include <vector>

#include "cli/convert.h"
#include "cli/info.h"

namespace cli {

enum class Command { Info, Convert, Types };

// What the command line asks for. The numbers that --in-rate and -j give are
// checked after the parse, with the command's usage hint.
struct CommandLine {
  Command command = Command::Types;
  InfoOptions info;
  std::string infoInRate;
  ConvertOptions conv;
  std::string convInRate;
  std::string jobs;
  bool available = false;  // types --available
  bool quiet = false;      // -q of info or convert
  std::string where;       // "sampleconv convert": whose --help a usage error points to
};

// args: the words after the program's name, as main has checked them. Fills
// *line and returns -1 when a command is to run; otherwise the exit status,
// after help, the version or a usage error was printed.
int ParseCommandLine(std::vector<std::string> args, CommandLine* line);

// The common form of a conversion, `convert IN OUT` with options given each
// once as separate words and values the parser would take as they stand:
// fills *line exactly as ParseCommandLine would and returns true. Anything
// else (an option it does not know, a value it cannot vouch for, a repeat,
// help) returns false with *line untouched, for ParseCommandLine.
bool QuickParseConvert(const std::vector<std::string>& args, CommandLine* line);

}  // namespace cli
