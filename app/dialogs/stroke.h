// The glyph editor "Font Editor": the outline points of the 55 glyphs of
// the music font, magnified, with single points moved by the arrow keys.
//
// The editor works on a copy of one glyph's point list (at most
// kGlyphMaxEntries entries; an entry with x = -1 closes a contour). The copy
// goes back to the font manager when another glyph is chosen and when the
// editor closes; the program writes the font to svx_font.dat when it ends.
//
// A point never moves to a value that would end its contour (x below 0) or
// take it more than one unit outside the glyph's box (the font allows
// left - 1 <= x <= left + width, top - 1 <= y <= top + height); a step that
// would do so is refused. A point that already lies outside may step back in.
#pragma once

#include "engine/draw/glyphs.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class SvxFontManager;

class TStrokeEditor : public QDialog {
    Q_OBJECT
public:
    // Shows the glyphs of `font`, the first one chosen.
    explicit TStrokeEditor(SvxFontManager& font, QWidget* parent = nullptr);

    // A glyph was chosen in FontList (the first one when none is): the
    // glyph edited so far goes back to the font, the chosen one is copied
    // and listed, and the drawing follows.
    void FontListClick();
    // Draws the chosen glyph at the magnification: a grid every 4 x
    // magnification pixels, the outline filled, its mirror image to the
    // right, and with cbShowPoints each point as a square (the selected
    // one in red).
    void Redraw();
    // The label shows the glyph's origin and the point under (x, y).
    void Image1MouseMove(int x, int y);
    // An arrow key moves the point of the selected list line by one unit;
    // true when the key was taken (a point line is selected and the key is
    // an arrow), whether or not the bounds let the point move.
    bool FormKeyDown(int qtKey);
    // The copy goes back to the font (also when the editor closes).
    void WriteBack();

    int EditedGlyph() const { return glyph_; }
    const std::vector<GlyphPoint>& Points() const { return points_; }
    const QImage& Picture() const { return picture_; }
    int Magnification() const;

    // The list line of a point: "{x,y}," or "TERMPOINT" for a closing entry.
    static QString PointLine(const GlyphPoint& p);

    QSpinBox* Edit1 = nullptr;       // with UpDown1: the magnification, 1 to 8
    QCheckBox* cbShowPoints = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* SaveBtn = nullptr;  // never shown
    QListWidget* FontList = nullptr;
    QListWidget* ListBox1 = nullptr;
    QWidget* Image1 = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when the point may not go to (x, y) (see the header).
    bool allowed(const GlyphPoint& from, const GlyphPoint& to) const;

    SvxFontManager& font_;
    int glyph_ = -1;
    std::vector<GlyphPoint> points_;
    GlyphHeader box_{};
    int minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    QImage picture_;
};

// The main window's "フォントの編集(&F)": the editor on the program's font
// (null: on built-in glyphs of its own), modal, freed when it closes.
void EditFontClick(QWidget* owner, SvxFontManager* font);
