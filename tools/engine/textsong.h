// A song shaped as the first notation step leaves it just before the
// settings text is read: the header read, the tracks made with their staff
// rows, a 4/4 metre and C major, the first track's notes read. The
// settings-text tests, the fuzz target of the text reader and the seed
// writer put it in place of the notation steps, so that the reader meets
// the song it would meet in a layout.
#pragma once

#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "engine/read/textread.h"

#include <cstdint>
#include <string>
#include <vector>

namespace textsong {

struct SongShape {
    int tracks = 3;
    bool firstHasNotes = false;
    int division = 480; // the file's
    int format = 1;
};

// The shape the first byte of an input of the settings-text fuzz target
// stands for: track count - 1 in bits 0-3, whether the first track has
// notes (bit 4), format 0 (bit 5), the division (bits 6-7: 480, 96, 100, 1).
inline SongShape ShapeOfByte(uint8_t b)
{
    static const int kDivisions[4] = {480, 96, 100, 1};
    SongShape s;
    s.tracks = 1 + (b & 0x0F);
    s.firstHasNotes = (b & 0x10) != 0;
    s.format = (b & 0x20) ? 0 : 1;
    s.division = kDivisions[(b >> 6) & 3];
    return s;
}

// The header chunk of a Standard MIDI File of that shape.
inline std::vector<uint8_t> HeaderImage(const SongShape& s)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(s.format), 0, static_cast<uint8_t>(s.tracks),
            static_cast<uint8_t>(s.division >> 8), static_cast<uint8_t>(s.division & 0xFF)};
}

// Fills the engine's (allocated) Song as the first notation step leaves it
// before the text is read. The first track's note is one quarter of middle
// C at tick 0: the reader asks only whether the track has notes.
inline void ShapeSong(SVX_ENGN* e, const SongShape& s)
{
    Song* song = e->system->song;
    song->division = s.division % 3 ? s.division * 3 : s.division;
    song->format = static_cast<uint16_t>(s.format);
    AllocTracks(e, s.tracks);
    int k = 0;
    for (Track* t = e->system->tracks; t; t = t->next, ++k)
        t->dan_no = static_cast<int8_t>(k);
    SizeDanTable(e, s.tracks);
    Meter m{};
    m.numerator = 4;
    m.denominator = 4;
    AddMeter(e, m);
    Key key{};
    key.keyIndex = 7;
    AddKey(e, key);
    if (s.firstHasNotes) {
        Track* t = GetTrack(e, 0);
        Note* n = MIDI_AllocNote(e);
        n->len = song->division;
        n->pitch = 60;
        t->notes = n;
        t->note_count = 1;
    }
}

// The text the writer makes of `text` (CP932) once the text model has read
// it, with `settings`, through a stand-in for the notation steps that
// shapes the song and reads the text without lyric merging.
inline std::string WrittenText(const SongShape& shape, const std::string& text, PrintSettings settings)
{
    NScorvexFilenames engine;
    auto* model = new NMidiText(&engine);
    engine.SetMidiText(model);
    engine.image = HeaderImage(shape);
    engine.stages.nmain = [shape](SVX_ENGN* e) {
        ShapeSong(e, shape);
        read_miditext(e, 0);
        return 0;
    };
    model->ReplaceMidiText(text.c_str());
    model->ReadMidiText(&settings);
    model->WriteMidiText(0);
    const char* out = model->GetText();
    return out ? std::string(out) : std::string();
}

} // namespace textsong
