// How the C library's heap is set up for laying out and printing scores.
//
// A print allocates tens of megabytes of small blocks (notes, events, page
// drawing) within a fraction of a second, and every fresh page of memory it
// touches costs a page fault. The heap is grown ahead of time (in address
// space only) and that stretch is offered to the kernel for transparent huge
// pages, so that the memory a song needs arrives 2 MB at a time instead of
// 4 KB at a time. Nothing changes when the C library or the kernel cannot do
// it.
#pragma once

#include <cstddef>

namespace platform {

// Call once, early in main, before the heap holds much. Keeps large blocks
// in the heap rather than mapping and unmapping them for each page, grows
// the heap by `hugeBytes` and asks for huge pages over it (0: none); that
// much stays with the process once freed.
// Returns the number of bytes advised for huge pages (0 when nothing was:
// another allocator in charge, no huge pages here, or a request refused).
size_t TuneHeapForLayout(size_t hugeBytes);

// Who lays songs out, for the start both programs share.
enum class LayoutRun {
    Windows,  // the program with its windows: songs come and go
    OnePrint, // one song engraved and printed, then the process ends
};

// The heap of a process that lays out songs as `run` does: the first 24 MB
// of a window's songs, and for a print, which ends with its song, the
// 512 MB a song of a million notes or a page of hostile drawing grows to.
// Returns what TuneHeapForLayout returns.
size_t TuneHeapForLayout(LayoutRun run);

} // namespace platform
