// The engine's own stages. Each entry is the function of the engine layer
// that does the work; a layer that is not part of this build reports that
// the song cannot be laid out, and has no other effect.
#include "engine/miditext.h"
#include "engine/fonts.h"
#include "engine/pagedraw.h"
#include "engine/svx.h"

namespace {

// 中断処理
const char* const kAbortCaption = "\x92\x86\x92\x66\x8F\x88\x97\x9D";

int layoutMissing(SVX_ENGN* engine)
{
    nError(engine, "The song cannot be laid out: this build has no score layout.", kAbortCaption);
    return -1;
}

} // namespace

SvxStages DefaultStages()
{
    SvxStages s;
    s.nmain = layoutMissing;
    s.MIDI_step4 = [](SVX_ENGN*, int, int) { return kLayoutAbandoned; };
    s.DrawPage = DrawPage;
    s.ReadMidiText = [](NMidiText* text, PrintSettings* settings) { return text->ReadMidiText(settings); };
    s.WriteMidiText = [](NMidiText* text, int save) { text->WriteMidiText(save); };
    s.NewFonts = NewFonts;
    s.DeleteFonts = DeleteFonts;
    s.SetDCAll = SetDCAll;
    s.TextWidth = TextWidth;
    return s;
}
