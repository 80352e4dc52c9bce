// The quick reading of a plain conversion against the full parser: the same
// record wherever it takes a command line, and the full parser's wherever it
// does not.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"

namespace cli_args_test {

namespace {

using Args = std::vector<std::string>;

// Every field of the record, so that one that either parser fills otherwise
// shows.
std::string Describe(const cli::CommandLine& l) {
  // The result is one string, so a mismatch between two records shows up as a readable difference
  // in a single EXPECT_EQ. A field left out here could differ between the parsers unnoticed, so a
  // new field of the record needs a place in this text.
  std::ostringstream s;
  // Brackets around the list and around each word keep the boundaries visible: one file named "a
  // b" gives [<a b>], two files give [<a><b>], and an empty name still shows as <>.
  const auto list = [&](const std::vector<std::string>& v) {
    s << '[';
    for (const std::string& w : v) s << '<' << w << '>';
    s << "] ";
  };
  const cli::ConvertOptions& c = l.conv;
  s << "command " << static_cast<int>(l.command) << " where <" << l.where << "> quiet " << l.quiet << " available "
    << l.available << "\ninfo ";
  list(l.info.files);
  s << l.info.json << " raw <" << l.info.import.raw << "> " << l.info.import.forceRaw << ' ' << l.info.import.inRate
    << " c <" << l.info.channels << "> in-rate <" << l.infoInRate << ">\nconvert ";
  list(c.files);
  // The two hook pointers are reduced to whether they are set, since an address would say nothing
  // useful in a failure message.
  s << "t <" << c.type << "> f <" << c.format << "> b <" << c.bits << "> c <" << c.channels << "> e <" << c.encoding
    << "> B " << c.big << " L " << c.little << " raw <" << c.import.raw << "> " << c.import.forceRaw << ' '
    << c.import.inRate << " in-rate <" << l.convInRate << "> n " << c.norm << " fade <" << c.fade << "> r <" << c.rate
    << "> lowpass <" << c.lowpass << "> " << c.noLowpass << " quality <" << c.quality << "> dither " << c.dither
    << " y " << c.yes << " sync " << c.sync << " v " << c.verbose << " jobs " << c.jobs << " <" << l.jobs
    << "> keep " << c.keepGoing << " shard <" << c.shard << "> hook " << (c.tempNamed != nullptr)
    << (c.tempCtx != nullptr);
  return s.str();
}

// Labels a row in the failure trace. The angle brackets make an empty argument visible, which a
// plain join with spaces would hide.
std::string Joined(const Args& args) {
  std::string s;
  for (const std::string& a : args) s += "<" + a + ">";
  return s;
}

}  // namespace

TEST(CliArgs, TheQuickReadingFillsWhatTheParserFills) {
  const Args taken[] = {
      {"convert", "in.wav", "out.aif"},
      {"convert", "in.wav", "out.aif", "-b", "8", "-c", "1", "-e", "signed"},
      // Every option of convert, short and long.
      {"convert", "-t", "aiff", "-f", "MonoSign8", "-b", "16", "-c", "2", "-e", "mu-law", "-r", "22050", "-j", "4",
       "in.wav", "out"},
      {"convert", "--type", "wav", "--format", "3", "--bits", "8", "--channels", "1", "--encoding", "unsigned",
       "--raw", "MonoSign16Int:22050", "--in-rate", "8000", "--fade", "10:20", "--rate", "44.1k", "--lowpass", "5000",
       "--quality", "high", "--jobs", "2", "--shard", "1/3", "a.raw", "b.wav"},
      {"convert", "-B", "-L", "-n", "-y", "-q", "-v", "in.wav", "out.wav"},
      {"convert", "in.wav", "out.wav", "--big-endian", "--little-endian", "--force-raw", "--normalize", "--no-lowpass",
       "--dither", "--yes", "--sync", "--quiet", "--verbose", "--keep-going"},
      // Options among the files, several imports, standard input and output.
      {"convert", "-y", "a.wav", "-t", "aiff", "b.wav", "-q", "c.wav", "dir/"},
      {"convert", "-", "-", "-t", "wav"},
      // Values the parser takes as they stand, however odd: the conversion
      // checks them.
      {"convert", "in", "out", "-b", "0", "-c", "99", "-e", "x", "-t", "help", "-j", "0", "--shard", "9/2"},
      {"convert", "in", "out", "--fade", "a=b", "-r", "1e9", "--raw", ":", "--quality", "HIGH"},
      {"convert", "my file.wav", "d\xc3\xa9j\xc3\xa0 vu.aif", "-f", "Mono-\xc2\xb5-law"},
      {"convert", "=", "out="},
  };
  // Both records are declared inside the loop, so no option of one row can leak into the next and
  // make the two readings agree by accident.
  for (const Args& args : taken) {
    SCOPED_TRACE(Joined(args));
    cli::CommandLine quick, full;
    // Both calls must succeed before the records are worth comparing, hence ASSERT, which ends the
    // test at the first row that either parser declines.
    ASSERT_TRUE(cli::QuickParseConvert(args, &quick));
    ASSERT_EQ(cli::ParseCommandLine(args, &full), -1);
    EXPECT_EQ(Describe(quick), Describe(full));
  }
}

// Being declined does not mean the command line is wrong. A repeated -b is refused by the full
// parser with 1, yet a repeated -y runs, and so do -b8 and --bits=8. The quick reading has to
// return false for them all.
TEST(CliArgs, WhatTheQuickReadingCannotVouchForIsLeftToTheParser) {
  // status: what the parser makes of it, -1 a command to run.
  const struct {
    Args args;
    // A status of 0 or more means the program is done after parsing, as with 0 for --help or 1 for
    // a bad option.
    int status;
  } left[] = {
      {{"convert"}, 1},
      {{"convert", "in", "out", "-b"}, 1},
      {{"convert", "in", "out", "-b", ""}, 1},
      {{"convert", "in", "out", "-b", "8", "-b", "16"}, 1},
      {{"convert", "in", "out", "-y", "-y"}, -1},
      {{"convert", "in", "out", "--yes", "-y"}, -1},
      {{"convert", "--", "-in.wav", "out"}, -1},
      {{"convert", "-in.wav", "out"}, 1},
      {{"convert", "in", "out", "-5"}, -1},
      {{"convert", "in", "out", "-r", "-5"}, -1},
      {{"convert", "in", "out", "-t", "-"}, -1},
      {{"convert", "in", "out", "-b8"}, -1},
      {{"convert", "in", "out", "--bits=8"}, -1},
      {{"convert", "in", "out", "-qy"}, -1},
      {{"convert", "in", "out", "--bogus"}, 1},
      {{"convert", "in", "out", "--typ", "wav"}, 1},
      {{"convert", "in", "out", "-T", "wav"}, 1},
      {{"convert", "in", "", "out"}, -1},
      {{"convert", "info", "out"}, -1},
      {{"convert", "in", "out", "-t", "types"}, -1},
      {{"convert", "in", "out", "--help"}, 0},
      {{"convert", "-h"}, 0},
      {{"convert", "in", "out", "--version"}, 1},
      {{"info", "x"}, -1},
      {{"types"}, -1},
      {{"--version"}, 0},
      {{}, 1},
  };
  for (const auto& row : left) {
    SCOPED_TRACE(Joined(row.args));
    cli::CommandLine quick, full;
    // A marker value shows that a declined reading leaves this field alone. Such a reading may be
    // followed by the full parser, so half-filled results would be misleading.
    quick.where = "untouched";
    EXPECT_FALSE(cli::QuickParseConvert(row.args, &quick));
    EXPECT_EQ(quick.where, "untouched");
    // Help and error texts would otherwise land in the test log. Both streams are caught and
    // joined below, so a row does not depend on which one carries the text.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli::ParseCommandLine(row.args, &full), row.status);
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Something must be printed exactly when the parser ends the run: a command to run stays
    // silent, and a refusal or a help request has to say something.
    EXPECT_EQ(said.empty(), row.status < 0) << said;
  }
}

}  // namespace cli_args_test
