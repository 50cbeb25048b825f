#pragma once
// What the processor offers beyond the instruction set the program is built for. Code built for AVX
// (functions with the target attribute, in files of their own) runs only where MachineHasAvx holds.

namespace kt {

// Whether the processor runs AVX; asked once.
inline bool MachineHasAvx() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
#else
    return false;
#endif
}

} // namespace kt
