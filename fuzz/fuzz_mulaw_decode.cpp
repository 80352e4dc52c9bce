// µ-law decoding of arbitrary code bytes, in place in the layout the generic
// reader uses (output n bytes in front of the codes) and into a buffer of its
// own: both give the table's value for every code.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/mulaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto n = static_cast<int32_t>(size);
  std::vector<uint8_t> apart(2 * size);
  ConvMu_16(data, apart.data(), n);

  std::vector<uint8_t> inPlace(2 * size);
  if (size) std::memcpy(inPlace.data() + size, data, size);
  ConvMu_16(inPlace.data() + size, inPlace.data(), n);

  for (size_t i = 0; i < size; ++i) {
    int16_t v;
    std::memcpy(&v, apart.data() + 2 * i, 2);
    if (v != MuTab[data[i]]) std::abort();
  }
  if (apart != inPlace) std::abort();
  return 0;
}
