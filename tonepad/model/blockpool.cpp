/*
 * owned_ owns every block ever allocated, while free_ and inUse_ hold raw pointers into it;
 * TakeBlock and the Return methods move a pointer between those two. FreeBlockPool destroys every
 * block, so no block taken earlier may be used after it.
 */
#include "tonepad/model/blockpool.h"

#include <new>

namespace tonepad {

EventBlock* BlockPool::allocate()
{
    if (owned_.size() >= limit_)
        return nullptr;
    try {
        owned_.reserve(owned_.size() + 1);
        // free_ is given room for every owned block, so returning any block, including in
        // TakeBlock's catch, never needs to grow it.
        free_.reserve(owned_.size() + 1);
        owned_.push_back(std::unique_ptr<EventBlock>(new EventBlock())); // zeroed
        return owned_.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int BlockPool::InitBlockPool()
{
    for (int i = 0; i < kPreallocatedBlocks; ++i) {
        EventBlock* b = allocate();
        if (!b)
            break;
        free_.push_back(b);
    }
    return FreeBlockCount();
}

EventBlock* BlockPool::TakeBlock()
{
    EventBlock* b;
    if (!free_.empty()) {
        b = free_.back();
        free_.pop_back();
    } else {
        b = allocate();
        if (!b)
            return nullptr;
    }
    try {
        inUse_.insert(b);
    } catch (const std::bad_alloc&) {
        free_.push_back(b); // room for it was reserved when it was allocated
        return nullptr;
    }
    return b;
}

void BlockPool::ReturnBlock(EventBlock* block)
{
    // erase returns 0 for a pointer that is not in use, so returning a block twice does not put it
    // on free_ twice.
    if (!block || inUse_.erase(block) == 0)
        return;
    free_.push_back(block);
}

void BlockPool::ReturnAllBlocks()
{
    for (EventBlock* b : inUse_)
        free_.push_back(b);
    inUse_.clear();
}

void BlockPool::FreeBlockPool()
{
    inUse_.clear();
    free_.clear();
    owned_.clear();
}

} // namespace tonepad
