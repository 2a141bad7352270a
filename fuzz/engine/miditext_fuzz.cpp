// Feeds arbitrary bytes to the settings-text reader, as a layout reads it
// (lyric merging on) and as the text model reads it, and checks the round
// trip: the text written from what was read, read and written again, must
// settle (the second and third writing give the same bytes). The text also
// follows edits of the song's tracks (a record deleted, copied, added).
//
// The first input byte shapes the song the text is read into (track count,
// whether the first track has notes, format, division); the rest is the text.
#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "engine/read/textfollow.h"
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

    // Following edits of the tracks of a song of that shape.
    {
        const int records = shape.tracks + (shape.firstHasNotes ? 1 : 0);
        TrackRecordEdit same{records, shape.firstHasNotes, {}};
        for (int m = 0; m < records; ++m)
            same.after.push_back(m == 0 && shape.firstHasNotes ? TrackRecordOrigin{TrackRecordOrigin::Blank, -1}
                                                               : TrackRecordOrigin{TrackRecordOrigin::Kept, m});
        TrackRecordEdit deleted = same, copied = same;
        deleted.after.erase(deleted.after.begin() + (records > 2 ? 2 : records - 1));
        copied.after.push_back({TrackRecordOrigin::Copied, 1});
        copied.after.push_back({});
        for (const TrackRecordEdit& edit : {deleted, copied})
            FollowTrackEdit(text, edit);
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
