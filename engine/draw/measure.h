// The drawing's answers to the measuring interface of the stages below it
// (model/measure.h). Each answer draws nothing: the staff and title drawing
// are run with the display list switched off, and the switch is put back as
// it was.
#pragma once

#include "model/measure.h"

struct SvxDrawState;

class DrawMeasure : public ScoreMeasure {
public:
    explicit DrawMeasure(SvxDrawState* engine) : engine_(engine) {}
    virtual ~DrawMeasure() = default;

    int TextWidth(int font, const char* text) override;
    int TextHeight(int font, const char* text) override;
    int PartsRoom(int font, const char* text) override;
    int GlyphWidth(int id) override;
    int GlyphHeight(int id) override;
    int ClefAreaWidth() override;
    int KeyAndBarlineWidth(int m, int kind) override;
    int MetreWidth(int m, int kind) override;
    int TitleBlockHeight() override;
    bool FoldRowTexts(int m, int x) override;
    bool ReadFontText(int font, const char* text) override;
    std::string FontText(int font) override;

private:
    SvxDrawState* engine_;
};
