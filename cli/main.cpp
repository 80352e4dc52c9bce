// sampleconv: the command-line converter over the engine.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/convert.h"
#include "cli/info.h"
#include "cli/numbers.h"
#include "engine/engine.h"

using cli::CommandLine;

// Checks the raw words first, then fills one CommandLine through the quick reader or, where that
// declines, the full parser, and returns the chosen command's result as the exit status. Rates and
// the job count stay text until the command is known; a UsageError from reading them ends in the
// handler below.
int main(int argc, char** argv) {
  // "sampleconv help" is "sampleconv --help"; an unknown command is named.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "help") args[0] = "--help";
  // An empty first word has '\0' as its first character, so it is reported here as unknown command
  // ''.
  if (!args.empty() && args[0][0] != '-' && args[0] != "info" && args[0] != "convert" && args[0] != "types") {
    std::fprintf(stderr, "sampleconv: unknown command '%s' (info, convert, types)\nTry 'sampleconv --help'.\n",
                 args[0].c_str());
    return cli::EXIT_USAGE;
  }
  // "--rate=" is an empty value too, which the parser would take from the
  // next word instead.
  for (const std::string& a : args) {
    if (a == "--") break;
    // The first '=' must also be the last character: "--rate=" is refused, "--fade=a=" passes.
    if (a.size() > 3 && a.compare(0, 2, "--") == 0 && a.back() == '=' && a.find('=') == a.size() - 1) {
      const std::string where = args[0][0] == '-' ? "sampleconv" : "sampleconv " + args[0];
      std::fprintf(stderr, "sampleconv: %s: the value is empty\nTry '%s --help'.\n", a.substr(0, a.size() - 1).c_str(),
                   where.c_str());
      return cli::EXIT_USAGE;
    }
  }
  // Declared outside the try because the UsageError handler reads line.where.
  CommandLine line;
  try {
    // A declined quick read leaves args and line untouched for the full parser, whose negative
    // result means carry on.
    if (!cli::QuickParseConvert(args, &line))
      if (const int rc = cli::ParseCommandLine(std::move(args), &line); rc >= 0) return rc;
    cli::Quiet = line.quiet;
    switch (line.command) {
      case cli::Command::Info:
        if (!line.infoInRate.empty()) line.info.import.inRate = cli::ParseRate(line.infoInRate, "--in-rate");
        return cli::CmdInfo(line.info);
      case cli::Command::Convert:
        if (!line.convInRate.empty()) line.conv.import.inRate = cli::ParseRate(line.convInRate, "--in-rate");
        // "-j 0" is refused; only leaving -j out keeps 0, the number of cores.
        if (!line.jobs.empty()) line.conv.jobs = static_cast<int>(cli::ParseWhole(line.jobs, "-j", 1, 1024));
        return cli::CmdConvert(line.conv);
      case cli::Command::Types:
        break;
    }
    return cli::CmdTypes(line.available);
  } catch (const std::bad_alloc&) {
    // What the conversion prepared was dropped on the way out.
    std::fprintf(stderr, "sampleconv: %s\n", cli::Message(RC_NO_MEMORY));
    return cli::EXIT_FAILED;
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "sampleconv: %s\n", e.message.c_str());
    std::fprintf(stderr, "Try '%s --help'.\n", line.where.c_str());
    return cli::EXIT_USAGE;
  }
}
