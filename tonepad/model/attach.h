// The table of attached bytes (exclusive bodies, comments, external
// commands). An event holds a 32-bit handle into it in bytes 6-9, never an
// address. A handle carries a generation in its top byte, so a handle whose
// entry was freed (or a number that was never a handle, such as a gate and a
// velocity) finds nothing instead of someone else's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonepad {

class AttachmentStore {
public:
    using Bytes = std::vector<uint8_t>;

    // Stores the bytes; returns their handle (never 0), or 0 when the table
    // is full or memory cannot be had.
    uint32_t Add(Bytes bytes);
    // The bytes of a handle, or null when the handle is 0, stale or unknown.
    Bytes* Get(uint32_t handle);
    const Bytes* Get(uint32_t handle) const;
    // Frees the entry; a stale or unknown handle changes nothing.
    void Release(uint32_t handle);
    // Frees every entry; every handle given out so far turns stale.
    void Clear();

    size_t LiveCount() const { return live_; }

private:
    struct Entry {
        Bytes bytes;
        uint8_t generation = 1; // 1-255; 0 never appears in a live handle
        bool used = false;
    };
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

    Entry* find(uint32_t handle);

    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

} // namespace tonepad
