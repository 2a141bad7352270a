/*
 * Runs the modal settings dialog: it builds one EditSession that all eight pages share and places
 * the pages in a tab widget. Switching tabs first commits the page being left through CommitPage;
 * a page that refuses its commit puts its tab back in front. Each commit also regenerates the
 * settings text when a page marked the lists changed. The standard questions (font, colour,
 * printer, instrument) and the counting helpers the pages use are here as well.
 */
#include "app/dialogs/edittext/edittext.h"

#include "app/children/score/stuff.h"
#include "app/dialogs/edittext/common.h"
#include "app/dialogs/edittext/drums.h"
#include "app/dialogs/edittext/part.h"
#include "app/dialogs/edittext/printer.h"
#include "app/dialogs/edittext/repeat.h"
#include "app/dialogs/edittext/text.h"
#include "app/dialogs/edittext/track.h"
#include "app/dialogs/edittext/words.h"
#include "app/dialogs/svxinst.h"
#include "app/widgets/qtext.h"
#include "engine/draw/fonts.h"
#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "platform/qt/qtfontdialog.h"
#include "platform/qt/qtprinter.h"

#include <QApplication>
#include <QColorDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// The standard questions

bool EditTextDialogs::ChooseFont(QWidget* parent, SVX_ENGN* engine, int font)
{
    // True only when the font routine answers 1.
    return nSetLFPointer(engine, font, parent, nullptr) == 1;
}

std::optional<uint32_t> EditTextDialogs::ChooseColor(QWidget* parent, uint32_t initial)
{
    const QColor c = QColorDialog::getColor(ToColor(initial), parent);
    if (!c.isValid())
        return std::nullopt;
    // Packs the chosen colour as 0x00BBGGRR: red in the low byte, green shifted by 8, blue by 16.
    return static_cast<uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

bool EditTextDialogs::SetupPrinter(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    platform::SetupPrinter(printer, "setup.pdf");
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("プリンタの設定"));
    // A printer that prints to a file is not taken as a confirmed printer, so it is never made the
    // current printer.
    if (dialog.exec() != QDialog::Accepted || platform::PrintsToFile(printer))
        return false;
    platform::SetCurrentPrinterName(printer.printerName());
    return true;
}

int EditTextDialogs::ChooseInstrument(QWidget* parent)
{
    InstrumentChooser chooser;
    return chooser.Choose(parent);
}

// ---------------------------------------------------------------------------
// The session and its pages

NMidiText* EditSession::model() const
{
    return engine ? engine->GetMidiText() : nullptr;
}

int MeasureCount(const EditSession& s)
{
    // The song's own count is used only when it is positive; otherwise the model's repeat records
    // are counted, giving 0 when there are none.
    if (const Song* song = SongOf(s.engine); song && song->measureCount > 0)
        return song->measureCount;
    int n = 0;
    if (NMidiText* m = s.model())
        for (const TextRepeat* r = m->pRepeat; r; r = r->next)
            ++n;
    return n;
}

int StaffRowCount(const EditSession& s)
{
    int rows = 0;
    if (NMidiText* m = s.model()) {
        int n = 0;
        // The first track record is skipped; the highest row among the others is kept.
        for (const TextTrack* t = m->pTTT; t; t = t->next, ++n)
            if (n > 0)
                rows = std::max<int>(rows, t->row);
    }
    if (s.engine && s.engine->system) {
        int laidOut = s.engine->system->danCount;
        // Rows the layout added itself are subtracted from its row count; the result is clamped to
        // 0..64.
        for (int r = 0; r < 64; ++r)
            laidOut -= s.engine->system->addedRows.test(r) ? 1 : 0;
        rows = std::max(rows, laidOut);
    }
    return std::clamp(rows, 0, 64);
}

EditPage::EditPage(EditSession& session, QWidget* parent) : QWidget(parent), session_(session) {}

// ---------------------------------------------------------------------------
// The dialog

