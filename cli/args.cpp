// The command line read by CLI11: every command's options, help, the version
// and the usage errors with their messages.
//
// CLI11 speaks through the standard streams only for help and the version,
// which this file's parse alone prints. <iostream> would set the streams up
// at the start of every run, and with them the C++ run time's locale: an
// eighth of a short conversion's instructions. So the parser gets the
// streams' declarations without that, and the parse sets them up first.
#include <istream>
#include <ostream>
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
// This is the include guard of libstdc++'s <iostream>. With it defined, the include inside CLI11
// expands to nothing, so this block must stay above CLI/CLI.hpp. The two includes before it supply
// the stream types and the __GLIBCXX__ macro tested here; with another standard library, or if
// <iostream> is already in, the block drops out.
#define _GLIBCXX_IOSTREAM 1
namespace std {
// Declarations only; the objects themselves live in the C++ run-time library. CLI11 names them in
// its default arguments and would not compile without them.
extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;
}  // namespace std
#endif
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/args.h"

#ifndef SAMPLE_VERSION
// Has to be a string literal, also when the build defines it, because it is joined to the literals
// beside it in the program description and the version text.
#define SAMPLE_VERSION "unknown"
#endif

namespace {

// Printed below the options of convert's help. The adjacent literals join into one string, so each
// printed line needs its own \n. The limits and exit statuses promised here are plain text that
// nothing checks against the code; change them together.
constexpr const char* kConvertFooter =
    "IN or OUT may be - for standard input or output; OUT may be /dev/null for a dry run.\n"
    "With IN... DIR/ every IN is converted into DIR, named from IN with the export type's\n"
    "extension (-t is needed then).\n"
    "\n"
    "Numbers: whole numbers, read whole; rates take a k for thousands (44.1k, 22.05k).\n"
    "Format codes (-f) are the list codes that 'sampleconv types' and 'sampleconv info' show;\n"
    "an 8-bit code and its twin of the other byte order stand for the same data.\n"
    "\n"
    "The rate converter interpolates linearly between neighbouring frames: it is fast and\n"
    "exact to its method, not a band-limited resampler. -r turns on the low-pass filter\n"
    "with a cut-off of half the lower rate, before the conversion when lowering the rate and\n"
    "after it when raising it, as the dialog program does; the filter is a short FIR, the\n"
    "main lobe of sin(x)/x, which damps above the cut-off rather than removing everything\n"
    "there. Without it (--no-lowpass) tones above half the new rate fold back as aliases.\n"
    "-r at the import's own rate converts and filters nothing.\n"
    "\n"
    "--quality high or very-high (with -r) converts through libsoxr at its HQ or VHQ recipe\n"
    "instead: band-limited, with its own anti-aliasing in place of the derived filter (a\n"
    "--lowpass given still filters, after the conversion), and exactly round(frames x new /\n"
    "old) frames. A 15 kHz tone taken from 44.1 to 22.05 kHz leaves below -109 dBFS of alias\n"
    "(the interpolation: -21 dBFS), the pass band is flat within 0.01 dB to 90% of the lower\n"
    "Nyquist frequency. It takes about 3.5 times as long as the interpolation (still under\n"
    "half of SoX's rate -h and -v) and 3 MiB more memory; it needs libsoxr0.\n"
    "--dither adds triangular dither of +-1 step where the export has 8 bits, and rounds: the\n"
    "error no longer follows the sound, for noise of 0.5 step RMS; the same command gives\n"
    "the same bytes. A 24/32-bit or float import is dithered the same way to 16 bits.\n"
    "\n"
    "Exit status: 0 success, 1 usage error (or an existing OUT without -y), 2 identification\n"
    "or conversion failed (in a batch: any file failed), 128+N ended by signal N (130: Ctrl-C).";

// Adds an option that takes a value and binds it to into, which CLI11 keeps by reference and fills
// during the parse, so into must outlive the parser. The validator reports through its return
// value: an empty string accepts, any other text is the error message. So -r "" ends in the
// ParseError branch of ParseCommandLine.
template <typename T>
CLI::Option* Value(CLI::App* app, const std::string& names, T& into, const std::string& help, const char* type) {
  CLI::Option* opt = app->add_option(names, into, help);
  // Replaces the type name CLI11 would derive from T, so that help shows HZ or IN:OUT instead of a
  // C++ kind of value.
  opt->type_name(type);
  // An empty value is most often an unset shell variable: taken as absent,
  // it would convert silently otherwise than the script meant.
  opt->check(CLI::Validator(
      [](std::string& value) { return value.empty() ? std::string("the value is empty") : std::string(); }, "",
      "not empty"));
  return opt;
}

}  // namespace

