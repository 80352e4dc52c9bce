// The choice of the vector loops.
#include "base/loops.h"

#include <cstdlib>
#include <cstring>

#include "base/cpu.h"

LoopSet LoopsAvailable() {
  // AVX2 is tested first because LOOPS_AVX512 still runs the AVX2 variants.
  if (!SAMPLE_AVX2_LOOPS || !HaveAvx2()) return LOOPS_PLAIN;
  return HaveAvx512() ? LOOPS_AVX512 : LOOPS_AVX2;
}

LoopSet LoopsFromEnvironment() {
  const char* want = std::getenv("SAMPLE_LOOPS");
  // The match is exact: unset, empty or "PLAIN" falls through to the processor's answer.
  if (want != nullptr && std::strcmp(want, "plain") == 0) return LOOPS_PLAIN;
  return LoopsAvailable();
}
