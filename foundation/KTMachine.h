#pragma once
// What the processor offers beyond the instruction set the program is built for. Code built for AVX
// (functions with the target attribute, in files of their own) runs only where MachineHasAvx (or MachineHasAvx2) holds.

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

// Whether the processor runs AVX2; asked once.
inline bool MachineHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace kt
