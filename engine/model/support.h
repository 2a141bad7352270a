// Small services on which the whole engine stands: its message box, its pool
// of zeroed memory and two text helpers.
#pragma once

#include "common/chain.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct SvxModelState;

// Message box of the engine. Texts are CP932.
//   style 0: Yes/No question; true when the answer is Yes.
//   style 1: OK box; true when it is closed.
//   any other style: shows nothing, true.
// The caption is cut to 519 bytes (at a character boundary).
bool nMessageBox(const std::string& text, const std::string& caption, int style);
// An OK box; processing goes on after it is closed.
void nError(SvxModelState* engine, const std::string& text, const std::string& caption);

// One block of the pool: 50 slots.
struct NMemoryObject {
    static constexpr int kSlots = 50;
    NMemoryObject* next = nullptr;
    void* slots[kSlots] = {};
};

// The engine object's pool of blocks, zeroed unless asked otherwise. Slot k
// lies in block k / 50 at position k mod 50; `count` is a high-water mark of
// the slots handed out since the pool was last emptied.
class NMemory {
public:
    NMemory() = default;
    ~NMemory() { FreeAll(); }
    NMemory(const NMemory&) = delete;
    NMemory& operator=(const NMemory&) = delete;

    // A zero-filled block of `size` bytes (0 is taken as 1), or null when
    // memory cannot be had; a freed slot is reused before the pool grows.
    void* Alloc(size_t size);
    // The same, but its bytes are left as they come: for a record whose
    // every part is written before it is read.
    void* AllocUncleared(size_t size);
    // Gives one block back; a pointer the pool did not hand out changes nothing.
    void Free(void* block);
    // Frees every block and every slot block; the pool is empty and usable.
    void FreeAll();

    int count() const { return count_; }
    int blockCount() const;          // number of NMemoryObject blocks
    int liveCount() const;           // slots holding a block

    // For tests: make the next allocations fail, as when memory runs out.
    void failAllocationsForTest(bool fail) { failForTest_ = fail; }

private:
    void*& slot(int k);
    void* take(size_t size, bool clear);

    int count_ = 0;
    NMemoryObject* first_ = nullptr;
    NMemoryObject** tail_ = &first_;
    bool failForTest_ = false;
    // Indexes over the slots, so that neither an allocation nor a free has
    // to search them: the slot blocks in order, the slot of each block
    // handed out, and the free slots below the high-water mark (lowest
    // first, the slot the search from slot 0 would find).
    std::vector<NMemoryObject*> blocks_;
    std::unordered_map<void*, int> where_;
    std::priority_queue<int, std::vector<int>, std::greater<int>> freeSlots_;
};

using common::DeleteChain;

// A zero-filled block from `pool`; on failure shows "Too many allocations"
// (caption "nalloc") and returns null.
void* nalloc(NMemory& pool, size_t size);
// The same from the engine object's pool.
void* nalloc(SvxModelState* engine, size_t size);
// The same, its bytes left as they come.
void* nallocUncleared(SvxModelState* engine, size_t size);
// Gives one block back to the engine object's pool (null is ignored).
void nfree(SvxModelState* engine, void* block);

// `count` zero-filled records of a plain type from the engine object's pool
// (the pool neither constructs nor destroys them), or null.
template <class T>
T* nallocRecord(SvxModelState* engine, size_t count = 1)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "pool records are plain data");
    return static_cast<T*>(nalloc(engine, sizeof(T) * count));
}

// The same, the records left as they come: the caller writes every part of
// one before it reads it.
template <class T>
T* nallocUnclearedRecord(SvxModelState* engine, size_t count = 1)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "pool records are plain data");
    return static_cast<T*>(nallocUncleared(engine, sizeof(T) * count));
}

// True when the high byte of `value` is a CP932 lead byte (0x81-0x9F or
// 0xE0-0xFC).
bool IsLeadByte(uint16_t value);
// The same for one byte.
inline bool IsLeadByteChar(unsigned char c)
{
    return IsLeadByte(static_cast<uint16_t>(c << 8));
}

// Reads a signed number: digits accumulate from the start; a minus sign
// anywhere before the first character that is neither a digit nor a minus
// makes the result negative; scanning stops at any other character. Null or
// empty gives 0. The result saturates at the limits of int.
int ParseSignedInt(const char* text);

// Messages of the engine (CP932 where they hold Japanese).
extern const char* const kMsgNotFoundMidi;      // "Not found MIDI File."
extern const char* const kCaptionFileError;     // "FILE ERROR"
extern const char* const kCaptionAbort;         // "中断処理"
