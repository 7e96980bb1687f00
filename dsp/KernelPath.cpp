#include "dsp/KernelPath.h"

#include <atomic>

namespace {

bool processorHasWide() {
#if RAVELOX_KERNEL_HAS_WIDE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<int>& pathInForce() {
    static std::atomic<int> path{static_cast<int>(processorHasWide() ? KernelPath::Wide : KernelPath::Portable)};
    return path;
}

}  // namespace

KernelPath kernelPath() {
    return static_cast<KernelPath>(pathInForce().load(std::memory_order_relaxed));
}

bool kernelPathAvailable(KernelPath path) {
    if (path == KernelPath::Portable) return true;
    static const bool wide = processorHasWide();
    return path == KernelPath::Wide && wide;
}

void setKernelPath(KernelPath path) {
    if (kernelPathAvailable(path)) pathInForce().store(static_cast<int>(path), std::memory_order_relaxed);
}
