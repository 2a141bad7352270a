// The music font for the whole run of the program: svx_font.dat in the
// settings folder overlays the built-in glyphs when the session starts, and
// the font is written back when it ends, with whatever the glyph editor
// changed in between; a failed write is told. A run that writes no settings
// (the command line's print) reads the font and writes nothing.
//
// The session owns the program's one font object; the program hands it to
// the main window (SmfEditorOptions::musicFont), whose score windows hand it
// to every engine they make and whose glyph editor edits it.
#pragma once

#include "engine/draw/glyphs.h"

class SettingsStore;

class MusicFontSession {
public:
    // `settings` says where svx_font.dat is; it outlives the session.
    MusicFontSession(SettingsStore& settings, bool writeBack);
    ~MusicFontSession();
    MusicFontSession(const MusicFontSession&) = delete;
    MusicFontSession& operator=(const MusicFontSession&) = delete;

    SvxFontManager& Font() { return font_; }

private:
    SettingsStore& settings_;
    bool writeBack_;
    SvxFontManager font_;
};
