// The edit mode of a score window: the cursor over the page's text slots,
// the hover and cursor texts, the in-place memo, the popup's key, metre and
// spelling items.
#include "app/children/score/editmode.h"

#include "app/children/score/stuff.h"
#include "app/dialogs/userassign.h"
#include "app/widgets/qtext.h"
#include "engine/draw/fonts.h"
#include "engine/model/miditext.h"
#include "engine/draw/pagedraw.h"
#include "engine/layout/paginate.h"
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTextCursor>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Without a window

EditCursor StepCursor(EditCursor at, int key, const CursorBounds& b)
{
    // Empty bounds (a default CursorBounds has lastMeasure -1 below firstMeasure 0) leave the
    // cursor where it is for every key, so a page without measures or lyric rows never moves it.
    if (b.lastMeasure < b.firstMeasure || b.lastRow < b.firstRow)
        return at;
    switch (key) {
    case kEditKeyLeft:
        if (at.measure > b.firstMeasure)
            --at.measure;
        break;
    case kEditKeyRight:
        if (at.measure < b.lastMeasure)
            ++at.measure;
        break;
    case kEditKeyUp:
        // Up climbs one row's three lines from the bottom: a marker is the top line, so from it
        // the cursor goes to the lyric, the bottom line, of the row above, and on the first row it
        // stays put.
        if (at.kind == kSlotMarker) {
            if (at.row > b.firstRow) {
                --at.row;
                at.kind = kSlotLyric;
            }
        } else if (at.kind == kSlotLyric || at.kind == kSlotChord) {
            // Relies on the numbering lyric 1, chord 2, marker 3: ++ takes a lyric to the chord
            // name and a chord name to the marker. A cursor of kind kSlotNone is not moved.
            ++at.kind;
        }
        break;
    case kEditKeyDown:
        // Down mirrors Up: a lyric is the bottom line, so it goes on to the marker of the row
        // below, and on the last row it stays put.
        if (at.kind == kSlotLyric) {
            if (at.row < b.lastRow) {
                ++at.row;
                at.kind = kSlotMarker;
            }
        } else if (at.kind == kSlotMarker || at.kind == kSlotChord) {
            --at.kind;
        }
        break;
    default:
        break;
    }
    return at;
}

