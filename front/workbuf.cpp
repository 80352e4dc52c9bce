#include "front/workbuf.h"

#include <cstdlib>

int16_t* WorkBuffer() {
  // Exactly the block the buffer needs, so a sanitizer sees any access past
  // either end of it.
  static void* block = nullptr;
  if (!block) block = std::calloc(1, BUF_SIZE + BUF_HEADROOM);
  if (!block) return nullptr;
  return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(block) + BUF_HEADROOM);
}

void AttachWorkBuffer(SampleSpec* spec, int16_t* buf, int32_t size) {
  spec->Buf = buf;
  spec->BufSize = size;
  spec->ReadSize = size;
  spec->OutBlock = size;
}
