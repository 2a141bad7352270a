// SVXMASTER: what every score window of the open song shares. The master
// settings text (as the full-score window last handed it over), the song
// written as a Standard MIDI File image that the engines lay out, the one
// PrintSettings record all score windows use and a kept copy of it while the
// karaoke view runs.
//
// There is one master or none: the first score window after a file is
// opened makes it, opening another file or closing the program frees it
// (FreeMaster), asking first whether to save a changed master text.
#pragma once

#include "engine/model/settings.h"
#include "engine/model/settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SVX_ENGN;
struct TrackRecordEdit;
namespace platform {
class DeviceContext;
}

class SVXMASTER {
public:
    // The song as an SMF image (empty when it cannot be written).
    using ImageSource = std::function<std::vector<uint8_t>()>;
    // Tells every score window but the one with this Tag to take the
    // master text again on its next refresh.
    using Invalidate = std::function<void(int tag)>;

    // Not modified, no text, a fresh image, no window shown alone; the text
    // path is the song's settings-text path.
    SVXMASTER(const std::string& midiPath, ImageSource source, Invalidate invalidate = {});
    SVXMASTER(const SVXMASTER&) = delete;
    SVXMASTER& operator=(const SVXMASTER&) = delete;

    // Frees the image and takes a new one from the source.
    void ReloadImage();
    // Keeps a copy of the shared settings and records the Tag of the window
    // shown alone (the karaoke view); RestoreSettings copies them back.
    void SaveSettings(int tag);
    void RestoreSettings();
    // True when no window is shown alone or `tag` is that window's.
    bool IsShown(int tag) const { return shownAlone == -1 || shownAlone == tag; }
    // The master text (CP932), null until one was set.
    const char* GetText() const { return text ? text->c_str() : nullptr; }
    // A null text changes nothing; otherwise the text becomes a copy of it,
    // the master is marked modified and the other score windows take it
    // again on their next refresh.
    void SetText(int tag, const char* newText);
    // The settings text follows an edit of the song's tracks (every record
    // stays with its track, engine/read/textfollow.h): the master text, or
    // while there is none the text file's, which the score windows read
    // then. The master takes the followed text (modified) only when it
    // differs; the score windows follow the edit themselves.
    void FollowTrackEdit(const TrackRecordEdit& edit);

    const uint8_t* Image() const { return image.empty() ? nullptr : image.data(); }
    long ImageSize() const { return static_cast<long>(image.size()); }

    uint8_t modified = 0;
    uint8_t dpi360 = 0;                 // the 360dpi switch the track windows take when they reload
    std::optional<std::string> text;    // the master text
    std::vector<uint8_t> image;         // the SMF image
    PrintSettings settings{};           // shared by every score window
    PrintSettings kept{};               // kept while the karaoke view runs
    int shownAlone = -1;                // Tag of the window shown alone, -1 = none
    std::string textPath;               // where the master text is saved

    ImageSource source;
    Invalidate invalidate;
};

// The one master, or null.
SVXMASTER* Master();
// Makes the master (a previous one is dropped unsaved: callers free it
// first with FreeMaster).
SVXMASTER* MakeMaster(const std::string& midiPath, SVXMASTER::ImageSource source, SVXMASTER::Invalidate invalidate);

// Only for the full-score window (Tag 0) and a changed settings-text model:
// regenerates the model's text, hands it to the master and clears the
// model's changed mark.
void CommitToMaster(SVXMASTER* master, SVX_ENGN* engine, int tag);

// When the master exists: saveMasterText, then no master.
void FreeMaster();

// When the master is modified, asks whether to save it (the question names
// the text path, also the caption; Yes and No, default No) and on Yes writes
// the master text to the text path as a whole (a temporary file renamed over
// it: a failed write is reported and leaves the file as it was). True unless
// a write failed.
bool saveMasterText(SVXMASTER* master);

// The same question with Cancel, asked while whatever is about
// to free the master can still be called off: false when the user cancels
// or the write failed. After No the master counts as unchanged, so that it
// is not asked about again when it goes.
bool AskToSaveMasterText(SVXMASTER* master);

// The question, in CP932.
extern const char* const kAskSaveMaster;