namespace {

// Computes value * n1 / d1 * n2 / d2 in 64 bits, so no step overflows before the clamp. Each
// division truncates in turn. Example: 1000 * 50 / 100 = 500, then 500 * 96 / 600 = 80. A
// denominator below 1 gives 0.
int Scaled(int value, int numerator1, int denominator1, int numerator2, int denominator2)
{
    if (denominator1 < 1 || denominator2 < 1)
        return 0;
    const long long v = static_cast<long long>(value) * numerator1 / denominator1 * numerator2 / denominator2;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

int PageScale::ToPixelX(int unit) const
{
    // Here dpiX is a denominator, so a dpi below 1 already makes Scaled return 0.
    return Scaled(unit, std::max(1, reduction), 100, std::max(1, resolution), dpiX);
}

int PageScale::ToPixelY(int unit) const
{
    return Scaled(unit, std::max(1, reduction), 100, std::max(1, resolution), dpiY);
}

int PageScale::ToLayoutX(int pixel) const
{
    if (dpiX < 1)
        return 0;
    // Here dpiX is a numerator, which Scaled does not check, so the guard above gives the promised
    // 0. Example: pixel 80 at dpi 600, resolution 96, reduction 50 gives 80 * 600 / 96 = 500, then
    // 500 * 100 / 50 = 1000 units, undoing the example in Scaled.
    return Scaled(pixel, dpiX, std::max(1, resolution), 100, std::max(1, reduction));
}

int PageScale::ToLayoutY(int pixel) const
{
    if (dpiY < 1)
        return 0;
    return Scaled(pixel, dpiY, std::max(1, resolution), 100, std::max(1, reduction));
}

QString KeyName(int keyIndex, bool minor)
{
    static const char* const kNames[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F",  "C",  "G",
                                         "D",  "A",  "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
    // A minor key's name lies three steps sharpward of its relative major. Key index 7 (C) becomes
    // entry 10 ("A"), and index 0 (Cb) becomes "Ab".
    const int at = keyIndex + (minor ? 3 : 0);
    if (keyIndex < 0 || keyIndex > 14 || at >= static_cast<int>(std::size(kNames)))
        return {};
    return QString::fromLatin1(kNames[at]);
}

QString CursorText(NMidiText* model, const EditCursor& at)
{
    // Rows and measures count from 0 in the cursor and are shown from 1. Example: row 0, measure
    // 4, with G major starting there, in a lyric slot, gives "1段 5小節(Key:G)の歌詞" followed by the
    // hint.
    QString s = QStringLiteral("%1段 %2小節").arg(at.row + 1).arg(at.measure + 1);
    const TextKey* key = model ? model->FindKey(at.measure) : nullptr;
    const TextRhythm* metre = model ? model->FindRhythm(at.measure) : nullptr;
    // Only what starts at this measure, not what is merely in force.
    if (key && key->measure != at.measure)
        key = nullptr;
    if (metre && metre->measure != at.measure)
        metre = nullptr;
    if (key || metre) {
        s += QLatin1Char('(');
        if (key)
            s += QStringLiteral("Key:") + KeyName(key->keyIndex, key->minor != 0) +
                 (key->minor ? QStringLiteral("m") : QString());
        if (key && metre)
            s += QLatin1Char(',');
        if (metre)
            s += QStringLiteral("拍子:%1/%2").arg(metre->numerator).arg(metre->denominator);
        s += QLatin1Char(')');
    }
    switch (at.kind) {
    case kSlotLyric: s += QStringLiteral("の歌詞"); break;
    case kSlotChord: s += QStringLiteral("のコードネーム"); break;
    case kSlotMarker: s += QStringLiteral("のマーカー"); break;
    default: break;
    }
    // "\n" is the engine's line break: the two characters backslash and n.
    s += QStringLiteral(",TAB文字(表示は'>')は音符間移動、\\nは改行");
    return s;
}

QString DefaultHoverText()
{
    return QStringLiteral("ESCキーで歌詞入力モードのON/OFF、カーソルキーとENTERキーで設定できます。");
}

// The array order is the popup's order: C, then the flat keys, then the sharp keys, then the minor
// keys. Each tag is what KeyOfTag turns into a key index and minor flag.
const std::array<PopupItem, 30> kKeyItems = {{
    {"&0: C", 7},    {"&1: F", 6},    {"&2: Bb", 5},   {"&3: Eb", 4},   {"&4: Ab", 3},   {"&5: Db", 2},
    {"&6: Gb", 1},   {"&7: Cb", 0},   {"&A: G", 8},    {"&B: D", 9},    {"&C: A", 10},   {"&D: E", 11},
    {"&E: B", 12},   {"&F: F#", 13},  {"&G: C#", 14},  {"&H: Am", 15},  {"&I: Dm", 16},  {"&J: Gm", 17},
    {"&K: Cm", 18},  {"&L: Fm", 19},  {"&M: Bbm", 20}, {"&N: Ebm", 21}, {"&O: Abm", 22}, {"&P: Em", 23},
    {"&Q: Bm", 24},  {"&R: F#m", 25}, {"&S: C#m", 26}, {"&T: G#m", 27}, {"&U: D#m", 28}, {"&V: A#m", 29},
}};

// Halves by digit, quarters from A, eighths from H (so "&S: 12/8").
const std::array<PopupItem, 25> kMetreItems = {{
    {"&1: 1/2", 201},  {"&2: 2/2", 202},  {"&3: 3/2", 203},  {"&A: 1/4", 401},  {"&B: 2/4", 402},
    {"&C: 3/4", 403},  {"&D: 4/4", 404},  {"&E: 5/4", 405},  {"&F: 6/4", 406},  {"&G: 7/4", 407},
    {"&H: 1/8", 801},  {"&I: 2/8", 802},  {"&J: 3/8", 803},  {"&K: 4/8", 804},  {"&L: 5/8", 805},
    {"&M: 6/8", 806},  {"&N: 7/8", 807},  {"&O: 8/8", 808},  {"&P: 9/8", 809},  {"&Q: 10/8", 810},
    {"&R: 11/8", 811}, {"&S: 12/8", 812}, {"&T: 13/8", 813}, {"&U: 14/8", 814}, {"&V: 15/8", 815},
}};

// Major tags are key indexes as they stand. Example: tag 8 is G, key index 8, minor 0.
std::optional<KeyChoice> KeyOfTag(int tag)
{
    if (tag >= 0 && tag <= 14)
        return KeyChoice{tag, 0};
    // The minor keys in the order of their relative majors: Am (C) to Abm
    // (Cb) going flat, then Em (G) to A#m (C#) going sharp.
    if (tag >= 15 && tag <= 22)
        return KeyChoice{22 - tag, 1};
    // Example: tag 23 gives key index 8, so KeyName shows it as "Em"; tag 17 from the flat run
    // gives 22 - 17 = 5, shown as "Gm".
    if (tag >= 23 && tag <= 29)
        return KeyChoice{tag - 15, 1};
    return std::nullopt;
}

// Only tags in the table are accepted, so a well-formed but unlisted value such as 204 gives
// nothing. A listed tag splits as 812 -> 12 / 8.
std::optional<MetreChoice> MetreOfTag(int tag)
{
    for (const PopupItem& item : kMetreItems)
        if (item.tag == tag)
            return MetreChoice{tag % 100, tag / 100};
    return std::nullopt;
}

// A literal backslash-n stays as those two characters in the memo. StoredText leaves them alone,
// so they go back unchanged.
QString MemoText(const std::string& stored)
{
    QString s = FromCp932(stored);
    s.replace(QLatin1Char('\t'), QLatin1Char('>'));
    return s;
}

// Every '>' becomes a TAB, including one typed to mean itself, since the memo has no other sign
// for a TAB.
std::string StoredText(const QString& memo)
{
    QString s = memo;
    s.replace(QLatin1Char('>'), QLatin1Char('\t'));
    // "\r\n" is replaced before the lone '\r' and '\n', so a Windows line break becomes one "\\n"
    // and not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QChar::LineSeparator, QStringLiteral("\\n"));
    s.replace(QChar::ParagraphSeparator, QStringLiteral("\\n"));
    // Goes through UTF-8 on the way to CP932. The cut comes last, so the 255-byte limit counts
    // CP932 bytes.
    return platform::Cp932Cut(platform::Utf8ToCp932(s.toStdString()), kSlotTextLimit);
}

// ---------------------------------------------------------------------------
// The window's half

namespace {

// Staff rows a page can have (a row mask holds 64).
constexpr int kMaxStaffRows = 64;

// The engine font number GetFont is asked for: 4 for a lyric, 3 for a chord name, 13 for anything
// else, which is the marker here.
int FontOfKind(int kind)
{
    return kind == kSlotLyric ? 4 : kind == kSlotChord ? 3 : 13;
}

// Gives 0 for a key the edit mode ignores. Callers test for 0 before calling EditKey, so such keys
// pass through.
int EditKeyOf(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEditKeyEnter;
    case Qt::Key_Escape: return kEditKeyEsc;
    case Qt::Key_Space: return kEditKeySpace;
    case Qt::Key_Left: return kEditKeyLeft;
    case Qt::Key_Up: return kEditKeyUp;
    case Qt::Key_Right: return kEditKeyRight;
    case Qt::Key_Down: return kEditKeyDown;
    case Qt::Key_Tab: return '\t';
    default: return 0;
    }
}

} // namespace

// With no engine, a default PageScale has dpi 0, so every conversion gives 0.
PageScale TStuffChild::Scale() const
{
    if (!engine_)
        return {};
    return PageScale{engine_->reduction, ScreenResolution(), engine_->GetDpiX(), engine_->GetDpiY()};
}

// A slot the engine does not report comes back as a null QRect, which callers test with isNull().
// A reported slot is at least 1x1 pixel, so it is never null, even when it is degenerate in layout
// units.
QRect TStuffChild::SlotRect(int kind, int row, int measure) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!engine_ || !GetWordsRect(engine_.get(), kind, row, measure, &left, &top, &right, &bottom))
        return {};
    const PageScale s = Scale();
    const int x1 = s.ToPixelX(left), y1 = s.ToPixelY(top);
    const int x2 = s.ToPixelX(right), y2 = s.ToPixelY(bottom);
    return QRect(x1, y1, std::max(1, x2 - x1), std::max(1, y2 - y1));
}

