/*
 * Hands out 32-bit handles made of the entry's generation shifted into the top byte and its index
 * plus 1 in the low 24 bits. find takes a handle apart and accepts it only if its entry is in use
 * with the same generation. Release and Clear raise the generation and put the index on free_,
 * which Add reuses before it grows the table.
 */
#include "tonepad/model/attach.h"

#include <new>
#include <utility>

namespace tonepad {

uint32_t AttachmentStore::Add(Bytes bytes)
{
    try {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            // The index plus 1 must fit in 24 bits, so there are at most 2^24 - 1 entries.
            if (entries_.size() >= kIndexMask)
                return 0;
            entries_.emplace_back();
            index = static_cast<uint32_t>(entries_.size() - 1);
        }
        Entry& e = entries_[index];
        e.bytes = std::move(bytes);
        e.used = true;
        ++live_;
        // Index 0 at generation 1 gives 0x01000001; the +1 keeps every handle nonzero.
        return (static_cast<uint32_t>(e.generation) << kIndexBits) | (index + 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

AttachmentStore::Entry* AttachmentStore::find(uint32_t handle)
{
    uint32_t slot = handle & kIndexMask;
    uint32_t generation = handle >> kIndexBits;
    // Slot 0 rejects handle 0, and generation 0 rejects any number below 2^24.
    if (slot == 0 || generation == 0 || slot > entries_.size())
        return nullptr;
    Entry& e = entries_[slot - 1];
    if (!e.used || e.generation != generation)
        return nullptr;
    return &e;
}

AttachmentStore::Bytes* AttachmentStore::Get(uint32_t handle)
{
    Entry* e = find(handle);
    return e ? &e->bytes : nullptr;
}

const AttachmentStore::Bytes* AttachmentStore::Get(uint32_t handle) const
{
    return const_cast<AttachmentStore*>(this)->Get(handle);
}

void AttachmentStore::Release(uint32_t handle)
{
    Entry* e = find(handle);
    if (!e)
        return;
    e->bytes = Bytes();
    e->used = false;
    // The generation wraps from 255 to 1, skipping 0, so a slot's handle repeats after 255
    // releases.
    e->generation = static_cast<uint8_t>(e->generation == 255 ? 1 : e->generation + 1);
    free_.push_back((handle & kIndexMask) - 1);
    --live_;
}

void AttachmentStore::Clear()
{
    // Keep the generations, so that old handles stay stale after the clear.
    free_.clear();
    // The indexes are pushed from the top down, so free_.back() is index 0 and the next Add fills
    // the lowest slot first.
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& e = entries_[i];
        if (e.used) {
            e.bytes = Bytes();
            e.used = false;
            e.generation = static_cast<uint8_t>(e.generation == 255 ? 1 : e.generation + 1);
        }
        free_.push_back(static_cast<uint32_t>(i));
    }
    live_ = 0;
}

} // namespace tonepad
