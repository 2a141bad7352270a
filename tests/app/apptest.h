// Helpers of the song-model tests: events read from the bytes a file holds,
// songs read from images, and a readable dump of a song for comparisons.
#pragma once

#include "app/model/smfio.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

using Bytes = std::vector<uint8_t>;

// Reads `messages` (each at delta 0, closed by an end of track) into a
// fresh track of `song`; returns the track.
inline TTRACK* ReadMessages(TSONG& song, const std::vector<Bytes>& messages)
{
    Bytes data;
    for (const Bytes& m : messages) {
        data.push_back(0x00);
        data.insert(data.end(), m.begin(), m.end());
    }
    const uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
    data.insert(data.end(), eot, eot + 4);
    TTRACK* t = song.AddTrack("t");
    readSMFTrack(nullptr, song, data.data(), data.size(), *t);
    return t;
}

// The event before the end of track.
inline TEVENT* LastBeforeEnd(TTRACK* t)
{
    TEVENT* prev = nullptr;
    for (TEVENT* e = t->events; e && !e->IsEndOfTrack(); e = e->next)
        prev = e;
    return prev;
}

inline Bytes FileBytes(const TEVENT& e, bool forFile)
{
    Bytes b(e.GetBytes(nullptr, forFile));
    size_t n = e.GetBytes(b.data(), forFile);
    b.resize(n);
    return b;
}

inline std::string Hex(const TEVENT& e)
{
    std::string s;
    e.HexText(s);
    return s;
}

inline std::string Column(const TEVENT& e, int code)
{
    std::string s;
    e.ColumnText(s, code);
    return s;
}

// One line per event: track, tick, position, hex text of the file bytes.
inline std::string Dump(const TSONG& song)
{
    std::string out = "division " + std::to_string(song.division) + " tempo " + std::to_string(song.tempo) + "\n";
    int i = 0;
    for (TTRACK* t = song.tracks; t; t = t->next, ++i) {
        out += "track " + std::to_string(i) + " '" + t->name + "' " + std::to_string(t->eventCount) + "\n";
        for (TEVENT* e = t->events; e; e = e->next) {
            char head[64];
            std::snprintf(head, sizeof head, "  %u %d:%d:%d", e->tick, e->measure, e->beat, e->beatTick);
            out += head;
            for (uint8_t b : FileBytes(*e, true)) {
                char h[4];
                std::snprintf(h, sizeof h, " %02X", b);
                out += h;
            }
            out += "\n";
        }
    }
    return out;
}

inline std::unique_ptr<TSONG> Read(const Bytes& image, SmfHost* host = nullptr, int* result = nullptr)
{
    auto song = std::make_unique<TSONG>();
    int r = readSMF(host, *song, image.data(), image.size(), kSmfNewSong);
    if (result)
        *result = r;
    return song;
}

inline Bytes Write(const TSONG& song, SmfHost* host = nullptr)
{
    Bytes image;
    if (!WriteSmfImage(host, song, image))
        return {};
    return image;
}

} // namespace apptest
