// sampleconv's command line as SoX and FFmpeg users write it: one table of
// command lines with their exit status and the key words of their message,
// the warnings of surprises, standard input and output, dry runs, batches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/testutil.h"

namespace cli_options_test {

using namespace testutil;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr together, unless redirected
};

// The redirection added here binds to the last simple command of the text and comes after any
// redirection already in it. A command that sends its own stdout to a file therefore sends its
// stderr there too, unless the caller wraps it in parentheses. The status is that of the whole
// text, and for a pipeline that is its last command.
Result Sh(const std::string& command) {
  std::string out = Capture(command + " 2>&1; echo \"#rc=$?\"");
  size_t mark = out.rfind("#rc=");
  return {std::stoi(out.substr(mark + 4)), out.substr(0, mark)};
}

// The search resumes one character after each hit, so overlapping hits count as well: "aa" occurs
// twice in "aaa". The warning texts counted below do not overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CliOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> s;
    // 4410 frames are a tenth of a second. The largest value is 4409 * 7 = 30863, so the ramp
    // stays within 16 bits, and the right channel mirrors the left.
    for (int i = 0; i < 4410; ++i) s.insert(s.end(), {static_cast<int16_t>(i * 7), static_cast<int16_t>(-i * 7)});
    in_ = dir_.file("in.wav");
    WriteFile(in_, MakeWav(2, 16, 44100, Pcm16LE(s)));
  }
  std::string Conv(const std::string& args) { return std::string(SAMPLECONV_PATH) + " " + args; }
  std::string Q(const std::string& name) { return Quote(dir_.file(name)); }
  // Byte 24 is where a WAVE header keeps its rate, so this is meaningful for WAVE exports only.
  // Table rows that write another type give 0 as their rate to skip the check.
  int32_t RateOf(const std::string& name) { return static_cast<int32_t>(GetLE32Of(ReadFile(dir_.file(name)), 24)); }
  TempDir dir_;
  std::string in_;
};

