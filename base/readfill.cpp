/*
 * Reads with fread, then zeroes the part of the buffer it left unfilled.
 */
#include "base/readfill.h"

#include <cstring>

size_t ReadZeroFilled(void* buf, size_t count, FILE* file) {
  size_t got = std::fread(buf, 1, count, file);
  if (got < count) std::memset(static_cast<unsigned char*>(buf) + got, 0, count - got);
  return got;
}
