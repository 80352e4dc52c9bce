// The search for a four-byte chunk id, between formats/chunkscan.cpp (its
// plain definition) and formats/chunkscan_avx2.cpp (its AVX2 variant).
#pragma once

#include <cstddef>
#include <cstdint>

// The first occurrence of the four bytes id in buf that starts at or before
// buf[last], or null. Reads buf[0] to buf[last + 3] and nothing beyond.
using FindIdFn = const uint8_t* (*)(const uint8_t* buf, size_t last, const char* id);
const uint8_t* FindIdAvx2(const uint8_t* buf, size_t last, const char* id);