TEST_F(CliOptions, CommandLinesGiveTheirStatusAndMessage) {
  WriteFile(dir_.file("noise.bin"), Bytes(400, 0x41));
  // A FLAC stream's start, and headerless data that begins with an MPEG
  // audio frame header.
  Bytes flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
  // Only the first bytes look like FLAC; the rest is filler. That is enough, because the rows test
  // how the container is named and refused, not how it is decoded.
  flac.resize(400, 0x11);
  WriteFile(dir_.file("in.flac"), flac);
  Bytes sync = {0xFF, 0xFB, 0x90, 0x00};
  // The bytes after the frame header vary, and the cast keeps the low eight bits. Without --raw
  // the file must be refused; with it, the MPEG-like start must not get in the way.
  for (int i = 0; i < 2000; ++i) sync.push_back(static_cast<uint8_t>(i * 37 + i / 7));
  WriteFile(dir_.file("sync.raw"), sync);
  // The {aiff} row needs this file, so a failure here ends the test at once and is not mistaken
  // for a wrong answer in the table.
  ASSERT_EQ(Sh(Conv("convert -q " + Quote(in_) + " " + Q("in.aif"))).status, 0);
  struct Case {
    const char* args;  // {in} and {out} stand for the import and o.wav
    int status;
    const char* words;  // in the message; "" for none expected
    int32_t rate;       // of o.wav after success, 0 unchecked
  } cases[] = {
      // Numbers: read whole, with SoX's k.
      {"-r 44.1k {in} {out}", 0, "", 44100},
      {"-r 22.05k {in} {out}", 0, "", 22050},
      {"-r 48k {in} {out}", 0, "", 48000},
      {"-r 8000x {in} {out}", 1, "-r: '8000x' is not a number", 0},
      {"-r 1e10 {in} {out}", 1, "-r: '1e10' is not a number", 0},
      {"-r 22050.5 {in} {out}", 1, "not a whole number of Hz", 0},
      {"-r 3000000000 {in} {out}", 1, "out of range", 0},
      {"-r 123456789012345678901234567890 {in} {out}", 1, "out of range", 0},
      {"-r 0.0000000000000000000001k {in} {out}", 1, "-r: '0.0000000000000000000001k'", 0},
      {"-r ' 8000' {in} {out}", 1, "not a number", 0},
      {"--lowpass 3k {in} {out}", 0, "", 44100},
      {"-r 22.05k --quality high {in} {out}", 0, "", 22050},
      {"-r 48k --quality very-high --lowpass 15k {in} {out}", 0, "", 48000},
      {"-r 44100 --quality high {in} {out}", 0, "", 44100},
      {"--dither -b 8 {in} {out}", 0, "", 44100},
      {"--lowpass 3.5 {in} {out}", 1, "--lowpass: '3.5' is not a whole number", 0},
      {"--fade 10:20ms {in} {out}", 1, "--fade OUT: '20ms' is not a whole number", 0},
      {"--raw MonoSign16Int:22.05k {noise} {out}", 0, "", 22050},
      {"--raw MonoSign16Int:22.05 {noise} {out}", 1, "--raw rate: '22.05' is not a whole number of Hz", 0},
      {"-j 0 {in} {out}", 1, "-j: '0' is out of range", 0},
      // Codes: what info shows, -f takes.
      {"-f 4 -t AVR {in} {out}", 0, "", 0},
      {"-f 12 -t AVR {in} {out}", 0, "", 0},
      {"-f 13 {in} {out}", 1, "not offered by WAVE", 0},
      {"-f 99 {in} {out}", 1, "unknown format '99'", 0},
      // Overrides.
      {"--in-rate 22050 {in} {out}", 0, "", 22050},
      {"--in-rate 22.05k -r 11025 {in} {out}", 0, "", 11025},
      {"--raw MonoSign8:8000 {in} {out}", 1, "has a WAVE header; --raw is for files without one", 0},
      {"--raw MonoSign8:8000 {aiff} {out}", 1, "has an AIFF header", 0},
      {"--raw MonoSign8:8000 --force-raw {in} {out}", 0, "", 8000},
      {"--force-raw {in} {out}", 1, "--force-raw needs --raw", 0},
      // A container no type reads: named, with the way round it, not offered as Raw.
      {"{flac} {out}", 2, "{flac}: Unsupported file type! (FLAC (compressed); no type here reads it)", 0},
      {"{flac} {out}", 2, "decode it first: ffmpeg -i {flac} -f wav - | sampleconv convert - {out}", 0},
      {"-t wav {flac} -", 2, "| sampleconv convert - -t WAVE -", 0},
      {"--raw MonoSign8:8000 {flac} {out}", 1, "{flac}: FLAC (compressed); no type here reads it; --raw is for", 0},
      {"--raw MonoSign8:8000 --force-raw {flac} {out}", 0, "", 8000},
      {"{sync} {out}", 2, "no header recognised; say how to read it with --raw", 0},
      {"--raw MonoSign8:8000 {sync} {out}", 0, "", 8000},
      // Bundled short options and attached values.
      {"-yq -r22050 -f5 {in} {out}", 0, "", 22050},
      {"-ynq {in} {out}", 0, "", 44100},
      {"--rate=11025 {in} {out}", 0, "", 11025},
      // Type names and extensions.
      {"-t wav {in} {out}", 0, "", 44100},
      {"-t aif {in} {out}", 0, "", 0},
      {"-t au {in} {out}", 0, "", 0},
      {"-t aiff {in} {out}", 0, "", 0},
      {"-t cit {in} {out}", 0, "", 0},
      {"-t ogg {in} {out}", 1, "unknown type 'ogg'", 0},
      // Options that cannot go together, or go nowhere.
      {"--lowpass 300 --no-lowpass -r 8000 {in} {out}", 1, "not both", 0},
      {"--quality best -r 22050 {in} {out}", 1, "--quality wants high or very-high, not 'best'", 0},
      {"--quality high {in} {out}", 1, "--quality says how -r converts; give -r HZ too", 0},
      {"--quality '' -r 22050 {in} {out}", 1, "--quality: the value is empty", 0},
      {"-B -L {in} {out}", 1, "-B or -L, not both", 0},
      {"-f 5 -b 8 {in} {out}", 1, "give either -f or the pieces", 0},
      {"-f MonoSign16Int -c 1 {in} {out}", 0, "", 44100},
      {"-f SterSign16Int -c 1 {in} {out}", 1, "-f SterSign16Int and -c 1 ask for different channels", 0},
      {"--bogus {in} {out}", 1, "--bogus", 0},
      {"--shard 1/2 {in} {out}", 1, "--shard is for batches", 0},
      {"{in} {in} {out}", 1, "is not a folder", 0},
      {"-r {in} {out}", 1, "", 0},
      // An empty value (an unset variable in a script) is no value.
      {"-r '' {in} {out}", 1, "--rate: the value is empty", 0},
      {"--rate= {in} {out}", 1, "--rate: the value is empty", 0},
      {"--fade '' {in} {out}", 1, "--fade: the value is empty", 0},
      {"--lowpass '' {in} {out}", 1, "--lowpass: the value is empty", 0},
      {"-f '' {in} {out}", 1, "--format: the value is empty", 0},
      {"--raw '' {in} {out}", 1, "--raw: the value is empty", 0},
      {"-t '' {in} {out}", 1, "--type: the value is empty", 0},
      {"-b '' {in} {out}", 1, "--bits: the value is empty", 0},
      {"-c '' {in} {out}", 1, "--channels: the value is empty", 0},
      {"-e '' {in} {out}", 1, "--encoding: the value is empty", 0},
      {"--in-rate '' {in} {out}", 1, "--in-rate: the value is empty", 0},
      {"-j '' {in} {out}", 1, "--jobs: the value is empty", 0},
      {"--shard '' {in} {out}", 1, "--shard: the value is empty", 0},
  };
  // Each row runs on its own: placeholders are filled in, the old export is removed, and then
  // status, message and export are checked. The order of the rows does not matter.
  for (const Case& c : cases) {
    std::string args = c.args;
    // The words name the files as the command line does, unquoted.
    std::string words = c.words;
    // The same placeholders serve the command and the expected message. In the command the path is
    // quoted for the shell; in the message it appears as the program prints it.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", in_},
                              {"{out}", dir_.file("o.wav")},
                              {"{noise}", dir_.file("noise.bin")},
                              {"{aiff}", dir_.file("in.aif")},
                              {"{flac}", dir_.file("in.flac")},
                              {"{sync}", dir_.file("sync.raw")}}) {
      // The loop repeats until the placeholder is gone, since a row may name a file twice, as {in}
      // {in} {out} does. It ends because a substituted path does not contain the placeholder
      // again.
      for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), Quote(value));
      for (size_t at; (at = words.find(key)) != std::string::npos;) words.replace(at, key.size(), value);
    }
    SCOPED_TRACE(c.args);
    // Without this, an export left by an earlier row would satisfy the existence check of a
    // success, or break that of a refusal.
    std::filesystem::remove(dir_.file("o.wav"));
    // -q and -y come first on every line, so rows such as -yq also show that repeating a flag is
    // accepted.
    const Result r = Sh(Conv("convert -q -y " + args));
    EXPECT_EQ(r.status, c.status) << r.output;
    // An empty text is found at position 0 of any output, so rows with "" pass here whatever was
    // printed.
    EXPECT_NE(r.output.find(words), std::string::npos) << r.output;
    if (c.status == 0) {
      EXPECT_TRUE(FileExists(dir_.file("o.wav")));
      if (c.rate) {
        EXPECT_EQ(RateOf("o.wav"), c.rate);
      }
    } else {
      EXPECT_FALSE(FileExists(dir_.file("o.wav"))) << "nothing written after a refusal";
    }
  }
  // These lines run without the added -q -y and without files to fill in. Rows that repeat a
  // command each look for another word in the same help text.
  struct Other {
    const char* args;
    int status;
    const char* words;
  } others[] = {
      {"--version", 0, "sampleconv 2."},
      {"convert --help", 0, "--no-lowpass"},
      {"convert --help", 0, "linearly"},
      {"convert --help", 0, "--quality"},
      {"convert --help", 0, "--dither"},
      {"info --help", 0, "--json"},
      {"types --help", 0, "--available"},
      {"help", 0, "convert"},
      {"", 1, "subcommand"},
      {"frobnicate", 1, "frobnicate"},
      {"types extra", 1, "extra"},
      {"info --raw '' x.raw", 1, "--raw: the value is empty"},
      {"info --in-rate '' x.wav", 1, "--in-rate: the value is empty"},
      {"info --in-rate= x.wav", 1, "--in-rate: the value is empty"},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.args);
    const Result r = Sh(Conv(c.args));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.words), std::string::npos) << r.output;
  }
}

