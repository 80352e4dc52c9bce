// sampleconv: the command-line converter over the engine.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/engine.h"

namespace {
void Usage(FILE* out) {
  std::fputs(
      "usage: sampleconv info [--json] [--raw FORMAT:RATE] FILE...\n"
      "       sampleconv convert [options] IN OUT\n"
      "       sampleconv types\n"
      "\n"
      "convert options:\n"
      "  -t, --type TYPE       export type: name or index (default: from OUT's extension)\n"
      "  -f, --format FORMAT   list code or short name (MonoSign16Int, Ster8, Mono-mu-law, ...)\n"
      "  -b 8|16  -c 1|2  -e signed|unsigned|mu-law|deltapack  -B|-L\n"
      "                        format pieces; pieces not given come from the import\n"
      "      --raw FORMAT:RATE how to read a headerless (Raw) import\n"
      "  -n, --normalize       maximise the volume\n"
      "      --fade IN:OUT     fade in and out over IN and OUT milliseconds (0 to 9999)\n"
      "  -r, --rate HZ         convert to this sample rate\n"
      "      --lowpass HZ      low-pass filter with this cut-off (100 to 99999; with -r\n"
      "                        the cut-off is half the lower rate)\n"
      "  -y, --yes             replace an existing OUT\n"
      "      --sync            make a new OUT durable too (a replaced one always is)\n"
      "  -q, --quiet           no progress bar\n",
      out);
}
}  // namespace

int main(int argc, char** argv) {
  AvailFmts();
  if (argc < 2) {
    Usage(stderr);
    return cli::EXIT_USAGE;
  }
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "info") return cli::CmdInfo(args);
    if (command == "convert") return cli::CmdConvert(args);
    if (command == "types") return cli::CmdTypes(args);
    if (command == "-h" || command == "--help" || command == "help") {
      Usage(stdout);
      return cli::EXIT_OK;
    }
    throw cli::UsageError{"unknown command '" + command + "'"};
  } catch (const std::bad_alloc&) {
    // What the conversion prepared was dropped on the way out.
    std::fprintf(stderr, "sampleconv: %s\n", cli::Message(RC_NO_MEMORY));
    return cli::EXIT_FAILED;
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "sampleconv: %s\n", e.message.c_str());
    std::fprintf(stderr, "Try 'sampleconv --help'.\n");
    return cli::EXIT_USAGE;
  }
}
