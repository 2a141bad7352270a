// The notation model's share of the engine object. The engine object
// (SVX_ENGN, engine/svx.h) is built in layers, one per stage: this record,
// then the reader's, the notation's, the layout's and the drawing's, each
// deriving from the one below. A function of a stage takes the record of
// its own stage, so it sees what the stages below keep and nothing above.
// No stage keeps anything at file scope: all that a song's reading, layout
// and drawing remember lives here, so two engine objects work side by side.
#pragma once

#include "model/leftout.h"
#include "model/measure.h"
#include "model/model.h"
#include "model/settings.h"
#include "model/smfimage.h"
#include "model/support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NMidiText;

struct SvxModelState {
    SvxModelState() = default;
    SvxModelState(const SvxModelState&) = delete;
    SvxModelState& operator=(const SvxModelState&) = delete;

    // The settings-text model (owned by the engine object; null before the
    // first file).
    NMidiText* GetMidiText() const { return midiText; }
    bool IsReady() const { return readyFlag != 0; }

    System* system = nullptr;                 // null when no layout exists
    std::vector<std::string> upperChords;     // chord-pattern lists (CP932)
    std::vector<std::string> lowerChords;
    int reduction = 100;                      // current reduction percentage
    int lineInterval = 20;                    // staff line interval in layout units
    std::string midiPath;
    std::string textPath;
    SmfImage image;                           // own copy of the SMF image, judged
    // Counts the images LoadFile took: a new image may lie where an earlier
    // one lay, so its place alone does not tell it from that one.
    uint64_t imageSerial = 0;
    NMidiText* midiText = nullptr;            // owned by the engine object
    // How a text model that goes with changes writes itself (the question
    // of its destructor): the engine object points this at the writer of
    // its stage table; unset, the model writes itself.
    std::function<void(NMidiText*, int save)> writeMidiText;
    int pageCount = 0;
    int readyFlag = 0;
    uint16_t partChannel[16] = {};            // MIDI channel of each GS part
    uint16_t rhythmMask = 0;                  // bit c-1: channel c is a drum channel
    std::unique_ptr<DrumEntry[]> drumMap;     // made on first use
    int earliestNote = -1;                    // for the upbeat option
    PageState* pageStates = nullptr;
    // The snapshots in list order, kept as the list grows, so that finding a
    // page does not walk the list (see PageStateIndex).
    struct {
        std::vector<PageState*> states;
        bool pagesInOrder = true;     // pages never go down along the list
        bool measuresInOrder = true;  // nor first measures, nor their ends
    } pageIndex;
    // The song's measures by number, kept as the list grows (see GetMeasure).
    std::vector<Measure*> measureIndex;
    const Song* measureIndexSong = nullptr;
    NMemory pool;
    RowMask rowMask = {};                     // staff rows to show (empty: all)
    RowMask workRowMask = {};
    // The drawing side's measurements (never null once the engine object
    // is built; a bare record answers 0 through NoMeasure).
    ScoreMeasure* measure = nullptr;
    // The settings this engine reads and writes: the store whoever made the
    // engine gave it (the program hands every engine its one store, so that
    // the engines and the program's windows share one session on the
    // settings file), else a store of the engine's own over the user's
    // folders, made when first asked for.
    SettingsStore* settingsStore = nullptr;
    SettingsStore& Settings()
    {
        if (settingsStore)
            return *settingsStore;
        if (!ownSettings)
            ownSettings = std::make_unique<SettingsStore>();
        return *ownSettings;
    }
    std::unique_ptr<SettingsStore> ownSettings;
    // Who hears what a limit of the engine left out of the song (unset: the
    // engine's own box), and the limits told about `image` so far: each is
    // told once for an image (see model/leftout.h).
    LeftOutSink leftOutSink;
    struct {
        const uint8_t* image = nullptr;
        uint64_t serial = 0;  // imageSerial of that image
        std::vector<LeftOutTold> told;
    } limitsTold;
};

// The song of the engine's layout; null when there is none.
inline Song* SongOf(SvxModelState* engine)
{
    return engine && engine->system ? engine->system->song : nullptr;
}