// Hit tests and slot rectangles read the engine's last layout. A stale one is rebuilt first, but
// only while the window is visible.
void TStuffChild::EnsureSlots()
{
    if (slotsStale_ && isVisible())
        ShowPage();
}

// Off clears the cursor, its rectangle and the slot outlines. On computes the page's bounds,
// collects every slot rectangle for the overlay, and puts the cursor back inside the bounds.
void TStuffChild::StartCursorMode(bool on)
{
    if (!on) {
        cursorActive_ = false;
        cursor_ = EditCursor{};
        cursorRect_ = QRect();
        slotRects_.clear();
        Image1->update();
        return;
    }
    cursorActive_ = true;
    ScrollBox1->setFocus();
    EnsureSlots();
    const int page = CurrentPage();
    CursorBounds b;
    // The engine's measure numbers for the page, less 1 to count from 0. With no page,
    // firstMeasure comes out negative, the row scan is skipped and lastRow stays -1, so the bounds
    // are empty.
    b.firstMeasure = GetPageFirstMeasure(engine_.get(), page, 0) - 1;
    b.lastMeasure = GetPageFirstMeasure(engine_.get(), page, 1) - 1;
    // The rows: the run that has a lyric slot at the first measure. The
    // full score's starts at row 0; a track's window shows its own row.
    b.firstRow = 0;
    b.lastRow = -1;
    // Example: a track window showing only row 2 finds no lyric slot on rows 0 and 1, takes row 2,
    // stops at row 3, and gives rows 2..2.
    if (engine_ && b.firstMeasure >= 0) {
        int r = 0;
        while (r < kMaxStaffRows && !GetWordsRect(engine_.get(), kSlotLyric, r, b.firstMeasure, nullptr, nullptr,
                                                   nullptr, nullptr))
            ++r;
        if (r < kMaxStaffRows) {
            b.firstRow = r;
            while (r < kMaxStaffRows &&
                   GetWordsRect(engine_.get(), kSlotLyric, r, b.firstMeasure, nullptr, nullptr, nullptr, nullptr))
                ++r;
            b.lastRow = r - 1;
        }
    }
    bounds_ = b;
    slotRects_.clear();
    // The m >= 0 guard keeps the loop from asking the engine about measure -1 when there is no
    // page.
    for (int m = b.firstMeasure; m >= 0 && m <= b.lastMeasure; ++m)
        for (int r = b.firstRow; r <= b.lastRow; ++r)
            for (int kind = kSlotLyric; kind <= kSlotMarker; ++kind)
                if (QRect rc = SlotRect(kind, r, m); !rc.isNull())
                    slotRects_.push_back(rc);
    // Back where the cursor stood, when that is on this page.
    EditCursor held = cursor_;
    // A cursor that was nowhere or on another page falls back, part by part, to the lyric of the
    // first row and first measure of this page.
    if (held.kind < kSlotLyric || held.kind > kSlotMarker)
        held.kind = kSlotLyric;
    if (held.row < b.firstRow || held.row > b.lastRow)
        held.row = b.firstRow;
    if (held.measure < b.firstMeasure || held.measure > b.lastMeasure)
        held.measure = b.firstMeasure;
    MoveCursor(held.kind, held.row, held.measure);
}

