// The choice of the vector loops.
#include "base/loops.h"

#include <cstdlib>
#include <cstring>

#include "base/cpu.h"
#include "base/loops_testing.h"

namespace {
LoopSet Available() { return SAMPLE_AVX2_LOOPS && HaveAvx2() ? LOOPS_AVX2 : LOOPS_PLAIN; }

LoopSet FromEnvironment() {
  const char* want = std::getenv("SAMPLE_LOOPS");
  if (want != nullptr && std::strcmp(want, "plain") == 0) return LOOPS_PLAIN;
  return Available();
}

// -1 until first asked; a test may set it through ScopedLoops.
int Chosen = -1;
}  // namespace

LoopSet LoopsInUse() {
  if (Chosen < 0) Chosen = FromEnvironment();
  return static_cast<LoopSet>(Chosen);
}

bool SwapLoopsForTesting(LoopSet set, LoopSet* before) {
  *before = LoopsInUse();
  if (set == LOOPS_AVX2 && Available() != LOOPS_AVX2) return false;
  Chosen = set;
  return true;
}
