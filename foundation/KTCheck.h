#pragma once
// KT_CHECK(condition): an invariant of the code itself, stated where breaking it would write outside a
// block or corrupt stored data. Never for properties of input: a bad file or a bad argument from outside
// gets a clear error, not a check.
//
// In checking builds (Debug, and the sanitizer, thread-sanitizer and fuzz builds, which define
// KALVO_CHECKS) a broken invariant prints the condition with its file and line and aborts. Elsewhere the
// condition is compiled but never evaluated, so it costs nothing and may not have side effects.

#include <cstdio>
#include <cstdlib>

#if defined(KALVO_CHECKS)
[[noreturn]] inline void KTCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
#define KT_CHECK(condition) ((condition) ? void(0) : KTCheckFailed(#condition, __FILE__, __LINE__))
#else
#define KT_CHECK(condition) ((void)sizeof(!(condition)))
#endif
