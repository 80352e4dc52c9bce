// Test access to the loop choice: run a kernel on either of its loops, and
// leave the choice as it was whatever the test does. The unit tests link
// tests/unit/loops_in_use.cpp's LoopsInUse in place of the product's.
#pragma once

#include "base/loops.h"

// Sets the loops of the following calls and stores the previous choice in
// *before; false (and no change) where the build or processor lacks set.
bool SwapLoopsForTesting(LoopSet set, LoopSet* before);

// The loops set for the life of the guard; the destructor restores the
// previous choice, also when a failed assertion leaves the test early.
class ScopedLoops {
 public:
  explicit ScopedLoops(LoopSet set) : ok_(SwapLoopsForTesting(set, &before_)) {}
  ~ScopedLoops() {
    LoopSet ignored;
    SwapLoopsForTesting(before_, &ignored);
  }
  ScopedLoops(const ScopedLoops&) = delete;
  ScopedLoops& operator=(const ScopedLoops&) = delete;
  // False when the set is not there to run.
  bool Available() const { return ok_; }

 private:
  LoopSet before_ = LOOPS_PLAIN;
  bool ok_;
};

// The sets a kernel test runs through, each against the definition.
inline constexpr LoopSet kAllLoopSets[] = {LOOPS_PLAIN, LOOPS_AVX2, LOOPS_AVX512};

// A name for test messages.
inline const char* LoopSetName(LoopSet set) {
  return set == LOOPS_AVX512 ? "AVX-512" : set == LOOPS_AVX2 ? "AVX2" : "plain";
}