namespace cli {

// Takes the words after the program name, by value because they are reversed below. Returns -1
// when the caller should go on with the command in line, otherwise the status to exit with: help
// and the version give 0, a usage error EXIT_USAGE. After any return but -1, where and command are
// not set and other fields may be partly filled.
int ParseCommandLine(std::vector<std::string> args, CommandLine* line) {
  // Static, so the streams are set up once, on the first call, and before app.exit can print
  // through them.
  static const std::ios_base::Init streams;
  // Only the command given needs its options, whose set-up is most of the
  // parser's cost; a first word that is an option (--help, --version) sets
  // up every command's.
  const bool every = args.empty() || args[0][0] == '-';
  // Testing every first keeps args[0] from being read when args is empty. The lambda sees args by
  // reference, so it is valid only until the reversal below. For "convert a.wav b.aif" it is true
  // for convert alone.
  const auto wanted = [&](const char* name) { return every || args[0] == name; };

  CLI::App app{"sampleconv " SAMPLE_VERSION ": converts sound sample files between file types and encodings",
               "sampleconv"};
  app.set_version_flag("--version", "sampleconv " SAMPLE_VERSION);
  // Exactly one command: none at all is a usage error too.
  app.require_subcommand(1);
  // An option the command does not know is an error there, not handed up to the main parser.
  app.fallthrough(false);

  // Each command is registered even when it is not wanted; only its options are skipped. The main
  // help still lists it, and parsed() can be asked of it at the end.
  CLI::App* infoCmd =
      app.add_subcommand("info", "what identification finds in each FILE and what an analysis measures");
  if (wanted("info")) {
    infoCmd->add_flag("--json", line->info.json, "one JSON object per file and line");
    Value(infoCmd, "--raw", line->info.import.raw, "how to read a headerless (Raw) file", "FORMAT:RATE");
    infoCmd->add_flag("--force-raw", line->info.import.forceRaw,
                      "read a file with a header as Raw all the same (with --raw)");
    Value(infoCmd, "--in-rate", line->infoInRate, "the import's true rate, where its header is wrong", "HZ");
    Value(infoCmd, "-c,--channels", line->info.channels,
          "describe a file of more than two channels as read mixed down to N, 1 or 2", "N");
    infoCmd->add_flag("-q,--quiet", line->quiet, "no warnings");
    // A name without dashes makes this positional, and required() asks for at least one. It
    // bypasses Value, so an empty file name is not refused here.
    infoCmd->add_option("FILE", line->info.files, "files to describe; - for standard input")->required();
  }

  CLI::App* convCmd = app.add_subcommand("convert", "converts IN into OUT, or every IN into DIR/");
  if (wanted("convert")) {
    Value(convCmd, "-t,--type", line->conv.type,
          "export type: name, extension (wav, aif, au, ...) or index 0 to 8; default: from OUT's extension", "TYPE");
    Value(convCmd, "-f,--format", line->conv.format,
          "format: list code (0 to 15, 32 to 35) or short name (MonoSign16Int, Ster8, Mono-mu-law)", "FORMAT");
    Value(convCmd, "-b,--bits", line->conv.bits, "8 or 16; the pieces not given come from the import", "BITS");
    Value(convCmd, "-c,--channels", line->conv.channels, "1 or 2; also what an import of more channels is mixed down to",
          "N");
    Value(convCmd, "-e,--encoding", line->conv.encoding, "signed, unsigned, mu-law or deltapack", "ENC");
    // The parser checks each option on its own. -B together with -L passes, and both flags then
    // stand in line->conv.
    convCmd->add_flag("-B,--big-endian", line->conv.big, "16-bit samples in Motorola order");
    convCmd->add_flag("-L,--little-endian", line->conv.little, "16-bit samples in Intel order");
    Value(convCmd, "--raw", line->conv.import.raw, "how to read a headerless (Raw) import, e.g. MonoSign16Int:22050",
          "FORMAT:RATE");
    convCmd->add_flag("--force-raw", line->conv.import.forceRaw,
                      "read an import with a header as Raw all the same (with --raw)");
    Value(convCmd, "--in-rate", line->convInRate, "the import's true rate, where its header is wrong", "HZ");
    convCmd->add_flag("-n,--normalize", line->conv.norm, "maximise the volume");
    Value(convCmd, "--fade", line->conv.fade, "fade in and out over IN and OUT milliseconds, 0 to 9999 each", "IN:OUT");
    Value(convCmd, "-r,--rate", line->conv.rate, "convert to this sample rate (with the low-pass filter, see below)", "HZ");
    Value(convCmd, "--lowpass", line->conv.lowpass,
          "low-pass filter with this cut-off, 100 to 99999 (with -r the cut-off follows from the rates)", "HZ");
    convCmd->add_flag("--no-lowpass", line->conv.noLowpass, "no low-pass filter with -r");
    Value(convCmd, "--quality", line->conv.quality,
          "with -r: high or very-high, a band-limited conversion through libsoxr (see below)", "Q");
    convCmd->add_flag("--dither", line->conv.dither, "TPDF dither where bits are dropped (16 to 8, wide imports to 16)");
    convCmd->add_flag("-y,--yes", line->conv.yes, "replace an existing OUT");
    convCmd->add_flag("--sync", line->conv.sync, "make a new OUT durable too (a replaced one always is)");
    convCmd->add_flag("-q,--quiet", line->quiet, "no progress bar, no warnings, no batch summary unless a file failed");
    convCmd->add_flag("-v,--verbose", line->conv.verbose,
                      "one line per export: what was written, format, rate, frames, time");
    Value(convCmd, "-j,--jobs", line->jobs, "files converted at once in a batch (default: the number of cores)", "N");
    convCmd->add_flag("--keep-going", line->conv.keepGoing, "in a batch, go on after a failed file");
    Value(convCmd, "--shard", line->conv.shard, "in a batch, only every N-th file from the K-th (1 to N) of the sorted list",
          "K/N");
    // One list holds both forms, the target being its last entry. The parser asks for one name
    // only, so a single IN without a target also gets through to the caller.
    convCmd->add_option("FILES", line->conv.files, "IN OUT, or IN... DIR/")->required();
    convCmd->footer(kConvertFooter);
  }

  CLI::App* typesCmd = app.add_subcommand("types", "the file types and the formats each offers for export");
  if (wanted("types")) {
    typesCmd->add_flag("--available", line->available, "only the types that can be written, with their extension");
  }

  std::reverse(args.begin(), args.end());  // CLI11 takes them last first

  try {
    // Help, the version and errors all leave parse as exceptions. The first two derive from
    // ParseError, so their handlers must come before the general one, or --help would be reported
    // as a usage error.
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help of the command that was reached, or the main help if none was, and returns
    // 0.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One exit status for every usage error, whatever the parser calls it.
    std::fprintf(stderr, "sampleconv: %s\n", e.what());
    // get_subcommands gives the commands parsed so far, so the hint fits the place of the error:
    // "convert --bogus" leads to 'sampleconv convert --help', an unknown command to 'sampleconv
    // --help'.
    std::string where = "sampleconv";
    for (CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    std::fprintf(stderr, "Try '%s --help'.\n", where.c_str());
    return EXIT_USAGE;
  }
  line->where = "sampleconv";
  for (CLI::App* sub : app.get_subcommands()) line->where += " " + sub->get_name();
  // Needs no test for types: require_subcommand(1) has made sure that one of the three was parsed.
  // A fourth command would need its own case here, or it would be taken for types.
  line->command = infoCmd->parsed() ? Command::Info : convCmd->parsed() ? Command::Convert : Command::Types;
  // Negative, so that it cannot be confused with the 0 that help and the version return.
  return -1;
}

}  // namespace cli
