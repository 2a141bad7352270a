// What the stages below drawing may ask of it. Only drawing knows the score
// fonts and the music font, yet the notation model needs a row name's width,
// the text reader hands a font line to its font, and the pagination sizes
// rows by the widths of clefs, keys, metres and texts. They ask through this
// interface; the engine object hands them its drawing side's answers.
//
// Units are layout units of the current reduction, as the drawing uses them.
#pragma once

#include <string>

class ScoreMeasure {
public:
    // Width and height of a text (CP932) in score font `font` (1..21); 0 for
    // a font that does not exist or a null text.
    virtual int TextWidth(int font, const char* text) = 0;
    virtual int TextHeight(int font, const char* text) = 0;
    // The room a text in score font `font` takes besides its lines' height,
    // a line of it (a chord name's raised and lowered parts; 0 for others).
    virtual int PartsRoom(int font, const char* text) = 0;
    // Size of a music-font glyph at the staff line interval of 20.
    virtual int GlyphWidth(int id) = 0;
    virtual int GlyphHeight(int id) = 0;
    // Widths the staff drawing would advance by, drawing nothing: the clef
    // area, a key signature with its bar line and a metre at measure `m`
    // (`kind` as the staff drawing takes it: 1 at a row's start, 2 inside).
    virtual int ClefAreaWidth() = 0;
    virtual int KeyAndBarlineWidth(int m, int kind) = 0;
    virtual int MetreWidth(int m, int kind) = 0;
    // Height of the title block of the first page, drawing nothing.
    virtual int TitleBlockHeight() = 0;
    // The markers, chord names and lyrics of the row being laid out (its first
    // measure `m`, its notes placed, its widths and heights known, standing
    // at `x` on its page) that the row would push past its staves' end go on
    // lines below, as the drawing will place them: their texts are rewritten
    // with those lines. True when a text changed (the row's heights must be
    // measured again).
    virtual bool FoldRowTexts(int m, int x) = 0;
    // Score font `font` (1..21) takes its face and numbers from a settings-
    // text line (its text form); false when there is no such font.
    virtual bool ReadFontText(int font, const char* text) = 0;
    // The text form of score font `font` (1..21), as ReadFontText takes it;
    // empty when there is no such font.
    virtual std::string FontText(int font) = 0;

protected:
    ~ScoreMeasure() = default;
};