// A negative argument keeps that part of the current cursor. This lets the popup's slot items
// change only the kind.
void TStuffChild::MoveCursor(int kind, int row, int measure)
{
    EditCursor next = cursor_;
    if (kind >= 0)
        next.kind = kind;
    if (row >= 0)
        next.row = row;
    if (measure >= 0)
        next.measure = measure;
    cursor_ = next;
    // StartCursorMode sets cursorActive_ before calling back, so the round trip ends after one
    // call. It may replace the position just stored with the page's first slot when that position
    // lies off the page.
    if (!cursorActive_) {
        StartCursorMode(true); // comes back here with the mode on
        return;
    }
    cursorRect_ = SlotRect(cursor_.kind, cursor_.row, cursor_.measure);
    // The margins are half the rectangle plus 8 pixels, so the whole slot scrolls into view with 8
    // pixels to spare on each side.
    if (!cursorRect_.isNull())
        ScrollBox1->ensureVisible(cursorRect_.center().x(), cursorRect_.center().y(), cursorRect_.width() / 2 + 8,
                                  cursorRect_.height() / 2 + 8);
    Image1->update();
    ShowStatus(CursorText());
}

QString TStuffChild::CursorText()
{
    return ::CursorText(engine_ ? engine_->GetMidiText() : nullptr, cursor_);
}

