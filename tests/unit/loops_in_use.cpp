// The unit tests' loop choice, linked in place of base/loops_in_use.cpp: the
// same choice from the environment, which ScopedLoops may change for a while.
#include "base/loops.h"
#include "tests/support/loops_testing.h"

namespace {
int Chosen = -1;  // until first asked
}  // namespace

LoopSet LoopsInUse() {
  if (Chosen < 0) Chosen = LoopsFromEnvironment();
  return static_cast<LoopSet>(Chosen);
}

bool SwapLoopsForTesting(LoopSet set, LoopSet* before) {
  *before = LoopsInUse();
  if (set > LoopsAvailable()) return false;
  Chosen = set;
  return true;
}
