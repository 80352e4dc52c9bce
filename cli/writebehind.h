// An export stream whose writes go to the file on a thread of their own, so
// the kernel's copy into the page cache overlaps the reading and converting of
// the next blocks instead of following them.
#pragma once

#include <cstdio>

namespace cli {

// Opens path for writing ("wb": created or emptied) and returns a stdio stream
// over it, or nullptr with errno set. Every write is queued in order, with its
// position (seeks back, as the header rewrites do, keep their order); at most
// a few blocks wait, so a slow disk holds the converter back instead of
// filling memory. With syncs (an export whose commit syncs it), the writer
// also asks the kernel to start writing out every megabyte, so the sync
// finds little left to wait for; without, the kernel's own write-back is
// cheaper than the hints.
// The first failed write is kept: later writes fail with its errno, and so
// does fclose, which waits until everything queued reached the file.
FILE* OpenWriteBehind(const char* path, bool syncs = true);
// The same over an open descriptor, which the stream owns from now on (also
// when it returns nullptr).
FILE* WriteBehindOn(int fd, bool syncs = true);

}  // namespace cli
