#include "platform/heap.h"

#include <algorithm>
#include <climits>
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
    // than mapping them anew and handing them back each time. The stretch
    // grown ahead stays too.
    constexpr size_t kKeep = size_t(64) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(std::max(kKeep, hugeBytes + kKeep), INT_MAX)));
    mallopt(M_TOP_PAD, 16 << 20);
    if (hugeBytes == 0)
        return 0;
    // One block as large as the stretch wanted, given back at once, grows
    // the heap's top by that much; nothing of it is touched yet. Blocks
    // this large are otherwise mapped apart from the heap: mapping is off
    // while it is taken. The pointer is volatile so that the compiler keeps
    // a pair of calls that would otherwise cancel out.
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    mallopt(M_MMAP_MAX, 0);
    void* volatile grow = std::malloc(hugeBytes);
    mallopt(M_MMAP_MAX, 65536);
    if (!grow)
        return 0;
    std::free(grow);
    const struct mallinfo2 info = mallinfo2();
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    // A heap that could not grow in place is left as it is.
    if (top == static_cast<uintptr_t>(-1) || before == static_cast<uintptr_t>(-1) || top < before + hugeBytes ||
        info.arena == 0 || info.arena > top)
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

size_t TuneHeapForLayout(LayoutRun run)
{
    return TuneHeapForLayout(run == LayoutRun::OnePrint ? size_t(512) << 20 : size_t(24) << 20);
}

} // namespace platform
