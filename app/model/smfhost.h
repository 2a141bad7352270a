// What the SMF reader and writer report on the main window: the summary of
// the file header in the header label (text and colour), one track-list
// entry per track read, and the writer's progress in the status bar. The
// main window implements it; SmfHostLog records everything for tests and
// for headless callers.
#pragma once

#include "app/model/events.h"

#include <cstdint>
#include <string>
#include <vector>

class SmfHost {
public:
    virtual ~SmfHost() = default;

    // The header label's whole text (CP932) and font colour (0x00BBGGRR).
    virtual void SetHeaderLabel(const std::string& text, uint32_t colour) {}
    // Empties the track list.
    virtual void ClearTrackList() {}
    // Appends an entry (TrackListEntry) to the track list.
    virtual void AddTrackListEntry(const std::string& text) {}
    // The status bar's text.
    virtual void SetStatusText(const std::string& text) {}
    // The event template list that labels the events (null: none).
    virtual const TTONEGENERATOR* Templates() const { return nullptr; }
    // The song was read without parts of the file (told to the user).
    virtual void PartsLeftOut() {}
};

// The track list's entry for the song's track `index` named `name` (CP932):
// "Tr." index " " name. The list numbers tracks as the song and every
// message do, so it is made anew from the song after every edit.
inline std::string TrackListEntry(int index, const std::string& name)
{
    return "Tr." + std::to_string(index) + " " + name;
}

// Records what the reader and writer report.
class SmfHostLog : public SmfHost {
public:
    void SetHeaderLabel(const std::string& text, uint32_t colour) override
    {
        header = text;
        headerColour = colour;
    }
    void ClearTrackList() override { trackList.clear(); }
    void AddTrackListEntry(const std::string& text) override { trackList.push_back(text); }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    const TTONEGENERATOR* Templates() const override { return templates; }
    void PartsLeftOut() override { leftOut = true; }

    std::string header;
    uint32_t headerColour = 0;
    std::vector<std::string> trackList;
    std::vector<std::string> statusTexts;
    const TTONEGENERATOR* templates = nullptr;
    bool leftOut = false;
};
