// The music font the tests share: one font object of the tests' own, which
// a test may change (and puts back); an engine draws it only when the test
// hands it over (engine.musicFont). The engine itself holds no font but the
// one it is given.
#pragma once

#include "engine/draw/glyphs.h"

inline SvxFontManager& TestMusicFont()
{
    static SvxFontManager font;
    return font;
}
