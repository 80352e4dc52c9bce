// The import's blocks for the export's plain block loop, each read (and a
// wide one narrowed) on a thread of its own while the loop works on the block
// before it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/sample.h"

// Whether blocks are read ahead: where the CPUs allow (ReadAheadFits), the
// default; never; or on any count of CPUs. The tests compare the same passes
// read on the calling thread alone and read ahead.
enum class ReadAhead { AsTheCpusAllow, Never, Always };
void UseReadAhead(ReadAhead use);

// One pass's blocks in order. While a block is read ahead the reader owns
// the import: its stream, spec (Remain and the reader's other fields,
// spec->Buf, which points at the buffer being filled) and the reader's own
// state; the caller works only on the block it was handed, and touches the
// import again after Next or Finish.
class BlockReads {
 public:
  // spec's stream file stands at its data; whether the pass reads ahead is
  // asked (ReadAheadFits) at its first full block. copies: the caller only
  // hands each block on as it is (ReadAheadFits).
  BlockReads(ToStdFn toStd, FILE* file, SampleSpec* spec, bool copies);
  ~BlockReads() { Finish(); }
  BlockReads(const BlockReads&) = delete;
  BlockReads& operator=(const BlockReads&) = delete;

  // The next block at *buf, as ToStd delivered it (0 at the end of the data
  // or after a failed read, with errno as the read left it): the one read
  // ahead, or else read here into spec's own buffer.
  int32_t Next(int16_t** buf);
  // After the progress call of the block at buf, n bytes: the next block is
  // read ahead into the other buffer while the caller works on this one.
  // Only after a full block, and only where a second buffer and the thread
  // can be had: a pass of one block starts nothing.
  void Ahead(const int16_t* buf, int32_t n);
  // Waits for a read under way (its result is dropped); spec->Buf is home
  // again.
  void Finish();

 private:
  ToStdFn toStd_;
  FILE* file_;
  SampleSpec* spec_;
  int16_t* home_;
  bool copies_;
  bool ahead_ = true;  // until ReadAheadFits or a thread or buffer says no
  bool pending_ = false;
  int16_t* inFlight_ = nullptr;
  void* reader_ = nullptr;  // the thread's record, from the first read ahead on
  int16_t* second_ = nullptr;
};

// Whether the blocks of this pass may be read ahead: where this process's
// share of the CPUs (WorkThreads) is at least four; not where the reader
// and the writer draw on one dither generator, whose order the serial loop
// fixes; and not where the caller only copies each block on to the writer
// (copies: no step, an export of 16-bit stereo), which then reads every
// block from the other thread's cache and is slower than with the read.
bool ReadAheadFits(const SampleSpec& spec, bool copies);
