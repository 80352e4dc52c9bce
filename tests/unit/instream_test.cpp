// Import streams: a block read past stdio's buffer, and bytes read again
// after a seek, give what fread gives.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/instream.h"
#include "tests/support/testutil.h"

namespace instream_test {

using namespace testutil;

namespace {

// One step on a stream: a seek to at, a small read of n bytes (stdio reads
// ahead into its buffer for it), or a block read of n bytes.
struct Step {
  char what;  // 's' seek, 'r' read, 'b' block
  long n;
};

// What a stream gave over the steps: each read's bytes and count, the
// position after each step, and how the stream ended.
std::string Trace(FILE* file, const std::vector<Step>& steps) {
  std::string trace;
  std::vector<char> buf;
  for (const Step& step : steps) {
    if (step.what == 's') {
      trace += "s" + std::to_string(std::fseek(file, step.n, SEEK_SET));
    } else {
      buf.assign(static_cast<size_t>(step.n), '\0');
      const size_t got = step.what == 'b' ? ReadImport(buf.data(), buf.size(), file)
                                          : std::fread(buf.data(), 1, buf.size(), file);
      trace += "r" + std::to_string(got) + ":" + std::to_string(std::hash<std::string>{}(std::string(buf.data(), got)));
    }
    trace += "@" + std::to_string(std::ftell(file)) + " ";
  }
  return trace + (std::feof(file) ? "eof" : "") + (std::ferror(file) ? "error" : "");
}

}  // namespace

TEST(InStream, ABlockReadGivesWhatFreadGives) {
  TempDir dir;
  const std::string path = dir.file("data");
  Bytes data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  WriteFile(path, data);
  const std::vector<Step> cases[] = {
      {{'b', 131072}, {'b', 131072}, {'b', 37856}},                   // whole blocks to the very end
      {{'s', 44}, {'b', 88200}, {'r', 10}},                           // a header, then the block
      {{'r', 12}, {'b', 65536}, {'r', 100}, {'b', 20000}},            // bytes read ahead are taken first
      {{'r', 5000}, {'s', 4096}, {'b', 40000}, {'s', 0}, {'r', 8}},  // seeks drop what was read ahead
      {{'s', 290000}, {'b', 20000}},                                  // the end inside the block
      {{'s', 300000}, {'b', 16384}},                                  // at the end
      {{'s', 400000}, {'b', 16384}, {'r', 4}},                        // past the end
      {{'b', 16383}, {'b', 16384}, {'b', 200000}},                    // below and at the size that goes past stdio
      // Header after header from the start, as identification reads them.
      {{'r', 12}, {'s', 0}, {'r', 44}, {'s', 0}, {'r', 4000}, {'s', 2}, {'r', 10}, {'s', 0}, {'r', 9000}},
      {{'r', 64}, {'s', 0}, {'b', 20000}, {'s', 0}, {'r', 64}, {'s', 4096}, {'r', 8}, {'s', 0}, {'r', 8}},
  };
  for (const auto& steps : cases) {
    FILE* plain = std::fopen(path.c_str(), "rb");
    FILE* import = OpenInStream(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(plain && import);
    const std::string want = Trace(plain, steps);
    EXPECT_EQ(Trace(import, steps), want);
    std::fclose(plain);
    std::fclose(import);
  }
}

}  // namespace instream_test
