// Header fields by name: each file type lists its fields once, as where they
// lie in the header image and how many bytes they take, and its reader,
// writer and tests address them through these accessors.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"

struct HeadField {
  uint32_t at;
  uint32_t size;
  constexpr uint32_t end() const { return at + size; }
};

// A field of a structure that itself lies at base in a larger image (the
// fmt body inside the WAVE header, the COMM data inside the AIFF header).
constexpr HeadField Within(uint32_t base, HeadField f) { return {base + f.at, f.size}; }

inline uint8_t Get8(const uint8_t* head, HeadField f) {
  assert(f.size == 1);
  return head[f.at];
}
inline uint16_t GetBE16(const uint8_t* head, HeadField f) {
  assert(f.size == 2);
  return GetBE16(head + f.at);
}
inline uint32_t GetBE32(const uint8_t* head, HeadField f) {
  assert(f.size == 4);
  return GetBE32(head + f.at);
}
inline uint16_t GetLE16(const uint8_t* head, HeadField f) {
  assert(f.size == 2);
  return GetLE16(head + f.at);
}
inline uint32_t GetLE32(const uint8_t* head, HeadField f) {
  assert(f.size == 4);
  return GetLE32(head + f.at);
}
// True when the field begins with the characters of text (no terminator).
template <size_t N>
bool FieldIs(const uint8_t* head, HeadField f, const char (&text)[N]) {
  static_assert(N > 1);
  assert(N - 1 <= f.size);
  return std::memcmp(head + f.at, text, N - 1) == 0;
}

inline void Put8(uint8_t* head, HeadField f, uint8_t v) {
  assert(f.size == 1);
  head[f.at] = v;
}
inline void PutBE16(uint8_t* head, HeadField f, uint16_t v) {
  assert(f.size == 2);
  PutBE16(head + f.at, v);
}
inline void PutBE32(uint8_t* head, HeadField f, uint32_t v) {
  assert(f.size == 4);
  PutBE32(head + f.at, v);
}
inline void PutLE16(uint8_t* head, HeadField f, uint16_t v) {
  assert(f.size == 2);
  PutLE16(head + f.at, v);
}
inline void PutLE32(uint8_t* head, HeadField f, uint32_t v) {
  assert(f.size == 4);
  PutLE32(head + f.at, v);
}
// Copies the characters of text (no terminator) to the start of the field.
template <size_t N>
void PutText(uint8_t* head, HeadField f, const char (&text)[N]) {
  static_assert(N > 1);
  assert(N - 1 <= f.size);
  std::memcpy(head + f.at, text, N - 1);
}

// True when the four bytes at p can be a chunk id: printable ASCII, blanks
// included.
inline bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}