// Converts the pointer's pixels to layout units for the hit test. In cursor mode a new slot moves
// the cursor, which also updates the status bar. Outside that mode the slot is only remembered,
// which is what the right-click popup and its items then act on.
QString TStuffChild::HoverText(int x, int y)
{
    if (!engine_)
        return DefaultHoverText();
    EnsureSlots();
    const PageScale s = Scale();
    int row = -1, measure = -1;
    const int kind = HitTestWordsRect(engine_.get(), s.ToLayoutX(x), s.ToLayoutY(y), &row, &measure);
    if (kind < kSlotLyric || kind > kSlotMarker)
        return DefaultHoverText();
    const EditCursor hit{kind, row, measure};
    if (!(hit == cursor_)) {
        if (cursorActive_)
            MoveCursor(kind, row, measure);
        else
            cursor_ = hit; // remembered for a click
    }
    return CursorText();
}

// Opens only on a slot the engine can place. The memo sits over the slot, 4 pixels larger, in the
// engine's font and colour for that kind of text.
void TStuffChild::OpenEditor()
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (!model || cursor_.kind < kSlotLyric || cursor_.kind > kSlotMarker || cursor_.row < 0 || cursor_.measure < 0)
        return;
    const QRect slot = SlotRect(cursor_.kind, cursor_.row, cursor_.measure);
    if (slot.isNull())
        return;
    const QRect memo(slot.topLeft(), slot.size() + QSize(4, 4));
    Edit2->setGeometry(memo);
    QFont font = Edit2->font();
    QPalette palette = Edit2->palette();
    if (NLogFont* f = GetFont(engine_.get(), FontOfKind(cursor_.kind))) {
        font = platform::QtDeviceContext::MakeFont(f->GetLogFont());
        palette.setColor(QPalette::Text, ToColor(f->GetColor()));
    }
    // The font size follows the memo, not the engine's font. Example: a 26-pixel slot makes a
    // 30-pixel memo and an 18-pixel font.
    font.setPixelSize(std::max(1, memo.height() * 60 / 100));
    Edit2->setFont(font);
    Edit2->setPalette(palette);
    // The model numbers rows from 1. A slot without text opens an empty memo with the caret at the
    // end.
    const int row = cursor_.row + 1;
    const char* text = cursor_.kind == kSlotLyric  ? model->GetWords(row, cursor_.measure)
                       : cursor_.kind == kSlotChord ? model->GetChordName(row, cursor_.measure)
                                                    : model->GetMarker(row, cursor_.measure);
    Edit2->setPlainText(MemoText(text ? text : ""));
    Edit2->moveCursor(QTextCursor::End);
    Edit2->show();
    Edit2->raise();
    Edit2->setFocus();
    ScrollBox1->ensureWidgetVisible(Edit2);
}

