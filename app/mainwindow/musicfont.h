// The music font for the whole run of the program: svx_font.dat overlays the
// built-in glyphs when the session starts, and the font is written back when
// it ends, with whatever the glyph editor changed in between; a failed write
// is told. A run that writes no settings (the command line's print) reads
// the font and writes nothing.
#pragma once

class MusicFontSession {
public:
    explicit MusicFontSession(bool writeBack);
    ~MusicFontSession();
    MusicFontSession(const MusicFontSession&) = delete;
    MusicFontSession& operator=(const MusicFontSession&) = delete;

private:
    bool writeBack_;
};
