// The music font for the whole run of the program: svx_font.dat overlays the
// built-in glyphs when the session starts, and the font is written back when
// it ends, with whatever the glyph editor changed in between; a failed write
// is told. A run that writes no settings (the command line's print) reads
// the font and writes nothing.
//
// The session owns the program's one font object: the score windows hand it
// to every engine they make, and the glyph editor edits it.
#pragma once

#include "engine/draw/glyphs.h"

class MusicFontSession {
public:
    explicit MusicFontSession(bool writeBack);
    ~MusicFontSession();
    MusicFontSession(const MusicFontSession&) = delete;
    MusicFontSession& operator=(const MusicFontSession&) = delete;

    SvxFontManager& Font() { return font_; }
    // The font of the session now open, null outside one (a window made by
    // a test: its engine then draws the built-in glyphs).
    static SvxFontManager* Current();

private:
    bool writeBack_;
    SvxFontManager font_;
};