// Focus goes back to the scroll box so the arrow keys and Esc reach the edit mode again.
void TStuffChild::HideEditor()
{
    if (!Edit2->isVisible())
        return;
    Edit2->hide();
    ScrollBox1->setFocus();
}

// Writes the memo's text to the model slot of the cursor's kind. Any kind other than lyric or
// chord name goes to the marker. The preview is painted before SetEditState so the picture shows
// the new text at once.
void TStuffChild::StoreEditor()
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (!model || cursor_.kind < kSlotLyric || cursor_.kind > kSlotMarker || cursor_.row < 0 || cursor_.measure < 0)
        return;
    const std::string text = StoredText(Edit2->toPlainText());
    const int row = cursor_.row + 1;
    switch (cursor_.kind) {
    case kSlotLyric: model->SetWords(row, cursor_.measure, text.c_str()); break;
    case kSlotChord: model->SetChordName(row, cursor_.measure, text.c_str()); break;
    default: model->SetMarker(row, cursor_.measure, text.c_str()); break;
    }
    PaintSlotText(text);
    SetEditState(true, true);
}

void TStuffChild::PaintSlotText(const std::string& text)
{
    // A preview: the layout made when the edit state ends draws the text
    // where it belongs (syllables spread over the notes).
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!engine_ || image_.isNull() ||
        !GetWordsRect(engine_.get(), cursor_.kind, cursor_.row, cursor_.measure, &left, &top, &right, &bottom))
        return;
    // The width and height are capped so a bad rectangle cannot ask for a huge bitmap; an empty or
    // inverted rectangle paints nothing.
    const int w = std::min(right - left, 16384);
    const int h = std::min(bottom - top, 4096);
    if (w <= 0 || h <= 0)
        return;
    std::string preview = text;
    // TABs show as spaces in the preview.
    std::replace(preview.begin(), preview.end(), '\t', ' ');
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        std::unique_ptr<platform::QtDeviceContext> source = platform::QtDeviceContext::ForImage(bitmap);
        std::unique_ptr<platform::QtDeviceContext> target = platform::QtDeviceContext::ForImage(image_);
        DrawTextBitmap(engine_.get(), cursor_.kind, preview.c_str(), source.get(), target.get(), left, top, w, h,
                       ScreenResolution());
    }
    Image1->update();
}

