// A few threads that share one block's work: the long low-pass filter splits
// its outputs over them. The work comes in parts that the calling thread and
// the pool's threads take one at a time, as each is free: on a busy machine a
// thread that does not get a processor holds up no more than the part it
// took. A block is done when RunParts returns, as in line; or it is started
// and left to the pool while the caller reads and writes, and finished later.
// Between blocks the pool's threads look out for the next one for a moment
// before they sleep.
#pragma once

// The threads a block's work may be split over: the CPUs this process may
// run on (a taskset narrows them), at most kMaxWorkThreads; 1 on one CPU.
constexpr int kMaxWorkThreads = 16;
int WorkThreads();
// This process is one of processes that convert at once (a batch's
// conversions): from now on its blocks use its share of the CPUs, at
// least one thread.
void ShareWorkThreads(int processes);

// Runs job(context, part) once for every part 0 .. parts - 1, on the calling
// thread and on up to threads - 1 threads of the pool (started on first use
// and kept for the life of the process); returns when every part is done.
// Where no thread can be started, the calling thread runs every part.
// Blocks of more than kMaxPoolParts parts run on the calling thread alone.
constexpr int kMaxPoolParts = 0xFFFF;
using PartJob = void (*)(void* context, int part);
void RunParts(int parts, int threads, PartJob job, void* context);

// RunParts in two halves: StartParts hands the parts to the pool's threads
// and returns at once; FinishParts takes what is left on the calling thread
// and returns when every part is done. One block at a time: until
// FinishParts, no other block starts. Where the pool cannot help, every part
// runs in FinishParts. threads counts the calling thread, as for RunParts,
// but as it takes no part before FinishParts, even one part goes to a helper.
struct PartsRun {
  int parts = 0;
  PartJob job = nullptr;
  void* context = nullptr;
  bool pooled = false;
};
// How the pool kept up with a started block, as FinishParts found it.
enum PartsPace : int {
  PARTS_DONE_EARLY = 0,  // every part was done: fewer threads would do
  PARTS_IN_TIME = 1,     // the caller only waited for parts under way
  PARTS_LATE = 2,        // the caller had to take parts itself
};
PartsRun StartParts(int parts, int threads, PartJob job, void* context);
PartsPace FinishParts(PartsRun& run);