TEST_F(CliOptions, TypesAlignsItsColumnsByCharacters) {
  const Result r = Sh(Conv("types"));
  ASSERT_EQ(r.status, 0);
  // The long names start in one column, also after a name with a µ.
  std::set<size_t> columns;
  // Walks the output line by line. The column of the third word is measured for each line, and all
  // of them must agree.
  for (size_t at = 0, nl; (nl = r.output.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = r.output.substr(at, nl - at);
    // Only lines indented by six spaces are measured as format lines.
    if (line.rfind("      ", 0) != 0) continue;
    size_t chars = 0, pos = 0, words = 0;
    bool inWord = false;
    for (; pos < line.size(); ++pos) {
      const auto c = static_cast<unsigned char>(line[pos]);
      // Continuation bytes of UTF-8 have the form 10xxxxxx and add no width. The µ is stored as C2
      // B5: C2 is counted and B5 skipped, so it takes one column.
      if ((c & 0xC0) == 0x80) continue;
      const bool space = c == ' ';
      // The word counter moves only on the first character of a word, and the loop stops before
      // counting the third word's first character. For "      5 ab  cd" that leaves 6 + 1 + 1 + 2
      // + 2 = 12, the column where cd starts.
      if (!space && !inWord && ++words == 3) break;
      inWord = !space;
      ++chars;
    }
    columns.insert(chars);
  }
  // Exactly one column also rules out an empty set, which would mean that no format line was found
  // at all.
  EXPECT_EQ(columns.size(), 1u) << r.output;
}

TEST_F(CliOptions, InfoShowsTheCodeThatFormatTakes) {
  // Gives the loop a second import whose format differs from that of the WAVE fixture, so the code
  // is tried from two sides.
  ASSERT_EQ(Sh(Conv("convert -q -t AVR -f MonoSign8 " + Quote(in_) + " " + Q("m.avr"))).status, 0);
  for (const std::string& file : {Quote(in_), Q("m.avr")}) {
    const Result info = Sh(Conv("info --json " + file));
    ASSERT_EQ(info.status, 0) << info.output;
    // The code is taken from what info prints and handed straight back to -f, as a user would do.
    const int code = nlohmann::json::parse(info.output)["format_code"];
    for (const char* type : {"AVR", "WAVE", "Raw"}) {
      // No -y is given below, so the export of the previous type has to be out of the way first.
      std::filesystem::remove(dir_.file("x.out"));
      const Result r = Sh(
          Conv("convert -q -t " + std::string(type) + " -f " + std::to_string(code) + " " + file + " " + Q("x.out")));
      // Either converted or refused for a type that lacks the format, never
      // refused for a code of the right format.
      if (r.status != 0) {
        EXPECT_NE(r.output.find("is not offered by"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("unknown format"), std::string::npos) << r.output;
      }
    }
  }
  const Result r = Sh(Conv("info " + Q("m.avr")));
  EXPECT_NE(r.output.find("MonoSign8, -f 12"), std::string::npos) << r.output;
  // Forced to Raw, the file's own AVR header is ignored and its bytes count as sound, which is why
  // the data must start at position 0.
  const Result forced = Sh(Conv("info --json --raw MonoSign8:8000 --force-raw " + Q("m.avr")));
  const auto j = nlohmann::json::parse(forced.output);
  EXPECT_EQ(j["type"], "Raw");
  EXPECT_EQ(j["guessed"], false) << "read as Raw because the user said so";
  EXPECT_EQ(j["data_pos"], 0);
  // This looks at the plain info text from before the forced reading, where the AVR header still
  // supplies the format.
  EXPECT_NE(r.output.find("1 channel, 8-bit signed pcm"), std::string::npos) << r.output;
}

TEST_F(CliOptions, EachSurpriseIsWarnedOnceAndNotWithQuiet) {
  // The numbers come from the 44100 Hz fixture. 49170 / 44100 is 1.115, so 11.5% fast; 11020 /
  // 11025 is 0.9995, so 0.05% slow. 22050 Hz can carry up to 11025 Hz, and 6615000 Hz is 150 times
  // the import's rate.
  struct Case {
    std::string args;
    const char* warning;
  } cases[] = {
      {"-r 22050 --lowpass 3000 " + Quote(in_) + " " + Q("o.wav"),
       "--lowpass 3000 is not used with -r: the cut-off follows from the rates, 11025 Hz"},
      {"-t DVSM " + Quote(in_) + " " + Q("o.dvs"),
       "stamped 49170 Hz and plays 11.5% fast; give -r 49170 to keep the pitch"},
      {"-r 22050 -t DVSM " + Quote(in_) + " " + Q("o.dvs"), "stamped 24585 Hz"},
      {"-r 6615000 -f 7 " + Quote(in_) + " " + Q("o.wav"), "times the size of"},
      {"-r 20 " + Quote(in_) + " " + Q("o.wav"), "below a thousandth of the import's 44100 Hz; the export takes 44 Hz"},
      {"-r 11025 " + Quote(in_) + " " + Q("o.hsn"),
       "HSN holds rates in steps of 10 Hz only: the 11025 Hz sound is stamped 11020 Hz and plays 0.05% slow; give -r "
       "11020 to keep the pitch"},
      {Q("zero.wav") + " " + Q("o.wav"),
       "the import's rate is 0 Hz; the export is stamped 0 Hz (give --in-rate HZ with its true rate)"},
      {"-t DVSM " + Q("zero.wav") + " " + Q("o.dvs"), "the import's rate is 0 Hz; the export is stamped 8195 Hz"},
  };
  // A header that gives 0 Hz leaves nothing to scale a rate from, and the last two rows expect the
  // conversion to succeed with a warning all the same.
  WriteFile(dir_.file("zero.wav"), MakeWav(2, 16, 0, Pcm16LE({1, 2, 3, 4})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Redirected stderr does not silence a warning; -q does.
    Result r = Sh("(" + Conv("convert -y " + c.args) + " 2>" + Q("err.txt") + " >/dev/null)");
    EXPECT_EQ(r.status, 0);
    const Bytes err = ReadFile(dir_.file("err.txt"));
    const std::string text(err.begin(), err.end());
    // The first count proves that the right warning came once, the second that no other warning
    // came with it.
    EXPECT_EQ(Count(text, c.warning), 1u) << text;
    EXPECT_EQ(Count(text, "warning:"), 1u) << text;
    // Quiet must drop the text only. The conversion still succeeds, with both streams empty.
    r = Sh(Conv("convert -y -q " + c.args));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
  }
  // What keeps the pitch is what the warning says.
  Result r = Sh(Conv("convert -y -r 49170 -t DVSM " + Quote(in_) + " " + Q("o.dvs")));
  EXPECT_EQ(Count(r.output, "warning:"), 0u) << r.output;
  r = Sh(Conv("convert -y -r 11020 " + Quote(in_) + " " + Q("o.hsn")));
  EXPECT_EQ(Count(r.output, "warning:"), 0u) << r.output;
  // The band-limited conversion takes a cut-off given, after it.
  r = Sh(Conv("convert -y -r 22050 --quality high --lowpass 3000 " + Quote(in_) + " " + Q("o.wav")));
  EXPECT_EQ(Count(r.output, "warning:"), 0u) << r.output;
}

TEST_F(CliOptions, MuLawAndDeltapackAreKeptAsSixteenBitWhereTheTypeLacksThem) {
  // A quiet sine in µ-law: 8-bit linear would keep almost nothing of it.
  std::vector<int16_t> s;
  // A peak of 300 is little more than one step of 256 in 8-bit linear, so falling back to 8 bits
  // would flatten the sound.
  for (int i = 0; i < 8000; ++i) s.push_back(static_cast<int16_t>(300 * std::sin(i * 0.05)));
  WriteFile(dir_.file("src.wav"), MakeWav(1, 16, 8000, Pcm16LE(s)));
  ASSERT_EQ(Sh(Conv("convert -q -f Mono-mu-law " + Q("src.wav") + " " + Q("q.snd"))).status, 0);
  ASSERT_EQ(Sh(Conv("convert -q -t FORTUNE -f 35 " + Q("src.wav") + " " + Q("d.cit"))).status, 0);
  for (const char* in : {"q.snd", "d.cit"}) {
    SCOPED_TRACE(in);
    // Neither -f nor -b is given, so the program has to choose the format from the import's
    // encoding and the type that the extension names.
    for (auto [out, bits] : {std::pair<const char*, int>{"k.wav", 16}, {"k.aif", 16}}) {
      std::filesystem::remove(dir_.file(out));
      const Result r = Sh(Conv("convert -q " + Q(in) + " " + Q(out)));
      ASSERT_EQ(r.status, 0) << r.output;
      // The export is read back through info, so the test sees what the header says and not what
      // the conversion claimed.
      const auto j = nlohmann::json::parse(Sh(Conv("info --json " + Q(out))).output);
      EXPECT_EQ(j["bits"], bits);
      EXPECT_EQ(j["encoding"], "pcm");
      EXPECT_EQ(j["channels"], 1);
    }
  }
  // A type that holds the encoding keeps it.
  ASSERT_EQ(Sh(Conv("convert -q -t SND " + Q("q.snd") + " " + Q("k.au"))).status, 0);
  EXPECT_EQ(nlohmann::json::parse(Sh(Conv("info --json " + Q("k.au"))).output)["encoding"], "mu-law");
}

TEST_F(CliOptions, StandardInputAndOutputAndTheNullDevice) {
  // This export to an ordinary file is the yardstick for the stream cases below. The lambda runs
  // at once, so the file exists before anything is compared with it.
  const Bytes direct = [&] {
    EXPECT_EQ(Sh(Conv("convert -q -t AIFF " + Quote(in_) + " " + Q("d.aif"))).status, 0);
    return ReadFile(dir_.file("d.aif"));
  }();
  // Standard output: the whole export, headers included, as a file gets it.
  Result r = Sh(Conv("convert -q -t aif " + Quote(in_) + " - >" + Q("s.aif")));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("s.aif")), direct);
  // These paths are other names for the process's own standard output. They must give the same
  // bytes as "-" and not be handled like an ordinary file to be created or replaced.
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(dir_.file("s.aif"));
    r = Sh(Conv("convert -q -t aif " + Quote(in_) + " " + name + " >" + Q("s.aif")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFile(dir_.file("s.aif")), direct);
  }
  // Standard input: spooled, so identification and the passes can seek.
  r = Sh(Conv("convert -q -t aif - " + Q("i.aif") + " <" + Quote(in_)));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("i.aif")), direct);
  // Normalising changes the sample values, so only the size can be compared with the plain export.
  // The status seen here is that of the final cat, which leaves the size to show that the whole
  // export came through.
  r = Sh("cat " + Quote(in_) + " | " + Conv("convert -q -n -t aif - -") + " | cat >" + Q("p.aif"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("p.aif")).size(), direct.size());
  r = Sh("cat " + Quote(in_) + " | " + Conv("info --json -"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(nlohmann::json::parse(r.output)["frames"], 4410);
  // A reader that goes away fails the export, said as such.
  std::vector<int16_t> big(400000, 1000);
  WriteFile(dir_.file("big.wav"), MakeWav(2, 16, 44100, Pcm16LE(big)));
  // The status of the pipeline would be head's, so the group writes the converter's own status to
  // a file. Its stderr goes to a file too, out of the pipe that is about to break.
  Sh("{ " + Conv("convert -t wav " + Q("big.wav") + " -") + " 2>" + Q("err") + "; echo $? >" + Q("st") +
     "; } | head -c 10 >/dev/null");
  const Bytes status = ReadFile(dir_.file("st")), err = ReadFile(dir_.file("err"));
  // A status of 2 shows that the program met the write error itself and reported it. Had the pipe
  // signal killed it, the shell would have recorded a number above 128.
  EXPECT_EQ(std::string(status.begin(), status.end()), "2\n");
  EXPECT_NE(std::string(err.begin(), err.end()).find("stdout: Unable to finish export file! (Broken pipe)"),
            std::string::npos);
  // A terminal never gets the bytes; without -t there is no type.
  r = Sh("(" + Conv("convert -q " + Quote(in_) + " - >/dev/null") + ")");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("give -t TYPE"), std::string::npos) << r.output;

  // A dry run does the whole conversion and writes nothing.
  r = Sh(Conv("convert -v -t wav -r 22050 " + Quote(in_) + " /dev/null"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("/dev/null (dry run): WAVE, SterSign16Int, 22050 Hz, 2205 frames"), std::string::npos)
      << r.output;
  // An export that is written aside and then renamed, or removed after a failure, would replace or
  // delete the device. It must still be a character device afterwards.
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the null device is left as it was";
  r = Sh(Conv("convert -q -t wav -f 13 " + Quote(in_) + " /dev/null"));
  EXPECT_EQ(r.status, 1) << "a dry run checks the options: " << r.output;
  // Nothing of the spools is left behind in the spool folder.
  const TempDir spool;
  r = Sh("TMPDIR=" + Quote(spool.path()) + " " + Conv("convert -q -t aif - - <" + Quote(in_) + " >/dev/null"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::is_empty(spool.path()));
}

// -v gives the frames the export holds, also where a rate conversion's last
// block gives fewer than the rates would, and says when -r changed nothing.
TEST_F(CliOptions, VerboseGivesWhatWasWritten) {
  std::vector<int16_t> s;
  // 88200 values are 44100 stereo frames, one second, so the ideal frame count of a conversion
  // equals its target rate.
  for (int i = 0; i < 2 * 44100; ++i) s.push_back(static_cast<int16_t>((i * 13) % 9000));
  WriteFile(dir_.file("long.wav"), MakeWav(2, 16, 44100, Pcm16LE(s)));
  for (const char* rate : {"48000", "22050", "8000", "96000", "44100"}) {
    SCOPED_TRACE(rate);
    const Result r = Sh(Conv("convert -y -v -r " + std::string(rate) + " " + Q("long.wav") + " " + Q("v.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    // The count comes from the written file itself, read by a second run, and not from arithmetic
    // on the rates.
    const int64_t frames = nlohmann::json::parse(Sh(Conv("info --json " + Q("v.wav"))).output)["frames"];
    // The comma and space before the number matter: without them a count of 7998 would also be
    // found inside 47998.
    EXPECT_NE(r.output.find(", " + std::to_string(frames) + " frames, "), std::string::npos) << r.output;
    // Both sides are yes or no, so the remark is required at 44100 and forbidden at every other
    // rate.
    EXPECT_EQ(r.output.find("not converted") != std::string::npos, std::string(rate) == "44100") << r.output;
  }
  const Result r = Sh(Conv("convert -v -t wav -r 48000 " + Q("long.wav") + " /dev/null"));
  // One second at 48000 Hz would be 48000 frames; the conversion gives 47998. A dry run has to
  // report that real count as well.
  EXPECT_NE(r.output.find("/dev/null (dry run): WAVE, SterSign16Int, 48000 Hz, 47998 frames"), std::string::npos)
      << r.output;
}

TEST_F(CliOptions, ABatchConvertsEveryFileIntoTheFolderAndSaysHowItWent) {
  const std::string src = dir_.file("src");
  std::filesystem::create_directory(src);
  std::vector<std::string> names;
  // Every file has its own length, from 300 to 895 samples, its own rate, from 8000 to 11500 Hz,
  // and its own pattern. Mixing up two files in a parallel batch would therefore show in the
  // bytes. No rate is 11025, so each file really is converted.
  for (int i = 0; i < 36; ++i) {
    std::vector<int16_t> s;
    for (int k = 0; k < 300 + 17 * i; ++k) s.push_back(static_cast<int16_t>((k * (i + 3) * 53) % 20000 - 10000));
    const std::string name = std::string("s").append(std::to_string(i)).append(".wav");
    WriteFile(src + "/" + name, MakeWav(1, 16, 8000 + 100 * i, Pcm16LE(s)));
    names.push_back(name);
  }
  Bytes broken = MakeWav(1, 16, 8000, Bytes(100, 1));
  // Byte 20 is the low byte of the format tag in the WAVE header. The rest of the file stays well
  // formed, so it is refused for its format alone.
  broken[20] = 3;  // a format tag that is not PCM
  WriteFile(src + "/broken.wav", broken);
  // The pattern stands outside the quotes so that the shell expands it. It matches .wav only and
  // yields a sorted list, with broken.wav ahead of the names that start with s.
  const std::string ins = Quote(src) + "/*.wav";

  // The folder is emptied before each run, so no export counts as already present. Runs that need
  // the earlier exports must call the program directly.
  auto batch = [&](const std::string& opts, const std::string& out) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    return Sh(Conv("convert -t aif -n -r 11025 " + opts + " " + ins + " " + Quote(out) + "/"));
  };
  // One worker gives the reference. With --keep-going the bad file is counted and the other 36
  // still run, but the exit status remains 2.
  Result one = batch("-j 1 --keep-going", dir_.file("j1"));
  EXPECT_EQ(one.status, 2) << one.output;
  EXPECT_NE(one.output.find("36 converted, 0 skipped, 1 failed"), std::string::npos) << one.output;
  EXPECT_NE(one.output.find("broken.wav: Unsupported file format!"), std::string::npos) << one.output;
  // Eight workers may finish in any order, so only the totals and the files are checked, not the
  // order of messages.
  Result eight = batch("-j 8 --keep-going", dir_.file("j8"));
  EXPECT_EQ(eight.status, 2);
  EXPECT_NE(eight.output.find("36 converted, 0 skipped, 1 failed"), std::string::npos) << eight.output;
  for (const std::string& name : names) {
    const std::string aif = name.substr(0, name.size() - 4) + ".aif";
    SCOPED_TRACE(aif);
    // Each output is what a conversion of that file alone gives.
    ASSERT_EQ(Sh(Conv("convert -q -y -n -r 11025 " + Quote(src + "/" + name) + " " + Q("alone.aif"))).status, 0);
    const Bytes alone = ReadFile(dir_.file("alone.aif"));
    EXPECT_EQ(ReadFile(dir_.file("j1/" + aif)), alone);
    EXPECT_EQ(ReadFile(dir_.file("j8/" + aif)), alone);
  }
  EXPECT_FALSE(FileExists(dir_.file("j8/broken.aif")));
  // Counting the folder's entries also catches temporary files or partial exports left behind by
  // the failed import.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("j8")), {}), 36);

  // Again without -y: existing outputs are skipped, not replaced; with -y replaced.
  WriteFile(dir_.file("j8/s3.aif"), Bytes{'o', 'l', 'd'});
  // Called directly because the helper would empty the folder. All 36 exports exist and are
  // skipped; broken.wav has none, so it is tried again and fails, which keeps the status at 2.
  Result again = Sh(Conv("convert -q -t aif -n -r 11025 --keep-going " + ins + " " + Q("j8") + "/"));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.output.find("0 converted, 36 skipped, 1 failed"), std::string::npos) << again.output;
  EXPECT_EQ(ReadFile(dir_.file("j8/s3.aif")), (Bytes{'o', 'l', 'd'}));
  // Without --keep-going the first failure stops the batch; what ran is whole.
  Result stop = batch("-j 1", dir_.file("stop"));
  EXPECT_EQ(stop.status, 2);
  EXPECT_NE(stop.output.find("0 converted, 0 skipped, 1 failed, 36 not started"), std::string::npos)
      << "broken.wav sorts first: " << stop.output;
  // A batch of good files only: exit 0, and -q keeps the summary to itself.
  std::filesystem::remove(src + "/broken.wav");
  Result good = batch("-q", dir_.file("good"));
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_EQ(good.output, "");

  // --shard K/N: the shards partition the files exactly.
  std::multiset<std::string> seen;
  for (int k = 1; k <= 5; ++k) {
    // Each shard gets its own folder, otherwise the helper would wipe the exports of the shard
    // before it.
    Result r = batch("-q --shard " + std::to_string(k) + "/5", dir_.file("shard" + std::to_string(k)));
    EXPECT_EQ(r.status, 0) << r.output;
    for (const auto& e : std::filesystem::directory_iterator(dir_.file("shard" + std::to_string(k))))
      seen.insert(e.path().filename());
  }
  // 36 files do not divide evenly by 5, so the shards differ in size. A total of 36 with each name
  // seen once means that nothing was lost or done twice.
  EXPECT_EQ(seen.size(), names.size());
  for (const std::string& name : names) EXPECT_EQ(seen.count(name.substr(0, name.size() - 4) + ".aif"), 1u) << name;
  Result bad = batch("--shard 6/5", dir_.file("bad"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("--shard K: '6' is out of range"), std::string::npos) << bad.output;
  // Two imports that would give one export: the second is refused, not
  // converted over the first.
  WriteFile(src + "/s5.aif", ReadFile(dir_.file("j8/s5.aif")));
  std::filesystem::create_directory(dir_.file("dup"));
  bad = Sh(Conv("convert -t aif --keep-going " + Quote(src + "/s5.aif") + " " + Quote(src + "/s5.wav") + " " +
                Quote(src + "/s6.wav") + " " + Q("dup") + "/"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("would also be that of"), std::string::npos) << bad.output;
  // One of the two s5 imports and s6.wav are converted; the other s5 import is the failure.
  EXPECT_NE(bad.output.find("2 converted, 0 skipped, 1 failed"), std::string::npos) << bad.output;
  // The target is a folder, so no extension names a type. Leaving out -t is a usage error with
  // status 1, unlike the 2 of a file that fails.
  bad = Sh(Conv("convert " + ins + " " + Q("good") + "/"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("a batch needs the export type"), std::string::npos) << bad.output;
}

}  // namespace

namespace {

// The bash completion offers the types, the formats and the options.
TEST(CliCompletion, BashOffersTypesFormatsAndOptions) {
  if (!HaveTool("bash")) GTEST_SKIP() << "no bash";
  const std::string script = std::string(TEST_DATA_DIR) + "/../../cli/completion/sampleconv.bash";
  // Plays the part of the shell: it loads the script, sets the words typed so far and the index of
  // the one being completed, calls the function, and prints the offers on one line. The index
  // counts from 0 with the program name, so in "sampleconv convert -t W" the W is 3.
  auto complete = [&](const std::string& words, int cword) {
    return Capture("bash -c " + Quote("source " + Quote(script) + "; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                      std::to_string(cword) + "; _sampleconv; echo \"${COMPREPLY[*]}\""));
  };
  // The whole line is compared, so the order of the offers matters too, and an extra or missing
  // offer fails as well.
  EXPECT_EQ(complete("sampleconv c", 1), "convert\n");
  EXPECT_EQ(complete("sampleconv convert -t W", 3), "WAVE\n");
  // Lower case brings up the file extensions, while the upper-case W above brings up a type name.
  EXPECT_EQ(complete("sampleconv convert -t a", 3), "aif aiff avr au\n");
  EXPECT_EQ(complete("sampleconv convert -f SterSign16", 3), "SterSign16Int SterSign16Mot\n");
  EXPECT_EQ(complete("sampleconv convert --no", 2), "--normalize --no-lowpass\n");
  EXPECT_EQ(complete("sampleconv convert --d", 2), "--dither\n");
  EXPECT_EQ(complete("sampleconv info --j", 2), "--json\n");
  // --raw offers only what Raw holds: no Deltapack.
  EXPECT_EQ(complete("sampleconv convert --raw Mono-", 3), "Mono-mu-law:\n");
  // Each offer ends in a colon because --raw expects the rate right after the format, as in
  // MonoSign16Int:22050.
  EXPECT_EQ(complete("sampleconv info --raw Ster", 3),
            "SterSign8: SterSign16Int: SterSign16Mot: Ster8: Ster16Int: Ster16Mot: Stereo-mu-law:\n");
}

TEST(CliCompletion, ZshReadsItsFunction) {
  if (!HaveTool("zsh")) GTEST_SKIP() << "no zsh";
  const std::string script = std::string(TEST_DATA_DIR) + "/../../cli/completion/_sampleconv";
  // With -n zsh only parses the file, so this proves that the syntax is right without running any
  // completion.
  EXPECT_EQ(testutil::Run("zsh -n " + Quote(script)), 0);
  // The types and formats it offers are the program's own.
  const Bytes text = ReadFile(script);
  const std::string s(text.begin(), text.end());
  for (const char* word :
       {"AIFF-Cubase", "FORTUNE", "SterSign16Mot", "Stereo-mu-law", "--no-lowpass", "--shard", "--quality"})
    EXPECT_NE(s.find(word), std::string::npos) << word;
  // What it offers for --raw is what --raw takes.
  const std::string state = "  raw)\n    compadd -S ':' -- $";
  const size_t at = s.find(state);
  ASSERT_NE(at, std::string::npos);
  // Takes the array's name, from the dollar sign to the next blank or newline. Reading it from the
  // script lets the array be renamed without touching the test.
  const std::string list = s.substr(at + state.size(), s.find_first_of("\n ", at + state.size()) - at - state.size());
  // Finds where that array is defined. The leading newline demands the start of a line, so a
  // longer name with the same ending does not match.
  const size_t def = s.find("\n" + list + "=(");
  ASSERT_NE(def, std::string::npos) << list;
  // Cut off at the closing parenthesis, so formats listed in other arrays of the script cannot
  // affect the two checks below.
  const std::string words = s.substr(def, s.find(')', def) - def);
  EXPECT_NE(words.find("Stereo-mu-law"), std::string::npos) << words;
  EXPECT_EQ(words.find("Delta"), std::string::npos) << words;
}

}  // namespace

}  // namespace cli_options_test
