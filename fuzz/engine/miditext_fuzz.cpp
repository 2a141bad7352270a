// Feeds arbitrary bytes to the settings-text reader, as a layout reads it
// (lyric merging on) and as the text model reads it, and checks the round
// trip: the text written from what was read, read and written again, must
// settle (the second and third writing give the same bytes).
//
// The first input byte shapes the song the text is read into (track count,
// whether the first track has notes, format, division); the rest is the text.
#include "engine/miditext.h"
#include "engine/svx.h"
#include "engine/textread.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Shape {
    int tracks;
    bool firstHasNotes;
    int format;
    int division;  // the file's
};

void shapeSong(SVX_ENGN* e, const Shape& s)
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

void setImage(SVX_ENGN& e, const Shape& s)
{
    e.image = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(s.format), 0, static_cast<uint8_t>(s.tracks),
               static_cast<uint8_t>(s.division >> 8), static_cast<uint8_t>(s.division & 0xFF)};
}

// One round: the text is read into a fresh model and written from it.
std::string round(const Shape& shape, const std::string& text)
{
    NScorvexFilenames engine;
    auto* model = new NMidiText(&engine);
    engine.SetMidiText(model);
    setImage(engine, shape);
    engine.stages.nmain = [shape](SVX_ENGN* e) {
        shapeSong(e, shape);
        read_miditext(e, 0);
        return 0;
    };
    model->ReplaceMidiText(text.c_str());
    PrintSettings ps = DefaultPrintSettings();
    model->ReadMidiText(&ps);
    model->WriteMidiText(0);
    return model->GetText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kDivisions[4] = {480, 96, 100, 1};
    const uint8_t b = data[0];
    const Shape shape{1 + (b & 0x0F), (b & 0x10) != 0, (b & 0x20) ? 0 : 1, kDivisions[(b >> 6) & 3]};
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // As a layout reads it.
    {
        NScorvexFilenames engine;
        auto* model = new NMidiText(&engine);
        engine.SetMidiText(model);
        setImage(engine, shape);
        AllocSystem(&engine);
        shapeSong(&engine, shape);
        model->ReplaceMidiText(text.c_str());
        read_miditext(&engine, 1);
    }

    // As the text model reads it, written and read again.
    const std::string first = round(shape, text);
    const std::string second = round(shape, first);
    const std::string third = round(shape, second);
    if (second != third)
        std::abort(); // what the writer writes must read back to the same model
    return 0;
}
