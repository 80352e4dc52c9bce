// The choice between the plain and the vector loops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/cpu.h"
#include "tests/support/loops_testing.h"
#include "tests/support/testutil.h"

namespace loops_test {

namespace {

// In a child started by the test below: prints the loops chosen from the
// environment and exits before any test runs.
const bool kChild = [] {
  if (std::getenv("SAMPLE_LOOPS_CHILD") == nullptr) return false;
  std::printf("%d\n", static_cast<int>(LoopsInUse()));
  std::fflush(stdout);
  _exit(0);
}();

std::string ChildChoice(const std::string& env) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return "?";
  self[len] = '\0';
  return testutil::Capture("env -u SAMPLE_LOOPS " + env + " SAMPLE_LOOPS_CHILD=1 " + testutil::Quote(self));
}

TEST(Loops, EnvironmentForcesThePlainLoopsAndNothingElseDoes) {
  const LoopSet widest = !SAMPLE_AVX2_LOOPS || !HaveAvx2() ? LOOPS_PLAIN : HaveAvx512() ? LOOPS_AVX512 : LOOPS_AVX2;
  const std::string best = std::to_string(widest) + "\n";
  EXPECT_EQ(ChildChoice("SAMPLE_LOOPS=plain"), "0\n");
  EXPECT_EQ(ChildChoice(""), best);
  EXPECT_EQ(ChildChoice("SAMPLE_LOOPS="), best);
  EXPECT_EQ(ChildChoice("SAMPLE_LOOPS=avx2"), best);
}

// The processor's own answer, asked directly, and the compiler's table agree.
TEST(Loops, TheAvx2CheckAgreesWithTheCompilersFeatureTable) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  EXPECT_EQ(HaveAvx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(HaveAvx512(), __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0);
#else
  EXPECT_FALSE(HaveAvx2());
  EXPECT_FALSE(HaveAvx512());
#endif
}

// A guard that a test leaves early (a failed ASSERT returns from the test's
// function) still puts the choice back; nested guards unwind in order.
TEST(Loops, GuardRestoresTheChoiceOnEveryWayOut) {
  const LoopSet before = LoopsInUse();
  auto leaveEarly = [](LoopSet set) {
    const ScopedLoops chosen(set);
    if (chosen.Available()) {
      EXPECT_EQ(LoopsInUse(), set);
    }
    return;  // as an ASSERT would
  };
  for (LoopSet set : kAllLoopSets) {
    leaveEarly(set);
    EXPECT_EQ(LoopsInUse(), before) << LoopSetName(set);
  }
  {
    const ScopedLoops outer(LOOPS_PLAIN);
    {
      const ScopedLoops inner(LOOPS_AVX2);
      if (!inner.Available()) {
        EXPECT_EQ(LoopsInUse(), LOOPS_PLAIN);
      }
    }
    EXPECT_EQ(LoopsInUse(), LOOPS_PLAIN);
  }
  EXPECT_EQ(LoopsInUse(), before);
}

}  // namespace

}  // namespace loops_test
