// The choice of the vector loops.
#include "base/loops.h"

#include <cstdlib>
#include <cstring>

#include "base/cpu.h"

LoopSet LoopsAvailable() { return SAMPLE_AVX2_LOOPS && HaveAvx2() ? LOOPS_AVX2 : LOOPS_PLAIN; }

LoopSet LoopsFromEnvironment() {
  const char* want = std::getenv("SAMPLE_LOOPS");
  if (want != nullptr && std::strcmp(want, "plain") == 0) return LOOPS_PLAIN;
  return LoopsAvailable();
}
