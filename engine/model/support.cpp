/*
 * Puts the engine's dialogs, memory pool, CP932 lead-byte test and number parsing on top of the
 * platform layer. A pool keeps each block it hands out in a numbered slot of a chain of 50-slot
 * blocks. A hash map from pointer to slot lets Free find a slot at once, and a min-heap of freed
 * slots lets the next allocation reuse the lowest one. The nalloc wrappers report a failed
 * allocation in a box, and the engine-object forms also send a memory notice through TellLeftOut.
 */
#include "model/support.h"

#include "model/leftout.h"
#include "model/state.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <climits>
#include <cstdlib>
#include <new>

bool nMessageBox(const std::string& text, const std::string& caption, int style)
{
    // A style other than 0 or 1 shows nothing and reports success.
    if (style != 0 && style != 1)
        return true;
    platform::MessageRequest r;
    r.text = text;
    r.caption = platform::Cp932Cut(caption, 519);
    r.icon = platform::MsgIcon::Question;
    if (style == 0) {
        r.buttons = platform::MsgButtons::YesNo;
        r.defaultAnswer = platform::MsgAnswer::No;
        return platform::ShowMessage(r) == platform::MsgAnswer::Yes;
    }
    r.buttons = platform::MsgButtons::Ok;
    r.defaultAnswer = platform::MsgAnswer::Ok;
    platform::ShowMessage(r);
    return true;
}

void nError(SvxModelState*, const std::string& text, const std::string& caption)
{
    nMessageBox(text, caption, 1);
}

void*& NMemory::slot(int k)
{
    // For example, slot 123 lies in block 2 at position 23.
    return blocks_[static_cast<size_t>(k / NMemoryObject::kSlots)]->slots[k % NMemoryObject::kSlots];
}

void* NMemory::Alloc(size_t size)
{
    return take(size, true);
}

void* NMemory::AllocUncleared(size_t size)
{
    return take(size, false);
}

void* NMemory::take(size_t size, bool clear)
{
    // A zero size becomes 1 so that malloc(0), which may return null, is not taken as a failure.
    if (size == 0)
        size = 1;
    if (failForTest_)
        return nullptr;
    int k;
    if (!freeSlots_.empty()) {
        // The first free slot below the high-water mark.
        k = freeSlots_.top();
        freeSlots_.pop();
    } else {
        // A block is added only when the high-water mark reaches a multiple of 50: count_ 50 makes
        // the block for slots 50 to 99.
        if (count_ % NMemoryObject::kSlots == 0) {
            auto* nb = new (std::nothrow) NMemoryObject;
            if (!nb)
                return nullptr;
            // The block is deleted before it is linked if blocks_ cannot grow, so the chain and
            // blocks_ stay in step.
            try {
                blocks_.push_back(nb);
            } catch (...) {
                delete nb;
                return nullptr;
            }
            *tail_ = nb;
            tail_ = &nb->next;
        }
        k = count_++;
    }
    void* p = clear ? std::calloc(size, 1) : std::malloc(size);
    if (p) {
        try {
            // If the map cannot record the block, the block is freed and the call fails like a
            // failed malloc.
            where_.emplace(p, k);
        } catch (...) {
            std::free(p);
            p = nullptr;
        }
    }
    slot(k) = p;
    // count_ has already moved past k, so a failed slot must go back to the heap.
    if (!p)
        freeSlots_.push(k); // stays null and is reused by the next allocation
    return p;
}

void NMemory::Free(void* block)
{
    if (!block)
        return;
    auto it = where_.find(block);
    // A pointer not in the map is left alone rather than freed.
    if (it == where_.end())
        return;
    const int k = it->second;
    where_.erase(it);
    std::free(block);
    slot(k) = nullptr;
    freeSlots_.push(k);
}

void NMemory::FreeAll()
{
    // FreeAll walks the chain rather than the map; free on an empty slot does nothing.
    NMemoryObject* b = first_;
    while (b) {
        for (void*& s : b->slots) {
            std::free(s);
            s = nullptr;
        }
        NMemoryObject* next = b->next;
        delete b;
        b = next;
    }
    first_ = nullptr;
    tail_ = &first_;
    count_ = 0;
    blocks_.clear();
    where_.clear();
    freeSlots_ = {};
}

int NMemory::blockCount() const
{
    return static_cast<int>(blocks_.size());
}

int NMemory::liveCount() const
{
    return static_cast<int>(where_.size());
}

void* nalloc(NMemory& pool, size_t size)
{
    void* p = pool.Alloc(size == 0 ? 1 : size);
    if (!p)
        nError(nullptr, "Too many allocations", "nalloc");
    return p;
}

namespace {

// What needed the block that could not be had is missing from the song's
// pages: the engine's caller hears of it.
void tellMemoryRanOut(SvxModelState* engine)
{
    LeftOut notice;
    notice.kind = ScoreLimit::Memory;
    TellLeftOut(engine, notice);
}

} // namespace

void* nalloc(SvxModelState* engine, size_t size)
{
    // Besides the box, the engine hears that something is missing from the song's pages.
    void* p = nalloc(engine->pool, size);
    if (!p)
        tellMemoryRanOut(engine);
    return p;
}

void* nallocUncleared(SvxModelState* engine, size_t size)
{
    // This calls the pool directly, so it gives both the box and the notice itself.
    void* p = engine->pool.AllocUncleared(size == 0 ? 1 : size);
    if (!p) {
        nError(nullptr, "Too many allocations", "nalloc");
        tellMemoryRanOut(engine);
    }
    return p;
}

void nfree(SvxModelState* engine, void* block)
{
    if (engine)
        engine->pool.Free(block);
}

namespace {

struct LeadTable {
    bool flags[256] = {};
    constexpr LeadTable()
    {
        for (int c = 0; c < 256; ++c)
            flags[c] = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    }
};

constexpr LeadTable kLead;

} // namespace

bool IsLeadByte(uint16_t value)
{
    // Only the high byte is tested: 0x8240 has high byte 0x82, so it is a lead byte.
    return kLead.flags[(value >> 8) & 0xFF];
}

int ParseSignedInt(const char* text)
{
    if (!text)
        return 0;
    long long n = 0;
    bool negative = false;
    // The text "12-3" reads 1 and 2, turns negative at the '-', then reads 3, giving -123.
    for (const char* p = text; *p; ++p) {
        if (*p == '-') {
            negative = true;
        } else if (*p >= '0' && *p <= '9') {
            n = n * 10 + (*p - '0');
            // Capping at INT_MAX + 1 lets a negative result reach INT_MIN, while a positive one is
            // cut to INT_MAX below.
            if (n > static_cast<long long>(INT_MAX) + 1)
                n = static_cast<long long>(INT_MAX) + 1;
        } else {
            break;
        }
    }
    if (negative)
        return static_cast<int>(-n);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

const char* const kMsgNotFoundMidi = "Not found MIDI File.";
const char* const kCaptionFileError = "FILE ERROR";
const char* const kCaptionAbort = "\x92\x86\x92\x66\x8F\x88\x97\x9D"; // 中断処理
