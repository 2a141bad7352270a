// Builds tracks of step events from a compact notation, for the tests:
//   N60:480:450[:vel]   note 60, step 480, gate 450 (velocity 100)
//   FD  F9  F8*3        measure end, repeat start, repeat end with count 3
//   FC2                 same measure as measure 2 (link unresolved)
//   F5-2                music key, two flats
//   C:EB:0:7:100        command kind 0xEB, step 0, values 7 and 100
//   W:EE:0:-200         command with bytes 6-9 as one number (bend)
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepadtest {

inline std::vector<tonepad::SeqEvent> Events(const std::string& text)
{
    std::vector<tonepad::SeqEvent> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        tonepad::SeqEvent e;
        auto parts = [&](const std::string& s) {
            std::vector<std::string> p;
            std::string cur;
            for (char ch : s) {
                if (ch == ':') {
                    p.push_back(cur);
                    cur.clear();
                } else {
                    cur += ch;
                }
            }
            p.push_back(cur);
            return p;
        };
        if (tok[0] == 'N') {
            auto p = parts(tok.substr(1));
            e.setKind(static_cast<uint8_t>(std::stoi(p.at(0))));
            e.setStep(static_cast<uint32_t>(std::stoul(p.at(1))));
            e.setGate(static_cast<uint16_t>(std::stoi(p.at(2))));
            e.setVelocity(static_cast<uint8_t>(p.size() > 3 ? std::stoi(p[3]) : 100));
        } else if (tok == "FD" || tok == "F9") {
            e.setKind(tok == "FD" ? 0xFD : 0xF9);
        } else if (tok.rfind("F8*", 0) == 0) {
            e.setKind(0xF8);
            e.setStep(static_cast<uint32_t>(std::stoul(tok.substr(3))));
        } else if (tok.rfind("FC", 0) == 0) {
            int m = std::stoi(tok.substr(2));
            e.setKind(0xFC);
            e.setStep(static_cast<uint32_t>(m));
            e.setWide(m);
            e.setLink(-1);
        } else if (tok.rfind("F5", 0) == 0) {
            e.setKind(0xF5);
            e.setU8(7, static_cast<uint8_t>(static_cast<int8_t>(std::stoi(tok.substr(2)))));
        } else if (tok[0] == 'C' || tok[0] == 'W') {
            auto p = parts(tok.substr(2));
            e.setKind(static_cast<uint8_t>(std::stoi(p.at(0), nullptr, 16)));
            e.setStep(static_cast<uint32_t>(std::stoul(p.at(1))));
            if (tok[0] == 'C') {
                e.setValue1(static_cast<uint16_t>(std::stoi(p.at(2))));
                e.setValue2(static_cast<uint8_t>(p.size() > 3 ? std::stoi(p[3]) : 0));
            } else {
                e.setWide(std::stoi(p.at(2)));
            }
        } else {
            ADD_FAILURE() << "unknown token " << tok;
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// Fills the track with the events (appending) and returns it.
inline tonepad::TrackRecord* Fill(tonepad::Model& m, tonepad::TrackRecord* t, const std::vector<tonepad::SeqEvent>& events)
{
    for (const tonepad::SeqEvent& e : events) {
        tonepad::SeqEvent* slot = m.EventAt(t, t->eventCount);
        EXPECT_NE(slot, nullptr);
        if (!slot)
            break;
        *slot = e;
    }
    return t;
}

// A model with one empty track (channel 0, port 0) and notices recorded.
struct SongFixture {
    tonepad::Model m;
    std::vector<std::string> notices;
    SongFixture()
    {
        m.noticeSink = [this](const std::string& s) { notices.push_back(s); };
        m.ClearSong(0);
        m.AddTracks(1);
    }
    tonepad::TrackRecord* track(int i = 0) { return m.TrackByIndex(i); }
    tonepad::TrackRecord* build(const std::string& text)
    {
        return Fill(m, track(), Events(text));
    }
};

} // namespace tonepadtest
