// Looking at tracks in the edit tests: a compact dump in the notation of
// trackbuild.h, the events' absolute times, and a snapshot that compares
// tracks byte for byte (attached bytes by content, not by handle).
#pragma once

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tonepad/model/model.h"
#include "trackbuild.h"

namespace tonepadtest {

// "N60:480:450:100 C:EB:0:7:100 W:EE:0:-200 FD FC2 F9 F8*2 F5-2 FF"; a
// note's velocity always shows, a tie as a trailing "~".
inline std::string Dump(tonepad::Model& m, tonepad::TrackRecord* t)
{
    using namespace tonepad;
    std::ostringstream out;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        if (i)
            out << ' ';
        const uint8_t k = e.kind();
        char buf[64];
        if (IsNote(k)) {
            std::snprintf(buf, sizeof buf, "N%d:%u:%u:%u%s", k, e.step(), e.gate(), e.velocity(), e.tie() ? "~" : "");
        } else if (k == kKindMeasureEnd) {
            std::snprintf(buf, sizeof buf, "FD");
        } else if (k == kKindRepeatStart) {
            std::snprintf(buf, sizeof buf, "F9");
        } else if (k == kKindRepeatEnd) {
            std::snprintf(buf, sizeof buf, "F8*%u", e.step());
        } else if (k == kKindSameMeasure) {
            if (e.refMeasure() == kParkedMeasure)
                std::snprintf(buf, sizeof buf, "FC9998(%u)", e.step());
            else
                std::snprintf(buf, sizeof buf, "FC%d", e.refMeasure());
        } else if (k == kKindMusicKey) {
            std::snprintf(buf, sizeof buf, "F5%d", e.keySharps());
        } else if (k == kKindFree) {
            std::snprintf(buf, sizeof buf, "FF");
        } else if (k == kKindPitchBend) {
            std::snprintf(buf, sizeof buf, "W:EE:%u:%d", e.step(), e.bend());
        } else if (k == kKindTempo) {
            std::snprintf(buf, sizeof buf, "T:%u:%d:%u", e.step(), e.tempo(), e.factor());
        } else if (k == kKindComment) {
            const std::vector<uint8_t>* bytes = m.AttachedBytes(e);
            std::string text = bytes ? std::string(bytes->begin(), std::find(bytes->begin(), bytes->end(), 0))
                                     : std::string("?");
            std::snprintf(buf, sizeof buf, "M:%u:%s", e.step(), text.c_str());
        } else {
            std::snprintf(buf, sizeof buf, "C:%02X:%u:%u:%u", k, e.step(), e.value1(), e.value2());
        }
        out << buf;
    }
    return out.str();
}

// Every event as its bytes, with the attached bytes in place of their
// handle: two tracks with equal snapshots are the same song data.
struct Snapshot {
    std::vector<std::vector<uint8_t>> events;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot Snap(tonepad::Model& m, tonepad::TrackRecord* t)
{
    Snapshot s;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const tonepad::SeqEvent& e = *m.EventIfAny(t, i);
        std::vector<uint8_t> bytes(e.b.begin(), e.b.end());
        if (tonepad::HasAttachment(e.kind())) {
            std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);
            if (const std::vector<uint8_t>* a = m.AttachedBytes(e))
                bytes.insert(bytes.end(), a->begin(), a->end());
        }
        s.events.push_back(bytes);
    }
    return s;
}

// What sounds or acts when: (time, kind, first value, second value) of
// every event but rests, placeholders, free events and measure ends, in
// time order (events at one time in their order).
inline std::vector<std::tuple<int64_t, int, int, int>> Timeline(tonepad::Model& m, tonepad::TrackRecord* t)
{
    using namespace tonepad;
    std::vector<std::tuple<int64_t, int, int, int>> out;
    int64_t time = 0;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        const bool silent = IsNote(e.kind()) && (e.gate() == 0 || e.velocity() == 0);
        if (!silent && e.kind() != kKindFree && e.kind() != kKindMeasureEnd)
            out.emplace_back(time, e.kind(), e.u16(6), e.u8(8));
        if (IsTimed(e.kind()))
            time += e.step();
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    return out;
}

// The absolute time at which each event starts.
inline std::vector<int64_t> Times(tonepad::Model& m, tonepad::TrackRecord* t)
{
    std::vector<int64_t> out;
    int64_t time = 0;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const tonepad::SeqEvent& e = *m.EventIfAny(t, i);
        out.push_back(time);
        if (tonepad::IsTimed(e.kind()))
            time += e.step();
    }
    return out;
}

} // namespace tonepadtest
