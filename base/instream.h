// Import streams read by position over a descriptor of their own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

// A stdio stream for reading over fd, which it owns from now (closed with the
// stream, also when nullptr is returned). It keeps its own position and reads
// with pread, so that several streams over one open file never move each
// other. A read interrupted by a signal is tried again. A read that finds the
// end of the file before length (-1: the length the file has now) fails
// (ferror) and ImportShrank() says so: the file became shorter while it was
// read, and the data are not complete.
FILE* OpenInStream(int fd, int64_t length = -1);

// Whether a large read of an import stream past its first block is split in
// two, the second half read by a helper thread at the same time: on a thread
// that reads ahead of a pass where the process has the CPUs to spare (the
// default), always, or never.
enum class SplitReads { AsTheCpusAllow, Always, Never };
void UseSplitReads(SplitReads use);
// Marks the calling thread as one that reads an import ahead of the pass
// that uses it. A pass that reads for itself splits nothing: where it only
// copies each block on, it took 17 % longer for finding half of every block
// in another processor's cache.
void SplitReadsOnThisThread();
// The pread behind import streams (nullptr: the system's), for tests that
// fail or interrupt reads.
using PreadFn = ssize_t (*)(int fd, void* buf, size_t size, off_t at);
void UseImportPread(PreadFn pread);

// The descriptor behind an import stream (OpenInStream's or stdio's own), for
// a look at the file (fstat) beside the stream; -1 if there is none.
int InStreamFd(FILE* file);

// fseeko for an import: a failure is remembered until ClearImportFault, since
// stdio marks the stream for a failed read but not for a failed seek.
int SeekImport(FILE* file, int64_t at, int whence);

// Whether a read or seek on the import failed since ClearImportFault.
bool ImportFailed(FILE* file);
// The errno of the failed seek or tell behind ImportFailed (a failed read
// keeps its own in errno and ferror), 0 for none.
int ImportFaultErrno();
// Whether the last import stream that failed a read found its file shorter
// than when it was opened.
bool ImportShrank();
void ClearImportFault();

// ftello for an import, a failure remembered as SeekImport's is.
int64_t TellImport(FILE* file);
