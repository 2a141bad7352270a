// The glyphs of the engine's music font by meaning (the font itself is the
// drawing's: draw/glyphs.h). The layout names them when it asks the drawing
// for their sizes (model/measure.h).
#pragma once

// Glyph ids by meaning.
enum GlyphId : int {
    GLYPH_RECT = 0,            // 矩形: a filled rectangle
    GLYPH_GRACE_UP = 1,        // 装飾音符(上向き): grace note, stem up, with its head
    GLYPH_GRACE_DOWN = 2,      // 装飾音符(下向き)
    GLYPH_GRACE2_UP = 3,       // 装飾音符２(上向き): stem, flag and slash without a head
    GLYPH_GRACE2_DOWN = 4,     // 装飾音符２(下向き)
    GLYPH_QUARTER = 5,         // ４分音符: filled note head
    GLYPH_HALF = 6,            // ２分音符
    GLYPH_WHOLE = 7,           // 全音符
    GLYPH_FLAG8 = 8,           // ８分音符: one flag
    GLYPH_FLAG16 = 9,
    GLYPH_FLAG32 = 10,
    GLYPH_REST4 = 11,
    GLYPH_REST8 = 12,
    GLYPH_REST16 = 13,
    GLYPH_REST32 = 14,
    GLYPH_FLAT = 15,
    GLYPH_NATURAL = 16,
    GLYPH_SHARP = 17,
    GLYPH_G_CLEF = 18,
    GLYPH_F_CLEF = 19,
    GLYPH_C_CLEF = 20,
    GLYPH_DOT = 21,            // スタッカート: drawn as an ellipse
    GLYPH_TIE = 22,
    GLYPH_COMMON_TIME = 23,    // 4/4拍子
    GLYPH_CUT_TIME = 24,       // 2/2拍子
    GLYPH_DIGIT0 = 25,         // ０ .. ９ are 25 .. 34
    GLYPH_CYMBAL_QUARTER = 35,
    GLYPH_CYMBAL_HALF = 36,
    GLYPH_OPEN_HIHAT = 37,     // drawn as ellipses
    GLYPH_CLOSED_HIHAT = 38,
    GLYPH_EMPTY = 39,
    GLYPH_BRACKET_TOP = 40,    // 大譜表(上), (中), (下)
    GLYPH_BRACKET_MIDDLE = 41,
    GLYPH_BRACKET_BOTTOM = 42,
    GLYPH_BRACE_TOP = 43,      // ピアノ(上), (中), (下)
    GLYPH_BRACE_MIDDLE = 44,
    GLYPH_BRACE_BOTTOM = 45,
    GLYPH_ACCENT = 46,
    GLYPH_SEGNO = 47,
    GLYPH_DAL_SEGNO = 48,
    GLYPH_TO_CODA = 49,
    GLYPH_CODA = 50,
    GLYPH_GRACE3_UP = 51,      // small head alone
    GLYPH_GRACE3_DOWN = 52,
    GLYPH_SHEET53 = 53,        // cells of a glyph sheet (no points in the built-in font)
    GLYPH_SHEET54 = 54,
};