// Returns true when the key was handled and should go no further. Keys from the memo come first,
// then window keys while the memo is open, and only Enter and Esc count there, closing it without
// storing. Last come keys of the edit mode itself.
bool TStuffChild::EditKey(bool fromMemo, int key)
{
    if (fromMemo) {
        switch (key) {
        case kEditKeyEnter:
            StoreEditor();
            HideEditor();
            return true;
        case kEditKeyEsc:
            HideEditor();
            return true;
        case '\t':
            // A TAB moves on to the next note; the memo shows it as ">".
            Edit2->insertPlainText(QStringLiteral(">"));
            return true;
        default:
            return false;
        }
    }
    if (Edit2->isVisible()) {
        if (key == kEditKeyEnter || key == kEditKeyEsc) {
            HideEditor();
            return true;
        }
        return false;
    }
    // Esc toggles the mode from either state. Every other key needs the mode on.
    if (key != kEditKeyEsc && !cursorActive_)
        return false;
    switch (key) {
    case kEditKeyEnter:
    case kEditKeySpace:
        OpenEditor();
        return true;
    case kEditKeyEsc:
        if (cursorActive_) {
            StartCursorMode(false);
            EndEdit();
        } else {
            StartCursorMode(true);
        }
        return true;
    case kEditKeyLeft:
    case kEditKeyUp:
    case kEditKeyRight:
    case kEditKeyDown: {
        // With no page shown the arrows are not handled and go on to the widget.
        if (CurrentPage() <= 0)
            return false;
        const EditCursor to = StepCursor(cursor_, key, bounds_);
        MoveCursor(to.kind, to.row, to.measure);
        return true;
    }
    default:
        return false;
    }
}

// The tag is a slot kind. The row and measure stay those of the last slot pointed at, and the call
// turns the mode on when it is off.
void TStuffChild::MarkerClick(int tag)
{
    MoveCursor(tag, -1, -1);
    OpenEditor();
}

// A key belongs to a measure, not a row, so only the cursor's measure is used. The status text is
// refreshed so the new key shows in its parentheses, e.g. tag 17 adds "Key:Gm".
void TStuffChild::KeyCClick(int tag)
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    const std::optional<KeyChoice> key = KeyOfTag(tag);
    if (!model || !key || cursor_.measure < 0)
        return;
    model->SetKey(cursor_.measure, key->keyIndex, key->minor);
    SetEditState(true, true);
    ShowStatus(CursorText());
}

// Example: tag 806 sets 6/8 at the cursor's measure.
void TStuffChild::R1_2Click(int tag)
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    const std::optional<MetreChoice> metre = MetreOfTag(tag);
    if (!model || !metre || cursor_.measure < 0)
        return;
    model->SetRhythm(cursor_.measure, metre->numerator, metre->denominator);
    SetEditState(true, true);
    ShowStatus(CursorText());
}

// A dialog set in spelling_ is used when there is one. Otherwise the window creates its own once,
// as its child, and reuses it. Only a run that returns true puts the window into the edit state.
void TStuffChild::SignClick()
{
    if (!engine_ || cursor_.measure < 0)
        return;
    SpellingDialog* dialog = spelling_;
    if (!dialog) {
        if (!ownSpelling_)
            ownSpelling_ = new TUserAssignForm(this);
        dialog = ownSpelling_;
    }
    if (dialog->Run(engine_.get(), cursor_.measure))
        SetEditState(true, true);
}

// Each action carries its tag in data(), and each lambda captures its own copy of the tag, so
// every item calls its handler with the value it was built with.
void TStuffChild::BuildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto slotItem = [this](const char* name, const QString& caption, int tag) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { MarkerClick(tag); });
    };
    slotItem("Marker", QStringLiteral("マーカー(&M)"), kSlotMarker);
    slotItem("Chord", QStringLiteral("コードネーム(&C)"), kSlotChord);
    QAction* sign = PopupMenu1->addAction(QStringLiteral("臨時記号...(&S)"));
    sign->setObjectName(QStringLiteral("Sign"));
    connect(sign, &QAction::triggered, this, [this] { SignClick(); });
    slotItem("Words", QStringLiteral("歌詞(&W)"), kSlotLyric);
    PopupMenu1->addSeparator();

    QMenu* keys = PopupMenu1->addMenu(QStringLiteral("調(&K)"));
    keys->setObjectName(QStringLiteral("KeyMenu"));
    for (const PopupItem& item : kKeyItems) {
        // Splits the majors (tags 0..14) from the minors, which start at tag 15.
        if (item.tag == 15)
            keys->addSeparator(); // the minor keys
        QAction* a = keys->addAction(QString::fromUtf8(item.caption));
        a->setData(item.tag);
        const int tag = item.tag;
        connect(a, &QAction::triggered, this, [this, tag] { KeyCClick(tag); });
    }
    QMenu* metres = PopupMenu1->addMenu(QStringLiteral("拍子(&R)"));
    metres->setObjectName(QStringLiteral("MetreMenu"));
    for (const PopupItem& item : kMetreItems) {
        // Groups the metres by denominator: halves, then quarters from tag 401, then eighths from
        // 801.
        if (item.tag == 401 || item.tag == 801)
            metres->addSeparator();
        QAction* a = metres->addAction(QString::fromUtf8(item.caption));
        a->setData(item.tag);
        const int tag = item.tag;
        connect(a, &QAction::triggered, this, [this, tag] { R1_2Click(tag); });
    }
}

