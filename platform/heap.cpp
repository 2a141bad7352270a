#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SVX_GLIBC_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

size_t TuneHeapForLayout(size_t hugeBytes)
{
#ifdef SVX_GLIBC_HEAP
    // Laying out and printing a score allocates and frees large blocks page
    // after page (note tables, page content): keep them in the heap rather
    // than mapping them anew and handing them back each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    if (hugeBytes == 0)
        return 0;
    // One block as large as the stretch wanted, given back at once, grows
    // the heap's top by that much (the trim threshold keeps it); nothing of
    // it is touched yet. The pointer is volatile so that the compiler keeps
    // a pair of calls that would otherwise cancel out.
    void* volatile grow = std::malloc(hugeBytes);
    if (!grow)
        return 0;
    std::free(grow);
    const struct mallinfo2 info = mallinfo2();
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    if (top == static_cast<uintptr_t>(-1) || info.arena == 0 || info.arena > top)
        return 0;
    // Huge pages lie on their own size: the advice covers the whole ones
    // inside the heap.
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t from = (top - info.arena + kHuge - 1) & ~(kHuge - 1);
    if (from >= top)
        return 0;
    if (madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE) != 0)
        return 0;
    return top - from;
#else
    (void)hugeBytes;
    return 0;
#endif
}

} // namespace platform
