// The engine's own stages. Each entry is the function of the engine layer
// that does the work; a layer that is not part of this build reports that
// the song cannot be laid out, and has no other effect.
#include "model/miditext.h"
#include "draw/fonts.h"
#include "draw/pagedraw.h"
#include "layout/paginate.h"
#include "notation/steps.h"
#include "engine/svx.h"

SvxStages DefaultStages()
{
    SvxStages s;
    s.nmain = nmain;
    s.MIDI_step4 = MIDI_step4;
    s.DrawPage = DrawPage;
    s.ReadMidiText = [](NMidiText* text, PrintSettings* settings) { return text->ReadMidiText(settings); };
    s.WriteMidiText = [](NMidiText* text, int save) { text->WriteMidiText(save); };
    s.NewFonts = NewFonts;
    s.DeleteFonts = DeleteFonts;
    s.SetDCAll = SetDCAll;
    return s;
}
