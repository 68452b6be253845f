#pragma once

// Backs a large buffer with huge pages where the system allows it. A song fills
// tens of megabytes; touching them one 4 KiB page at a time costs more than the
// decoding itself on virtual machines, where every page fault is expensive.
// Advice only: nothing changes where the system declines it, and buffers under
// a few megabytes are left alone. Any thread; no allocation.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vell_audio {

inline void AdviseHugePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kWorthIt = 4u << 20;
    if (bytes < kWorthIt) return;
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(pageSize - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace vell_audio
