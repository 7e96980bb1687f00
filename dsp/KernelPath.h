#pragma once
// The instruction-set paths of the block kernels. The build targets the portable baseline; a kernel that gains
// from wider vectors is compiled once more for such a set (RAVELOX_KERNEL_WIDE) and picks its path at run time
// from what the processor offers. The kernels are integer arithmetic, so every path gives the same bits; tests
// run each path the processor has on the same input and compare.

#include <cstdint>

enum class KernelPath : int {
    Portable = 0,
    Wide = 1,  // 256-bit integer vectors (x86-64 AVX2)
};

// The path the kernels take: the widest the processor has, unless forced.
KernelPath kernelPath();
bool kernelPathAvailable(KernelPath path);
// Forces a path the processor has (others are ignored); for tests and benchmarks. Not for the audio thread's
// hot path, but safe at any time.
void setKernelPath(KernelPath path);

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define RAVELOX_KERNEL_HAS_WIDE 1
#define RAVELOX_KERNEL_WIDE __attribute__((target("avx2")))
#else
#define RAVELOX_KERNEL_HAS_WIDE 0
#define RAVELOX_KERNEL_WIDE
#endif

// A kernel's body is written once as an always-inlined function (RAVELOX_KERNEL_BODY, and so is everything it
// calls that is not inline already), wrapped by a portable function and by one marked RAVELOX_KERNEL_WIDE; the
// kernel's entry point calls one of the two with RAVELOX_KERNEL_DISPATCH(portable(...), wide(...)).
#define RAVELOX_KERNEL_BODY inline __attribute__((always_inline))
#if RAVELOX_KERNEL_HAS_WIDE
#define RAVELOX_KERNEL_DISPATCH(portableCall, wideCall) \
    do {                                                \
        if (kernelPath() == KernelPath::Wide)           \
            wideCall;                                   \
        else                                            \
            portableCall;                               \
    } while (0)
#else
#define RAVELOX_KERNEL_DISPATCH(portableCall, wideCall) portableCall
#endif