TEditWindow::TEditWindow(SVX_ENGN* engine, platform::DeviceContext* canvas, EditTextDialogs* dialogs, int desktopDpi,
                         QWidget* parent)
    : QDialog(parent)
{
    // Shared by every dialog opened without its own questions.
    static EditTextDialogs standard;
    session_.engine = engine;
    session_.canvas = canvas;
    session_.dialogs = dialogs ? dialogs : &standard;
    session_.window = this;
    // A desktop DPI of zero or less falls back to 96.
    session_.desktopDpi = desktopDpi > 0 ? desktopDpi : 96;

    setObjectName(QStringLiteral("TEditWindow"));
    setWindowTitle(QStringLiteral("テキストファイル編集"));
    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    column->addWidget(PageControl1);

    TabSheet1 = new TCommonPage(session_);
    TabSheet2 = new TTrackPage(session_);
    TabSheet3 = new TRawTextPage(session_);
    TabSheet4 = new TWordsPage(session_);
    TabSheet5 = new TPrinterPage(session_);
    TabSheet6 = new TRepeatPage(session_);
    TabSheet7 = new TPartPage(session_);
    TabSheet8 = new TDrumsPage(session_);
    pages_ = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6, TabSheet7, TabSheet8};
    const char* titles[kPageCount] = {"共通", "トラック", "テキストファイル", "歌詞の一括編集", "プリンタ", "反復記号",
                                      "パート譜", "Drums"};
    for (int i = 0; i < kPageCount; ++i)
        PageControl1->addTab(pages_[static_cast<size_t>(i)], QString::fromUtf8(titles[i]));

    // The font list's heights, then the track page in front.
    TabSheet1->RefreshFontHeights();
    {
        // Selected with signals blocked, and current_ and ShowPage are set by hand, so the track
        // page is filled once without a commit of a page that was never shown.
        QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(kPageTrack);
    }
    current_ = kPageTrack;
    TabSheet2->ShowPage();
    // Connected only after the first page is set, so from here on every tab change goes through
    // the commit.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int now) { PageControl1Changing(now); });
    resize(980, 700);
}

TEditWindow::~TEditWindow() = default;

EditPage* TEditWindow::Page(int index) const
{
    return index >= 0 && index < kPageCount ? pages_[static_cast<size_t>(index)] : nullptr;
}

bool TEditWindow::CommitPage()
{
    EditPage* page = Page(current_);
    if (!page)
        return true;
    if (!page->StorePage())
        return false;
    if (session_.listsChanged) {
        if (NMidiText* m = session_.model())
            session_.engine->stages.WriteMidiText(m, 0);
        session_.listsChanged = false;
    }
    return true;
}

void TEditWindow::PageControl1Changing(int now)
{
    // currentChanged arrives after the tab has already switched, so a repeated index does nothing
    // here.
    if (now == current_)
        return;
    if (!CommitPage()) {
        // Signals are blocked while the refused tab is put back, so this handler does not run
        // again for that change.
        QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(current_);
        return;
    }
    current_ = now;
    if (EditPage* page = Page(now))
        page->ShowPage();
}

bool TEditWindow::SelectPage(int index)
{
    if (index < 0 || index >= kPageCount)
        return false;
    PageControl1->setCurrentIndex(index);
    // False when the page in front refused its commit and the tab was put back; true when the
    // index was already in front, since no change is reported then.
    return current_ == index;
}

void TEditWindow::reject()
{
    // A refused commit keeps the dialog open.
    if (!CommitPage())
        return;
    QDialog::reject();
}

bool EditSettingsModal(SVX_ENGN* engine, platform::DeviceContext* canvas, QWidget* parent, EditTextDialogs* dialogs)
{
    // Without an engine or a settings-text model, no dialog is shown and nothing needs laying out.
    if (!engine || !engine->GetMidiText())
        return false;
    int dpi = 96;
    if (QScreen* screen = QApplication::primaryScreen())
        dpi = static_cast<int>(screen->logicalDotsPerInchX() + 0.5);
    TEditWindow window(engine, canvas, dialogs, dpi, parent);
    window.exec();
    return window.Session().layoutChanged;
}

bool StandardSettingsDialog(TStuffChild& window, SVX_ENGN* engine, platform::DeviceContext* canvas, PrintSettings*)
{
    return EditSettingsModal(engine, canvas, &window);
}
