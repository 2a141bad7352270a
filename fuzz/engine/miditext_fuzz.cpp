// Feeds arbitrary bytes to the settings-text reader, as a layout reads it
// (lyric merging on) and as the text model reads it, and checks the round
// trip: the text written from what was read, read and written again, must
// settle (the second and third writing give the same bytes).
//
// The first input byte shapes the song the text is read into (track count,
// whether the first track has notes, format, division); the rest is the text.
#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "engine/read/textread.h"
#include "tools/engine/textsong.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const textsong::SongShape shape = textsong::ShapeOfByte(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // As a layout reads it.
    {
        NScorvexFilenames engine;
        auto* model = new NMidiText(&engine);
        engine.SetMidiText(model);
        engine.image = textsong::HeaderImage(shape);
        AllocSystem(&engine);
        textsong::ShapeSong(&engine, shape);
        model->ReplaceMidiText(text.c_str());
        read_miditext(&engine, 1);
    }

    // As the text model reads it, written and read again.
    const auto round = [&shape](const std::string& in) {
        return textsong::WrittenText(shape, in, DefaultPrintSettings());
    };
    const std::string first = round(text);
    const std::string second = round(first);
    const std::string third = round(second);
    if (second != third)
        std::abort(); // what the writer writes must read back to the same model
    return 0;
}
