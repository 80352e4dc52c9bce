// Header reads that never see stale bytes.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads count bytes at the current position into buf; bytes that the file does
// not have are zero, so a header read past the end never sees stale bytes.
// Returns the bytes actually read.
size_t ReadZeroFilled(void* buf, size_t count, FILE* file);
