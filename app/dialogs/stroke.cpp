/*
 * Edits one glyph of a SvxFontManager at a time. FontListClick copies the chosen glyph's header
 * and points into box_ and points_, and Redraw paints them into picture_. GlyphView only shows
 * that image and passes resizes and pointer moves back to the editor. Arrow keys, caught by
 * eventFilter on the dialog and on every child present at construction, go to FormKeyDown, which
 * moves one point once allowed has checked the step against box_. WriteBack hands points_ back to
 * the font before another glyph loads and in done, so edits live only in points_ between those
 * calls.
 */
#include "app/dialogs/stroke.h"

#include "app/widgets/qtext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Used for the grid lines, which Redraw draws every 4 x magnification pixels.
const QColor kGridColor(192, 192, 192);
const QColor kOutlineColor(0, 128, 128);     // teal
const QColor kPointColor(128, 0, 0);         // dark red
const QColor kSelectedPointColor(255, 0, 0);

// The drawing: shows the editor's picture and reports the pointer.
class GlyphView : public QWidget {
public:
    explicit GlyphView(TStrokeEditor* editor) : QWidget(editor), editor_(editor)
    {
        setObjectName(QStringLiteral("Image1"));
        // Mouse tracking delivers move events without a button held, so the label follows the
        // pointer.
        setMouseTracking(true);
        setMinimumSize(200, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Only copies the editor's image; all drawing happens in Redraw, which calls update() when
        // it is done.
        p.drawImage(0, 0, editor_->Picture());
    }
    // A new size makes Redraw reallocate picture_ to match the widget.
    void resizeEvent(QResizeEvent*) override { editor_->Redraw(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Pixel coordinates within the widget; the editor divides them by the magnification.
        editor_->Image1MouseMove(e->position().toPoint().x(), e->position().toPoint().y());
    }

private:
    TStrokeEditor* editor_;
};

} // namespace

QString TStrokeEditor::PointLine(const GlyphPoint& p)
{
    // Only x == -1 is a closing entry; any other value, negative ones too, is shown as a point,
    // e.g. "{12,-3},".
    if (p.x == -1)
        return QStringLiteral("TERMPOINT");
    return QStringLiteral("{%1,%2},").arg(p.x).arg(p.y);
}

TStrokeEditor::TStrokeEditor(SvxFontManager& font, QWidget* parent) : QDialog(parent), font_(font)
{
    setObjectName(QStringLiteral("StrokeEditor"));
    setWindowTitle(QStringLiteral("Font Editor"));
    resize(702, 391);

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("表示倍率(&D)"), this);
    top->addWidget(label);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The magnification sets both the grid step and the size of each point square.
    Edit1->setRange(1, 8);
    Edit1->setValue(4);
    label->setBuddy(Edit1);
    top->addWidget(Edit1);
    cbShowPoints = new QCheckBox(QStringLiteral("点を強調して表示(&P)"), this);
    cbShowPoints->setObjectName(QStringLiteral("cbShowPoints"));
    cbShowPoints->setChecked(true);
    top->addWidget(cbShowPoints);
    Label1 = new QLabel(QStringLiteral("マウス位置"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    top->addWidget(Label1, 1);
    // Would copy the point table as source text: never shown.
    SaveBtn = new QPushButton(QStringLiteral("ソースコード生成(&S)"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setVisible(false);
    top->addWidget(SaveBtn);
    column->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    FontList = new QListWidget(split);
    FontList->setObjectName(QStringLiteral("FontList"));
    ListBox1 = new QListWidget(split);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Image1 = new GlyphView(this);
    split->addWidget(FontList);
    split->addWidget(ListBox1);
    split->addWidget(Image1);
    split->setStretchFactor(2, 1);
    split->setSizes({150, 110, 420});
    column->addWidget(split, 1);

    // One row per glyph id from 0, so a FontList row equals the glyph id that FontListClick reads.
    for (int id = 0; id < kGlyphCount; ++id)
        FontList->addItem(FromCp932(GlyphName(font_.Header(id))));
    // -1 means no glyph is loaded, so the first FontListClick's WriteBack writes nothing.
    glyph_ = -1;

    connect(FontList, &QListWidget::currentRowChanged, this, [this] { FontListClick(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { Redraw(); });
    connect(Edit1, &QSpinBox::valueChanged, this, [this] { Redraw(); });
    connect(cbShowPoints, &QCheckBox::toggled, this, [this] { Redraw(); });
    // The arrow keys reach the form before the list boxes (key preview).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // When FormKeyDown takes a key, eventFilter returns true, so the focused list box does not
    // also move its selection.
    installEventFilter(this);

    // FontList has no current row yet, so this selects row 0 and loads glyph 0.
    FontListClick();
}

int TStrokeEditor::Magnification() const
{
    // Kept at least 1 so the grid step 4 * a stays positive and Image1MouseMove never divides by
    // zero.
    return std::max(1, Edit1->value());
}

void TStrokeEditor::WriteBack()
{
    if (glyph_ >= 0 && !points_.empty())
        font_.SetPoints(glyph_, points_.data(), static_cast<int>(points_.size()));
}

void TStrokeEditor::FontListClick()
{
    // Row 0 is chosen under a signal blocker so that currentRowChanged does not call this method
    // again.
    if (FontList->currentRow() < 0) {
        const QSignalBlocker block(FontList);
        FontList->setCurrentRow(0);
    }
    // Runs before glyph_ changes, so it saves the glyph that was being edited, not the new one.
    WriteBack();
    const int id = FontList->currentRow();
    if (id < 0 || id >= kGlyphCount)
        return;
    // The glyph as the font holds it (not a cell of a glyph sheet, as the
    // drawing's look-up gives for the last two ids).
    box_ = font_.Header(id);
    const std::vector<GlyphPoint>& source = font_.Points(id);
    // At most count + 1 entries (the points and one closing entry), and never more than the font
    // holds or kGlyphMaxEntries. Example: count 5 with 10 stored entries copies 6; a negative
    // count counts as 0 and copies 1.
    const size_t entries = std::min<size_t>({source.size(), static_cast<size_t>(std::max(0, box_.count)) + 1,
                                             static_cast<size_t>(kGlyphMaxEntries)});
    points_.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(entries));
    // The list always ends with a closing entry, whatever came in.
    if (points_.empty() || points_.back().x != -1) {
        // A full list gets its last entry turned into the closing one instead of growing past
        // kGlyphMaxEntries.
        if (points_.size() == static_cast<size_t>(kGlyphMaxEntries))
            points_.back() = {-1, -1};
        else
            points_.push_back({-1, -1});
    }
    glyph_ = id;
    // The hidden SaveBtn's text records the entries used against the limit.
    SaveBtn->setText(QStringLiteral("%1/%2").arg(points_.size()).arg(kGlyphMaxEntries));

    // Blocked so that refilling the list does not redraw once per row; the Redraw below draws
    // once.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const GlyphPoint& p : points_)
        ListBox1->addItem(PointLine(p));
    Redraw();
}

void TStrokeEditor::Redraw()
{
    const int a = Magnification();
    // At least 1 x 1 so picture_ is never a null image, even while the widget has no size.
    const QSize size = Image1->size().expandedTo(QSize(1, 1));
    // Reallocated only when the size changes; otherwise the old image is cleared and reused.
    if (picture_.size() != size)
        picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(Qt::white);
    QPainter p(&picture_);
    p.setPen(kGridColor);
    // Example: magnification 4 gives a line every 16 pixels.
    for (int x = 0; x < size.width(); x += 4 * a)
        p.drawLine(x, 0, x, size.height() - 1);
    for (int y = 0; y < size.height(); y += 4 * a)
        p.drawLine(0, y, size.width() - 1, y);

    // Bounds of the drawn points; closing entries and any negative x are left out.
    minX_ = minY_ = INT_MAX;
    maxX_ = maxY_ = INT_MIN;
    for (const GlyphPoint& q : points_) {
        if (q.x < 0)
            continue;
        minX_ = std::min(minX_, q.x);
        minY_ = std::min(minY_, q.y);
        maxX_ = std::max(maxX_, q.x);
        maxY_ = std::max(maxY_, q.y);
    }
    // With no point at x >= 0 the bounds reset to 0 and only the grid is shown.
    if (minX_ > maxX_) {
        minX_ = minY_ = maxX_ = maxY_ = 0;
        p.end();
        Image1->update();
        return;
    }
    // Offset of the second copy: the glyph's width plus 10 units. The long long arithmetic keeps
    // offsets and scaling from overflowing int near its limits.
    const long long w = static_cast<long long>(maxX_) - minX_ + 10;
    const long long h = static_cast<long long>(maxY_) - minY_;
    // Turns glyph units into pixels: unit (3, 2) at magnification 4 is pixel (12, 8).
    auto at = [&](long long x, long long y) { return QPointF(static_cast<double>(x * a), static_cast<double>(y * a)); };
    QPainterPath glyph, mirror;
    // Odd-even fill turns an inner contour into a hole.
    glyph.setFillRule(Qt::OddEvenFill);
    mirror.setFillRule(Qt::OddEvenFill);
    QPolygonF contour, mirrored;
    for (const GlyphPoint& q : points_) {
        // A contour is added only at its closing entry; points_ always ends with one, so the last
        // contour is drawn too.
        if (q.x == -1) {
            if (!contour.isEmpty()) {
                glyph.addPolygon(contour);
                glyph.closeSubpath();
                mirror.addPolygon(mirrored);
                mirror.closeSubpath();
            }
            contour.clear();
            mirrored.clear();
            continue;
        }
        contour << at(static_cast<long long>(q.x) - minX_, static_cast<long long>(q.y) - minY_);
        // Shifted right by the width plus 10 and turned upside down, since its y works out to maxY
        // - q.y. Example: minX 2, maxX 12, minY 0, maxY 20 and point (5, 4) give glyph unit (3, 4)
        // and copy unit (23, 16).
        mirrored << at(static_cast<long long>(q.x) + w - minX_, h + minY_ - static_cast<long long>(q.y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kOutlineColor);
    p.drawPath(glyph);
    p.drawPath(mirror);

    if (cbShowPoints->isChecked()) {
        const int selected = ListBox1->currentRow();
        for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
            const GlyphPoint& q = points_[i];
            if (q.x < 0)
                continue;
            const QPointF c = at(static_cast<long long>(q.x) - minX_, static_cast<long long>(q.y) - minY_);
            // A square of a x a pixels with its top-left corner at the point; list rows and
            // points_ entries line up one to one, so i matches the selected row.
            p.fillRect(QRectF(c.x(), c.y(), a, a), i == selected ? kSelectedPointColor : kPointColor);
        }
    }
    p.end();
    Image1->update();
}

void TStrokeEditor::Image1MouseMove(int x, int y)
{
    const int a = Magnification();
    // Shows the origin and the glyph unit under the pointer: pixel x 37 at magnification 4 with
    // minX_ 2 gives 37 / 4 + 2 = 11.
    Label1->setText(QStringLiteral("(%1,%2) + (%3,%4)").arg(minX_).arg(minY_).arg(x / a + minX_).arg(y / a + minY_));
}

bool TStrokeEditor::allowed(const GlyphPoint& from, const GlyphPoint& to) const
{
    // An x below 0 would end the contour (-1) or read as one; outside the
    // box by more than a unit the font's own drawing goes wrong.
    const long long lowX = std::max(0, box_.left - 1);
    const long long highX = static_cast<long long>(box_.left) + box_.width;
    const long long lowY = static_cast<long long>(box_.top) - 1;
    const long long highY = static_cast<long long>(box_.top) + box_.height;
    // Distance from v to the range [low, high]; 0 inside it.
    auto outside = [](long long v, long long low, long long high) { return v < low ? low - v : v > high ? v - high : 0; };
    if (to.x < 0)
        return false;
    const long long before = outside(from.x, lowX, highX) + outside(from.y, lowY, highY);
    const long long after = outside(to.x, lowX, highX) + outside(to.y, lowY, highY);
    // A step is allowed when it lands inside the widened box or brings the point nearer to it.
    // Example: left 3 and width 10 give x from 2 to 13; a point at x 15 may go to 14 (distance 1 <
    // 2) but not to 16.
    return after == 0 || after < before;
}

bool TStrokeEditor::FormKeyDown(int qtKey)
{
    const int line = ListBox1->currentRow();
    // No row, a row past the list, or a closing entry: the key is not taken and goes on to the
    // widget.
    if (line < 0 || line >= static_cast<int>(points_.size()) || points_[line].x == -1)
        return false;
    GlyphPoint moved = points_[line];
    switch (qtKey) {
    case Qt::Key_Left: --moved.x; break;
    case Qt::Key_Right: ++moved.x; break;
    case Qt::Key_Up: --moved.y; break;
    case Qt::Key_Down: ++moved.y; break;
    default: return false;
    }
    // A refused step still returns true, so the arrow does not move the list selection.
    if (allowed(points_[line], moved)) {
        points_[line] = moved;
        // Only the moved point's line is rewritten, which keeps rows and entries aligned.
        ListBox1->item(line)->setText(PointLine(moved));
        Redraw();
    }
    return true;
}

bool TStrokeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TStrokeEditor::done(int result)
{
    // FormClose: the glyph being edited goes back to the font.
    WriteBack();
    // Accept and reject both pass through here, so edits are kept however the dialog closes.
    QDialog::done(result);
}

void EditFontClick(QWidget* owner, SvxFontManager* font)
{
    // A main window made without the program's font (a test's) edits the
    // built-in glyphs for as long as the editor is open.
    std::unique_ptr<SvxFontManager> own;
    // The editor is declared after own and is destroyed first, so its font_ reference outlives
    // every use.
    if (!font) {
        own = std::make_unique<SvxFontManager>();
        font = own.get();
    }
    auto editor = std::make_unique<TStrokeEditor>(*font, owner);
    // Modal; the unique_ptr deletes the editor when exec returns.
    editor->exec();
}
