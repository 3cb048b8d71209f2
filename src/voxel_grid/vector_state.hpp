#pragma once
// Resets the CPU's wide vector registers before a long stretch of 128-bit vector code that
// runs after the GPU driver's own code on the same thread.

namespace thornmere {

// The GPU driver (a software rasteriser here) can return with the upper halves of the
// 256/512-bit registers in use. While they are, every 128-bit instruction of ours (the
// baseline build uses no wider ones) waits on a merge with them: whole-grid work measured
// twice as slow. vzeroupper ends that state; only a CPU with AVX has it, so it is asked.
inline void clear_upper_vector_state() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper");
#endif
}

}  // namespace thornmere