// Draws nothing outside cursor mode. The painter's state is saved and restored so the caller's pen
// and brush are left as they were.
void TStuffChild::PaintEditOverlay(QPainter& p)
{
    if (!cursorActive_)
        return;
    p.save();
    QPen outline(QColor(0, 150, 255), 1, Qt::DotLine);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    for (const QRect& rc : slotRects_)
        p.drawRect(rc.adjusted(0, 0, -1, -1));
    if (!cursorRect_.isNull()) {
        p.fillRect(cursorRect_, QColor(255, 255, 0, 70));
        p.setPen(QPen(QColor(255, 120, 0), 2));
        p.drawRect(cursorRect_.adjusted(-1, -1, 0, 0));
    }
    p.restore();
}

// The window's event filter, returning true to swallow an event. Memo keys are tested first so
// Enter, Esc and TAB in the memo never reach the window's own key handling.
bool TStuffChild::EditModeEvent(QObject* watched, QEvent* e)
{
    if (watched == Edit2 && e->type() == QEvent::KeyPress) {
        const int key = EditKeyOf(static_cast<QKeyEvent*>(e));
        return key && EditKey(true, key);
    }
    if ((watched == this || watched == ScrollBox1 || watched == Image1 || watched == ScrollBox1->viewport()) &&
        e->type() == QEvent::KeyPress) {
        const int key = EditKeyOf(static_cast<QKeyEvent*>(e));
        // TAB is left alone outside the memo and goes on to the normal focus handling.
        return key && key != '\t' && EditKey(false, key);
    }
    if (watched != Image1)
        return false;
    switch (e->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Without a page there is nothing to point at, and the bar keeps
        // saying why there is none.
        if (Tag == kFullScoreTag && !Edit2->isVisible() && CurrentPage() > 0)
            ShowStatus(HoverText(m->position().toPoint().x(), m->position().toPoint().y()));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (Edit2->isVisible() && (m->button() == Qt::LeftButton || m->button() == Qt::RightButton)) {
            // A press elsewhere confirms the memo, as Enter would.
            EditKey(true, kEditKeyEnter);
            return true;
        }
        // A right press opens the popup only when the cursor has a measure, which hovering sets
        // even outside cursor mode. The press is swallowed in either case.
        if (m->button() == Qt::RightButton) {
            if (cursor_.measure >= 0)
                PopupMenu1->popup(m->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    // A left release on a slot moves the cursor there, turning the mode on if needed, and opens
    // the memo. Releases while the memo is open or with no engine are swallowed and do nothing.
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        if (Edit2->isVisible() || !engine_)
            return true;
        EnsureSlots();
        const PageScale s = Scale();
        int row = -1, measure = -1;
        const QPoint at = m->position().toPoint();
        const int kind = HitTestWordsRect(engine_.get(), s.ToLayoutX(at.x()), s.ToLayoutY(at.y()), &row, &measure);
        if (kind >= kSlotLyric && kind <= kSlotMarker) {
            MoveCursor(kind, row, measure);
            OpenEditor();
        }
        return true;
    }
    default:
        return false;
    }
}
