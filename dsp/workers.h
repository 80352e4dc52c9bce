// A few threads that share one block's work: the long low-pass filter splits
// its outputs over them. The calling thread takes part 0 and waits for the
// others, so a block is done when RunParts returns, as in line.
#pragma once

// The threads a block's work may be split over: the CPUs this process may
// run on (a taskset narrows them), at most kMaxWorkParts; 1 on one CPU.
constexpr int kMaxWorkParts = 16;
int WorkParts();

// Runs job(context, part) for part 0 .. parts - 1 (parts at most
// kMaxWorkParts): part 0 on the calling thread, the others on threads of
// their own, started on first use and kept for the life of the process.
// Where no thread can be started, the calling thread runs every part.
using PartJob = void (*)(void* context, int part);
void RunParts(int parts, PartJob job, void* context);
