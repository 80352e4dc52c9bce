// The CPUs and the processor's features.
#include "base/cpu.h"

#include <sched.h>

#include <thread>

// The C library's feature table; its header is C, which clang's C++ does not
// take (_Bool), so clang builds ask the processor themselves.
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define SAMPLE_LIBC_FEATURES 1
#include <sys/platform/x86.h>
#elif defined(__x86_64__) || defined(__i386__)
#define SAMPLE_LIBC_FEATURES 0
#include <cpuid.h>
#else
#define SAMPLE_LIBC_FEATURES 0
#endif

bool HaveAvx2() {
#if SAMPLE_LIBC_FEATURES
  // The C library asked the processor (and the system, for the vector
  // registers' upper halves) at the start of the process: every further
  // question to the processor costs a trap in a virtual machine.
  static const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
  return avx2;
#elif defined(__x86_64__) || defined(__i386__)
  // Asked here, on first use, rather than through the compiler's feature
  // table, whose constructor asks the processor at every start of the
  // program, also where no vector loop runs.
  static const bool avx2 = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool osxsave = (c & bit_OSXSAVE) != 0, avx = (c & bit_AVX) != 0;
    if (!osxsave || !avx) return false;
    // The system must save the vector registers' upper halves too.
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0x6u) != 0x6u) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_AVX2) != 0;
  }();
  return avx2;
#else
  return false;
#endif
}

bool HaveAvx512() {
#if SAMPLE_LIBC_FEATURES
  static const bool avx512 = HaveAvx2() && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
  return avx512;
#elif defined(__x86_64__) || defined(__i386__)
  static const bool avx512 = [] {
    if (!HaveAvx2()) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The opmask registers and all 512 bits of the 32 vector registers.
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6u) != 0xE6u) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0;
  }();
  return avx512;
#else
  return false;
#endif
}

int UsableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : static_cast<int>(n);
}
