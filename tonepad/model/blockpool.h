// The pool of 16 KB event blocks shared by all tracks. Blocks taken by a
// track go back to the pool when the track no longer needs them and stay
// there (allocated) until the pool is freed at shutdown.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

#include "tonepad/model/seqevent.h"

namespace tonepad {

class BlockPool {
public:
    BlockPool() = default;
    ~BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // At start: up to 50 zeroed blocks onto the free list. Returns the number
    // of free blocks.
    int InitBlockPool();
    int FreeBlockCount() const { return static_cast<int>(free_.size()); }
    int UsedBlockCount() const { return static_cast<int>(inUse_.size()); }
    // A block for a track: the most recently returned free block, else a new
    // one. Null when no block can be had.
    EventBlock* TakeBlock();
    // Gives a block back; a block that is not in use changes nothing.
    void ReturnBlock(EventBlock* block);
    void ReturnAllBlocks();
    // At shutdown: frees every block, free or in use.
    void FreeBlockPool();

    // The most blocks the pool may own (as when memory runs out); for tests.
    void SetBlockLimit(size_t limit) { limit_ = limit; }

private:
    EventBlock* allocate();

    std::vector<std::unique_ptr<EventBlock>> owned_;
    std::vector<EventBlock*> free_; // back = head of the free list
    std::unordered_set<EventBlock*> inUse_;
    size_t limit_ = static_cast<size_t>(-1);
};

} // namespace tonepad
