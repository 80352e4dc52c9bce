// A few threads that share one block's work: the long low-pass filter splits
// its outputs over them. The work comes in parts that the calling thread and
// the pool's threads take one at a time, as each is free: on a busy machine a
// thread that does not get a processor holds up no more than the part it
// took. A block is done when RunParts returns, as in line. Between blocks the
// pool's threads look out for the next one for a moment before they sleep.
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
