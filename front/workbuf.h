// The one work buffer of the process, and how an identified import takes it.
#pragma once

#include <cstdint>

#include "base/sample.h"

// One block of BUF_SIZE + BUF_HEADROOM bytes, allocated zeroed on the first
// call and kept for the life of the process; the answer points BUF_HEADROOM
// bytes into it (the low-pass filter keeps its history in front). nullptr
// when the block cannot be had.
int16_t* WorkBuffer();
// After every successful identification: Buf is buf, and BufSize, ReadSize
// and OutBlock are size.
void AttachWorkBuffer(SampleSpec* spec, int16_t* buf, int32_t size = BUF_SIZE);
