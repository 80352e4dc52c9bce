// The one choice between the plain loops and the vector ones. A kernel has
// its plain definition and at most one vector variant, in a file of its own
// named *_avx2.cpp that the build compiles for AVX2; the kernel's caller
// picks one of the two through a LoopChoice here, so that one switch
// (SAMPLE_LOOPS=plain in the environment) runs every kernel on its plain
// definition. Where the processor has AVX-512, a vector variant may use
// 512-bit vectors in its hottest loop, under the same switch.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define SAMPLE_AVX2_LOOPS 1  // the *_avx2.cpp files hold their variants
#else
#define SAMPLE_AVX2_LOOPS 0  // the *_avx2.cpp files are empty
#endif

// LOOPS_AVX512: the AVX2 variants, with the 512-bit loops of those that
// have them (the long low-pass filter's sums).
enum LoopSet : int { LOOPS_PLAIN = 0, LOOPS_AVX2 = 1, LOOPS_AVX512 = 2 };

// The widest of LOOPS_AVX512 and LOOPS_AVX2 that this build and the
// processor have, LOOPS_PLAIN otherwise.
LoopSet LoopsAvailable();
// LoopsAvailable(), unless the environment says SAMPLE_LOOPS=plain.
LoopSet LoopsFromEnvironment();
// The loops every kernel runs: LoopsFromEnvironment(), read once.
LoopSet LoopsInUse();

// One kernel's row of the dispatch: its plain definition and its AVX2
// variant, null where it has none (or the build lacks the variants).
template <typename Fn>
struct LoopChoice {
  Fn plain;
  Fn avx2;
  Fn Get() const { return avx2 != nullptr && LoopsInUse() != LOOPS_PLAIN ? avx2 : plain; }
};

// The variant for a LoopChoice row: the function where the build has the
// AVX2 variants, null elsewhere.
#if SAMPLE_AVX2_LOOPS
#define SAMPLE_AVX2_VARIANT(fn) (fn)
#else
#define SAMPLE_AVX2_VARIANT(fn) nullptr
#endif
