// What the processor offers the hot loops that choose their vector code at
// run time.
#pragma once

// True when the processor runs AVX2 instructions (asked once); false off x86.
bool HaveAvx2();
