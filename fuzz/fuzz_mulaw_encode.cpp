// µ-law encoding of arbitrary 16-bit samples in blocks of any length (odd
// ones too). The first byte may (one time in eight) first switch the shared
// inverse table to Deltapack, which the encoder must notice. Every code's
// level must encode to that level again, and the sign must survive.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/delta.h"
#include "codecs/mulaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 7) == 7) {
    uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ConvStd_D(frame, 8);
  }
  std::vector<uint8_t> buf(data + 1, data + size);
  const auto n = static_cast<int32_t>(buf.size());
  ConvMu_16(buf.data(), buf.data(), 0);  // builds the decoding table
  Conv16_Mu(buf.data(), n);
  for (int32_t i = 0; i < n / 2; ++i) {
    int16_t s;
    std::memcpy(&s, data + 1 + 2 * i, 2);
    const uint8_t code = buf[static_cast<size_t>(i)];
    // Encoding the decoded level gives a code of the same level (codes 127
    // and 255 both stand for 0).
    uint8_t level[2];
    std::memcpy(level, &MuTab[code], 2);
    Conv16_Mu(level, 2);
    if (MuTab[level[0]] != MuTab[code]) std::abort();
    // Sign is kept: negative samples get codes 0..127, the others 128..255.
    if ((s < 0) != (code < 128)) std::abort();
  }
  return 0;
}
