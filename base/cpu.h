// What the processor offers: the CPUs this process may use, and the vector
// instructions of the loops that choose their code at run time.
#pragma once

// True when the processor runs AVX2 instructions (asked once); false off x86.
bool HaveAvx2();
// AVX-512 F and BW, with the system saving their registers.
bool HaveAvx512();

// The CPUs this process may run on (a taskset narrows them), at least 1.
int UsableCpus();
