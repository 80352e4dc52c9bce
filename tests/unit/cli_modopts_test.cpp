// sampleconv's modification options and the analysis it shows.
#include <gtest/gtest.h>

#include "front/modopts.h"
#include "front/sampleinfo.h"
#include <nlohmann/json.hpp>

#include "tests/support/testutil.h"

namespace cli_modopts_test {

using namespace testutil;

namespace {

struct Result {
  int status;
  std::string output;
};

// The shell appends the exit status behind a marker, so one captured string carries both.
// Searching from the end finds the real marker even if the program printed the same text. An
// output of "bad#rc=1" plus a newline splits into status 1 and "bad"; stoi stops at the newline.
Result Conv(const std::string& args) {
  std::string out = Capture(std::string(SAMPLECONV_PATH) + " " + args + " 2>&1; echo \"#rc=$?\"");
  size_t mark = out.rfind("#rc=");
  return {std::stoi(out.substr(mark + 4)), out.substr(0, mark)};
}

class CliModOpts : public ::testing::Test {
 protected:
  // Left runs from 0 to 14999 and right from -11999 to 0, because 37 shares no factor with 15000
  // nor 11 with 12000, and 20000 frames are enough to visit every value. The tests below rely on
  // these extremes, and on the left one being the louder.
  void SetUp() override {
    for (int i = 0; i < 20000; ++i)
      samples_.insert(samples_.end(),
                      {static_cast<int16_t>((i * 37) % 15000), static_cast<int16_t>(-((i * 11) % 12000))});
    in_ = dir_.file("in.wav");
    WriteFile(in_, MakeWav(2, 16, 44100, Pcm16LE(samples_)));
  }
  // The same request through the engine directly, as the dialog program runs it.
  Bytes EngineExport(const ModRequest& req, const std::string& out) {
    // The order matters: GetInfo fills the import's description, MakeModParams needs it to build
    // the parameters, and Scan has to run before Convert when the modifications depend on an
    // analysis of the samples.
    SampleSpec spec{};
    EXPECT_EQ(GetInfo(in_.c_str(), &spec), RC_OK_IDENT);
    wb_.Attach(&spec);
    SampleSpec outspec{};
    outspec.Typ = TYP_WAVE;
    outspec.Fmt = 7;
    ModParams mod{}, last{};
    // The export's rate is set through the last argument, which is why Freq is not filled in
    // beside Typ and Fmt above.
    EXPECT_EQ(MakeModParams(req, spec, &mod, &outspec.Freq), 0);
    if (NeedsAnalysis(mod, spec, last)) {
      EXPECT_EQ(Scan(in_.c_str(), &spec, &mod, nullptr), 0);
    }
    const int16_t rc = Convert(in_.c_str(), &spec, &mod, out.c_str(), &outspec, nullptr);
    CleanUpExport(&spec, out, rc);
    // EXPECT is used throughout because ASSERT cannot be used in a function that returns a value.
    // A failed step is reported and the bytes are still read and compared.
    EXPECT_EQ(rc, 0);
    return ReadFile(out);
  }
  TempDir dir_;
  testutil::WorkBuffer wb_;
  std::vector<int16_t> samples_;
  std::string in_;
};

TEST_F(CliModOpts, OptionsGiveTheDialogProgramsBytes) {
  struct Case {
    const char* args;
    ModRequest req;
  };
  // The two switches follow from the values: an empty rate means no rate conversion, and a
  // low-pass of 0 means no filter. So make(false, false, 0, 0, "", 3000) asks for the filter
  // alone.
  auto make = [](bool norm, bool fade, int32_t in, int32_t out, const char* rate, int32_t lowpass) {
    ModRequest r;
    r.Norm = norm, r.Fade = fade, r.FadeIn = in, r.FadeOut = out;
    r.FreqCnv = rate[0] != '\0', r.NewFreqText = rate;
    r.LowPass = lowpass > 0, r.LowPassFreq = lowpass;
    return r;
  };
  const Case cases[] = {
      {"-n", make(true, false, 0, 0, "", 0)},
      {"--fade 100:50", make(false, true, 100, 50, "", 0)},
      {"--normalize --fade=5:200 --lowpass 3000", make(true, true, 5, 200, "", 3000)},
      {"-r 22050 --lowpass 3000", make(false, false, 0, 0, "22050", 3000)},
      {"-n -r 48000 --lowpass 100", make(true, false, 0, 0, "48000", 100)},
      {"--rate 20 --no-lowpass", make(false, false, 0, 0, "20", 0)},
      // -r alone: the low-pass the dialog program checks with the conversion.
      {"-r 22050", make(false, false, 0, 0, "22050", 5512)},
      {"-r 48k", make(false, false, 0, 0, "48000", 5512)},
      {"-n --fade 20:20 -r 8000", make(true, true, 20, 20, "8000", 5512)},
      // -r at the import's rate: no conversion and no derived filter, an
      // explicit one all the same.
      {"-r 44100", make(false, false, 0, 0, "", 0)},
      {"-r 44.1k --lowpass 3000", make(false, false, 0, 0, "", 3000)},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string cliOut = dir_.file("cli" + std::to_string(i) + ".wav");
    // The counter moves on only here, so both files of a case share its number. The spot checks
    // below address cases by that number: cli0 is -n, cli5 is --rate 20, and cli9 is -r 44100.
    // Inserting a row shifts them.
    const std::string engOut = dir_.file("eng" + std::to_string(i++) + ".wav");
    Result r = Conv(std::string("convert -q ") + c.args + " " + Quote(in_) + " " + Quote(cliOut));
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.output;
    EXPECT_EQ(ReadFile(cliOut), EngineExport(c.req, engOut)) << c.args;
  }
  // Spot checks of what the options did.
  const Bytes maxed = ReadFile(dir_.file("cli0.wav"));
  // Frame 405 holds 405 * 37 = 14985 on the left, just below the wrap at 15000. Scaling the peak
  // 14999 to 32767 gives 32736 after integer division.
  const int16_t want = 14985 * 32767 / 14999;  // frame 405 left, by the louder extreme
  // The samples start after a 44-byte header and a stereo 16-bit frame takes 4 bytes, so the left
  // sample is at byte 1664, low byte first.
  EXPECT_EQ(static_cast<int16_t>(maxed[44 + 4 * 405] | maxed[45 + 4 * 405] << 8), want);
  const Bytes low = ReadFile(dir_.file("cli5.wav"));
  // Bytes 24 and 25 are the low half of the WAVE rate field. 20 Hz was asked for, but 44100 / 1000
  // gives 44.
  EXPECT_EQ(low[24] | low[25] << 8, 44);  // at most a thousandfold down
  EXPECT_EQ(ReadFile(dir_.file("cli9.wav")), ReadFile(in_)) << "-r 44100 leaves the samples alone";
}

TEST_F(CliModOpts, BadValuesAreRefused) {
  const char* bad[] = {"-r 0",        "-r abc",    "--rate=-100",     "--lowpass 99", "--lowpass 100000",
                       "--lowpass x", "--fade 10", "--fade 10:10000", "--fade -1:5",  "--fade :5"};
  // Every row aims at the same output name, and none may create it. A file left by one row would
  // therefore make the rows after it fail too.
  for (const char* args : bad) {
    Result r = Conv(std::string("convert -q ") + args + " " + Quote(in_) + " " + Quote(dir_.file("o.wav")));
    EXPECT_EQ(r.status, 1) << args << ": " << r.output;
    EXPECT_FALSE(FileExists(dir_.file("o.wav"))) << args;
  }
  Result r = Conv("convert -q -r 0 " + Quote(in_) + " " + Quote(dir_.file("o.wav")));
  EXPECT_NE(r.output.find("-r: '0' is out of range"), std::string::npos) << r.output;
  // A target 16384 times the import rate cannot be formed.
  WriteFile(dir_.file("slow.wav"), MakeWav(2, 16, 10, Pcm16LE({1, 2, 3, 4})));
  // The import is stamped 10 Hz, so 163840 is exactly 16384 times its rate. The number itself is
  // in range for -r; it is refused only once the import's rate is known.
  r = Conv("convert -q -r 163840 " + Quote(dir_.file("slow.wav")) + " " + Quote(dir_.file("o.wav")));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Wrong frequency!"), std::string::npos) << r.output;
}

TEST_F(CliModOpts, InfoShowsTheAnalysis) {
  Result r = Conv("info " + Quote(in_));
  ASSERT_EQ(r.status, 0) << r.output;
  // The figures follow from the fixture: 20000 frames of 4 bytes are 80000 bytes, or 78 KB of
  // 1024; 20000 / 44100 is 0.45 s. The peak 14999 is 45.8% of full scale, which is -3.4 as ten
  // times the logarithm and -6.8 as twenty times.
  EXPECT_NE(r.output.find("Frames:     20000\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Min/Max:    -11999 / 14999\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Length:     78 KB\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Duration:   00:00.45\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Peak Level: -3.4dB ( 45.8%), -6.8 dBFS\n"), std::string::npos) << r.output;

  WriteFile(dir_.file("silent.wav"), MakeWav(1, 16, 8000, Pcm16LE(std::vector<int16_t>(8000, 0))));
  r = Conv("info " + Quote(dir_.file("silent.wav")));
  EXPECT_NE(r.output.find(std::string("Peak Level: ") + SILENT_PEAK_TEXT + "\n"), std::string::npos) << r.output;
  r = Conv("info --json " + Quote(in_) + " " + Quote(dir_.file("silent.wav")));
  ASSERT_EQ(r.status, 0) << r.output;
  // With several files, --json prints one object per line in the order given, so the first newline
  // separates the loud file from the silent one.
  const size_t nl = r.output.find('\n');
  const auto loud = nlohmann::json::parse(r.output.substr(0, nl));
  const auto silent = nlohmann::json::parse(r.output.substr(nl + 1));
  EXPECT_EQ(loud["frames"], 20000);
  EXPECT_EQ(loud["min"], -11999);
  EXPECT_EQ(loud["max"], 14999);
  EXPECT_EQ(loud["size_kb"], 78);
  EXPECT_EQ(loud["duration"], "00:00.45");
  EXPECT_DOUBLE_EQ(loud["peak_10log10_db"].get<double>(), -3.4);
  // JSON keeps two decimals here where the text above shows -6.8.
  EXPECT_DOUBLE_EQ(loud["peak_dbfs"].get<double>(), -6.79);
  EXPECT_DOUBLE_EQ(loud["peak_percent"].get<double>(), 45.8);
  EXPECT_EQ(silent["frames"], 8000);
  // Silence has no finite level in decibels, so the JSON holds null and not a number that a script
  // might take for a real level.
  EXPECT_TRUE(silent["peak_dbfs"].is_null());
  EXPECT_TRUE(silent["peak_10log10_db"].is_null());
  EXPECT_TRUE(silent["peak_percent"].is_null());
}

}  // namespace

}  // namespace cli_modopts_test
