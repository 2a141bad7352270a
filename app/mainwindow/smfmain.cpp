/*
 * Builds and runs the program's main window: a tool row, the track list beside an MDI area with a
 * painted background, and menus whose actions are later found by object name. The constructor
 * builds the controls and menus before the command files connect their handlers, and FormCreate
 * then restores the filter checks, window placement and background and posts an event that opens a
 * file named on the command line. For a print from the command line the window stays hidden, child
 * windows are kept in unseenChildren_ instead of the MDI area, FormClose writes nothing, and the
 * exit code says how the print went. Closing asks to save, closes the children newest first and
 * then stores the filters and placement.
 */
#include "app/mainwindow/smfmain.h"

#include "app/mainwindow/cmdline.h"
#include "app/mainwindow/texts.h"
#include "app/model/config.h"
#include "app/model/smfio.h"
#include "app/model/songfile.h"
#include "app/model/templates.h"
#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "app/dialogs/stroke.h"
#include "app/widgets/qtext.h"
#include "common/filehelp.h"
#include "common/tonepadcall.h"
#include "engine/model/leftout.h"
#include "engine/model/settings.h"
#include "engine/read/smfread.h"
#include "platform/cp932.h"
#include "platform/desktopentry.h"
#include "platform/folders.h"
#include "platform/jpeg.h"
#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace smfmain;

// ---------------------------------------------------------------------------
// Dialog helpers

QString QtFilterFromPairs(const QString& pairs)
{
    // Turns "caption|patterns|caption|patterns" into Qt's ";;"-separated name filters. For example
    // "Wave|*.wav|すべてのﾌｧｲﾙ (*.*)|*.*" becomes "Wave (*.wav *.WAV);;すべてのﾌｧｲﾙ (*.*) (*)".
    QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs; a caption left over at the end of an odd count of parts has no
    // patterns and is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" and "*" both become the single pattern "*", so names without a dot match as
            // well.
            if (p == QLatin1String("*.*") || p == QLatin1String("*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << p;
            // The upper-case form is added beside any pattern that has lower-case letters, so
            // "*.mid" also matches a name ending in ".MID"; a pattern already upper case is not
            // repeated.
            if (p.toUpper() != p)
                patterns << p.toUpper();
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// A hint is "tooltip|status text"; with no bar the whole text serves as both. "開く|" gives the
// tooltip "開く" and an empty status text.
std::pair<QString, QString> SplitHint(const QString& hint)
{
    int bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

std::optional<std::string> FileChooser::Choose(QWidget* parent, const Request& request)
{
    QFileDialog dialog(parent, request.title, FromNative(request.folder));
    // The filter string is built whole and split on ";;" again, because setNameFilters takes a
    // list.
    dialog.setNameFilters(QtFilterFromPairs(request.filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // No question before a file is replaced: its backup is made instead.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.fileName.empty())
        dialog.selectFile(FromNative(request.fileName));
    // Cancelling, or accepting with no file selected, gives nullopt, so a caller can tell "no
    // choice" from any path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The chosen file goes back through NativePathFromDialog together with the requested name.
    return NativePathFromDialog(dialog.selectedFiles().first(), request.fileName);
}

// ---------------------------------------------------------------------------
// The background

TBaseArea::TBaseArea(QWidget* parent) : QMdiArea(parent) {}

// Setting a picture, even a null one, marks it as chosen, so Picture() never replaces it with the
// built-in background; a null picture then leaves painting to QMdiArea.
void TBaseArea::SetPicture(const QImage& image)
{
    picture_ = image;
    pictureSet_ = true;
    viewport()->update();
}

const QImage& TBaseArea::Picture() const
{
    // The built-in background is drawn on first use and kept in picture_, which this const method
    // assigns, so the drawing is done once.
    if (!pictureSet_ && picture_.isNull())
        picture_ = BuiltInBackground();
    return picture_;
}

void TBaseArea::paintEvent(QPaintEvent* event)
{
    const QImage& picture = Picture();
    // With no picture at all the area paints as a plain QMdiArea.
    if (picture.isNull()) {
        QMdiArea::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched over the whole viewport, its aspect ratio not kept, with smooth
    // scaling.
    p.drawImage(viewport()->rect(), picture);
}

// Draws a 960 by 720 diagonal gradient with three wavy five-line staves and the program's name at
// the lower right, all in translucent white; the area scales it when painting.
QImage BuiltInBackground()
{
    const int w = 960, h = 720;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x1b, 0x2a, 0x49));
    g.setColorAt(1, QColor(0x2e, 0x5e, 0x6e));
    p.fillRect(image.rect(), g);
    // Three gently curving staves.
    QPen pen(QColor(255, 255, 255, 46), 2);
    p.setPen(pen);
    for (int staff = 0; staff < 3; ++staff) {
        double top = 170 + staff * 170;
        for (int line = 0; line < 5; ++line) {
            QPainterPath path;
            double y = top + line * 16;
            path.moveTo(-10, y);
            // Each line runs from 10 pixels left of the image to 10 pixels right of it; its
            // control points swing 40 pixels up and down for the first staff, 10 less for each
            // later one, so the third staff curves least.
            path.cubicTo(w * 0.3, y - 40 + staff * 10, w * 0.7, y + 40 - staff * 10, w + 10, y - 10);
            p.drawPath(path);
        }
    }
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(96);
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 60));
    // The name is drawn right-aligned in a box 140 high from y = 550, 40 pixels short of the right
    // edge.
    p.drawText(QRect(0, h - 170, w - 40, 140), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("SCORVEX"));
    return image;
}

// ---------------------------------------------------------------------------
// Creation

TSmfEditor::TSmfEditor(Options options, QWidget* parent) : QMainWindow(parent), options_(std::move(options))
{
    // A store handed in is the program's; only one of our own is owned.
    settings_ = options_.settings ? std::shared_ptr<SettingsStore>(std::shared_ptr<void>(), options_.settings)
                                  : std::make_shared<SettingsStore>();
    // Without a chooser in the options, file dialogs come from defaultChooser_, a member that
    // lives as long as the window.
    chooser_ = options_.chooser ? options_.chooser : &defaultChooser_;
    // A print from the command line shows no window: what only a shown
    // window needs is not built for it.
    shownNever_ = ParseCommandLine(options_.arguments, [](const std::string&) { return false; }).kind ==
                  CommandLine::Print;
    // BuildControls comes first: BuildMenus attaches the track list's popup to ListBox1, and the
    // Connect calls below find their actions by the names BuildMenus gave them.
    BuildControls();
    BuildMenus();
    ConnectPlayCommands();
    ConnectSongCommands();
    ConnectHelpCommands();
    // Constructor body.
    filter_.Clear();
    // FormCreate reads the filter checks through config, so the settings file must be set as its
    // source before it runs.
    config::ConfigSetSource(Settings().GetIniFileName());
    song_.reset();
    player_ = 0;
    // FormCreate needs the filter items in filterActions_, which BuildMenus filled.
    FormCreate();
}

// Tears down in a set order: signals from closing child windows are cut, the master and engines
// are freed while the song still exists, and the player is ended before its copy is deleted.
TSmfEditor::~TSmfEditor()
{
    // Child windows that are still open go with the base class: what they
    // signal on the way must not reach this half-destroyed window.
    if (BaseImage)
        disconnect(BaseImage, nullptr, this, nullptr);
    // Score engines close against the master while song_ and the child windows still exist.
    FreeMaster();
    // Before the song they show.
    unseenChildren_.clear();
    song_.reset();
    // Ending no player would load the playback library only to unload it
    // (a handle of 0 stops nothing): a run that never played, such as the
    // command line's print, leaves it alone.
    if (player_ != 0 || options_.player || libraryPlayer_)
        Player().Term(player_);
    player_ = 0;
    // The temporary file made for playing is removed only after the player that read it has been
    // ended.
    DeletePlayCopy();
}

// Builds the tool row above a splitter that holds the track list and the MDI area, and the status
// bar when the window is to be shown; the widgets are named like the members that hold them.
void TSmfEditor::BuildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SpeedPanel = new QWidget(central);
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setFixedHeight(30);
    auto* row = new QHBoxLayout(SpeedPanel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // The style's icons are images read from files (and the image readers
    // loaded for them), a cost that nobody would see.
    auto button = [&](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton(SpeedPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        // A window never shown gets buttons without icons.
        if (!shownNever_)
            b->setIcon(style()->standardIcon(icon));
        // Buttons 26 pixels square with margins of 2 above and below fill the row's fixed height:
        // 2 + 26 + 2 = 30.
        b->setFixedSize(26, 26);
        auto [tip, status] = SplitHint(hint);
        b->setToolTip(tip);
        b->setStatusTip(status);
        row->addWidget(b);
        return b;
    };
    OpenBtn = button("OpenBtn", QStyle::SP_DialogOpenButton, QStringLiteral("開く|"));
    SaveBtn = button("SaveBtn", QStyle::SP_DialogSaveButton, QStringLiteral("保存|"));
    ExitBtn = button("ExitBtn", QStyle::SP_DialogCloseButton, QStringLiteral("終了|"));
    // Declared and never shown.
    CutBtn = button("CutBtn", QStyle::SP_TrashIcon, QString());
    CopyBtn = button("CopyBtn", QStyle::SP_FileIcon, QString());
    PasteBtn = button("PasteBtn", QStyle::SP_FileDialogContentsView, QString());
    // The hidden cut, copy and paste buttons are still enabled and disabled by UpdateMenuItems
    // along with the child windows.
    CutBtn->hide();
    CopyBtn->hide();
    PasteBtn->hide();
    // The header label stays hidden; SetHeaderLabel sets its text and colour.
    header = new QLabel(SpeedPanel);
    header->setObjectName(QStringLiteral("header"));
    header->hide();
    row->addWidget(header);
    row->addStretch(1);
    // Save stays off until a song is held; UpdateMenuItems turns it on.
    SaveBtn->setEnabled(false);
    connect(OpenBtn, &QToolButton::clicked, this, &TSmfEditor::FileOpenItemClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TSmfEditor::FileSaveItemClick);
    connect(ExitBtn, &QToolButton::clicked, this, &TSmfEditor::FileExitItemClick);
    column->addWidget(SpeedPanel);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    ListBox1 = new QListWidget(Splitter1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    BaseImage = new TBaseArea(Splitter1);
    BaseImage->setObjectName(QStringLiteral("BaseImage"));
    Splitter1->addWidget(ListBox1);
    Splitter1->addWidget(BaseImage);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The starting widths, 89 and 603, add up to the window's width of 692 set below; with stretch
    // factors 0 and 1 any extra width on resize goes to the MDI area only.
    Splitter1->setSizes({89, 603});
    column->addWidget(Splitter1, 1);
    setCentralWidget(central);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // A double click on a track opens its score through StuffViewClick.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { StuffViewClick(); });
    // Menu states follow whichever child window becomes active.
    connect(BaseImage, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuItems(); });

    // The status bar measures its font as it is made (the whole font
    // database is read for it): a window never shown goes without one.
    if (!shownNever_) {
        StatusBar = new QStatusBar(this);
        StatusBar->setObjectName(QStringLiteral("StatusBar"));
        StatusBar->setSizeGripEnabled(true);
        setStatusBar(StatusBar);
    }
    // ShowStatus shows nothing when no status bar was made.
    ShowStatus(QStringLiteral("ＳＭＦを選択してください。"));
    // Placement read in FormCreate may change this size later.
    resize(692, 549 + 50);
}

// An empty hint leaves the action with no tooltip and no status text.
QAction* TSmfEditor::AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& hint)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!hint.isEmpty()) {
        auto [tip, status] = SplitHint(hint);
        a->setToolTip(tip);
        a->setStatusTip(status);
    }
    return a;
}

QMenu* TSmfEditor::AddMenu(QMenu* parent, const QString& name, const QString& caption, const QString& hint)
{
    // A top-level menu goes on the menu bar when there is one and into unseenMenus_ otherwise;
    // BuildMenus sets up one of the two before the first call.
    QMenu* m = parent ? parent->addMenu(caption) : MainMenu1 ? MainMenu1->addMenu(caption) : unseenMenus_->addMenu(caption);
    m->setObjectName(name);
    // The menu's action gets the same name, so Item can find it and enable or disable the whole
    // menu, as is done for "Edit1" and "play".
    m->menuAction()->setObjectName(name);
    // A menu keeps only the status half of its hint.
    if (!hint.isEmpty())
        m->menuAction()->setStatusTip(SplitHint(hint).second);
    return m;
}

// Returns the first action with exactly this name outside BaseImage, or nullptr; callers here use
// the result at once, so the name must exist.
QAction* TSmfEditor::Item(const QString& name) const
{
    // The window's own items: child windows have menus of their own, with
    // some of the same names.
    auto inChild = [this](const QObject* o) {
        // An action with BaseImage among its ancestors, at any depth, belongs to a child window
        // and is passed over.
        for (; o; o = o->parent())
            if (o == BaseImage)
                return true;
        return false;
    };
    for (QAction* a : findChildren<QAction*>(name))
        if (a->objectName() == name && !inChild(a))
            return a;
    return nullptr;
}

QMenu* TSmfEditor::Menu(const QString& name) const
{
    // Unlike Item, this does not pass over menus under BaseImage; findChild searches all
    // descendants and returns the first match.
    return findChild<QMenu*>(name);
}

void TSmfEditor::BuildMenus()
{
    // The menu bar draws the style's window icons as it is made; a window
    // never shown keeps its menus, for their items' states, in a menu
    // nobody opens.
    if (shownNever_) {
        // MainMenu1 stays null in this case, which is what sends AddMenu to unseenMenus_.
        unseenMenus_ = new QMenu(this);
        unseenMenus_->setObjectName(QStringLiteral("MainMenu1"));
    } else {
        MainMenu1 = menuBar();
        MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    }

    // ﾌｧｲﾙ(&F)
    QMenu* file = AddMenu(nullptr, QStringLiteral("File1"), QStringLiteral("ﾌｧｲﾙ(&F)"),
                          QStringLiteral("ﾌｧｲﾙ操作に関するｺﾏﾝﾄﾞ"));
    // File, edit, display and window items are connected here; play and help items are only added
    // here and connected by ConnectPlayCommands and ConnectHelpCommands.
    connect(AddItem(file, QStringLiteral("FileOpenItem"), QStringLiteral("開く(&O)"), QStringLiteral("既存のﾌｧｲﾙを開く")),
            &QAction::triggered, this, &TSmfEditor::FileOpenItemClick);
    connect(AddItem(file, QStringLiteral("FileAddItem"), QStringLiteral("空きトラックに追加(&A)")), &QAction::triggered,
            this, &TSmfEditor::FileAddItemClick);
    connect(AddItem(file, QStringLiteral("FileMedleyItem"), QStringLiteral("後ろに結合(&M)")), &QAction::triggered,
            this, &TSmfEditor::FileMedleyItemClick);
    connect(AddItem(file, QStringLiteral("FileCloseItem"), QStringLiteral("閉じる(&C)"), QStringLiteral("ﾌｧｲﾙを閉じる")),
            &QAction::triggered, this, &TSmfEditor::FileCloseItemClick);
    file->addSeparator();
    connect(AddItem(file, QStringLiteral("FileSaveItem"), QStringLiteral("上書き保存(&S)"), QStringLiteral("ﾌｧｲﾙを保存する")),
            &QAction::triggered, this, &TSmfEditor::FileSaveItemClick);
    connect(AddItem(file, QStringLiteral("FileSaveAsItem"), QStringLiteral("名前を付けて保存(&A)..."),
                    QStringLiteral("ﾌｧｲﾙに別の名前を付けて保存")),
            &QAction::triggered, this, &TSmfEditor::FileSaveAsItemClick);
    file->addSeparator();
    QAction* r1 = AddItem(file, QStringLiteral("R1"), QStringLiteral("拡張子の関連付け(&R)"));
    r1->setCheckable(true);
    connect(r1, &QAction::triggered, this, &TSmfEditor::R1Click);
    // Never enabled: the editor it would start is not offered.
    QAction* rcp = AddItem(file, QStringLiteral("RCPEDITOR"), QStringLiteral("RCP EDITOR...(&Y)"));
    // The item is hidden as well as disabled, and no handler is connected to it.
    rcp->setEnabled(false);
    rcp->setVisible(false);
    file->addSeparator();
    connect(AddItem(file, QStringLiteral("FileExitItem"), QStringLiteral("終了(&X)"), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了")),
            &QAction::triggered, this, &TSmfEditor::FileExitItemClick);

    // 編集(&E)
    QMenu* edit = AddMenu(nullptr, QStringLiteral("Edit1"), QStringLiteral("編集(&E)"));
    connect(AddItem(edit, QStringLiteral("EventList2"), QStringLiteral("&Event List"), QStringLiteral("MIDIイベントのリスト表示")),
            &QAction::triggered, this, &TSmfEditor::EventList1Click);
    connect(AddItem(edit, QStringLiteral("StuffView2"), QStringLiteral("楽譜(&Stuff)"), QStringLiteral("SCORVEXで楽譜表示")),
            &QAction::triggered, this, &TSmfEditor::StuffViewClick);
    connect(AddItem(edit, QStringLiteral("eventlist"), QStringLiteral("イベント定義の編集(&E)")), &QAction::triggered, this,
            &TSmfEditor::eventlistClick);
    connect(AddItem(edit, QStringLiteral("EditFont"), QStringLiteral("フォントの編集(&F)")), &QAction::triggered, this,
            [this] { EditFontClick(this, MusicFont()); });

    // 表示(&D)
    QMenu* display = AddMenu(nullptr, QStringLiteral("DisplayMode"), QStringLiteral("表示(&D)"));
    QAction* timeformat = AddItem(display, QStringLiteral("timeformat"), QStringLiteral("&Meas:Beat:Ticks"));
    timeformat->setCheckable(true);
    // Checked gives time format 1 (measure:beat:ticks), unchecked gives 0.
    timeformat->setChecked(true);
    connect(timeformat, &QAction::triggered, this, [this](bool on) { SetTimeFormat(on ? 1 : 0); });
    QMenu* kd2 = AddMenu(display, QStringLiteral("KD2"), QStringLiteral("デフォルト(&D)"));
    // Adds, in table order, an item for each kFilterItems entry of the given kind and records it
    // in filterActions_ under that kind; FormCreate and FormClose reach the items only through
    // that map.
    auto filterItem = [&](QMenu* menu, EventFilter::Kind kind) {
        for (const FilterItem& f : kFilterItems) {
            if (f.kind != kind)
                continue;
            QAction* a = AddItem(menu, QString::fromLatin1(f.itemName), QString::fromUtf8(f.caption));
            a->setCheckable(true);
            // Every filter item starts checked; FormCreate then sets it from the settings.
            a->setChecked(true);
            connect(a, &QAction::triggered, this, [this, kind] { FilterItemClick(kind); });
            filterActions_[kind] = a;
        }
    };
    filterItem(kd2, EventFilter::NoteOn);
    filterItem(kd2, EventFilter::NoteOff);
    QMenu* control = AddMenu(kd2, QStringLiteral("fControl"), QStringLiteral("コントロール(&C)"));
    connect(AddItem(control, QStringLiteral("fControlls"), QStringLiteral("全部(&A)")), &QAction::triggered, this,
            &TSmfEditor::fControllsClick);
    control->addSeparator();
    // The order of these calls is the order in the menu: note on and note off, the control submenu
    // with its "all" item, then the other kinds.
    for (EventFilter::Kind k : {EventFilter::Volume, EventFilter::Panpot, EventFilter::Expression, EventFilter::Rpn,
                                EventFilter::Nrpn, EventFilter::DataEntry, EventFilter::OtherControl})
        filterItem(control, k);
    for (EventFilter::Kind k : {EventFilter::Pitch, EventFilter::Program, EventFilter::ChPress, EventFilter::KeyPress,
                                EventFilter::Exclusive, EventFilter::Meta})
        filterItem(kd2, k);
    connect(AddItem(display, QStringLiteral("ShowTempo"), QStringLiteral("&Tempo")), &QAction::triggered, this,
            &TSmfEditor::ShowTempoClick);

    // 演奏(&P): the commands are in playcommands.cpp.
    QMenu* play = AddMenu(nullptr, QStringLiteral("play"), QStringLiteral("演奏(&P)"));
    // The names given to play items must match those ConnectPlayCommands looks up.
    AddItem(play, QStringLiteral("KP1"), QStringLiteral("楽譜付(&P)"), QStringLiteral("印刷イメージの確認用"));
    AddItem(play, QStringLiteral("Karaoke"), QStringLiteral("カラオケ(&K)"),
            QStringLiteral("パート譜＆選択しているトラックの音をＯＦＦ"));
    QMenu* wave = AddMenu(play, QStringLiteral("Wave1"), QStringLiteral("&Waveファイル再生"));
    AddItem(wave, QStringLiteral("WavePlay"), QStringLiteral("再生"));
    AddItem(wave, QStringLiteral("WaveConfig"), QStringLiteral("設定..."));
    AddItem(play, QStringLiteral("cur"), QStringLiteral("&BGM"));
    // Stop starts disabled; SetPlayingMenus switches it with playing.
    AddItem(play, QStringLiteral("stop"), QStringLiteral("中断(&S)"))->setEnabled(false);

    // ｳｨﾝﾄﾞｳ(&W)
    windowMenu_ = AddMenu(nullptr, QStringLiteral("Window1"), QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"),
                          QStringLiteral("ｳｨﾝﾄﾞｳ操作に関するｺﾏﾝﾄﾞ"));
    connect(AddItem(windowMenu_, QStringLiteral("WindowCascadeItem"), QStringLiteral("重ねて表示(&C)"),
                    QStringLiteral("ｳｨﾝﾄﾞｳを重なりあうように並べ直す")),
            &QAction::triggered, this, &TSmfEditor::WindowCascadeItemClick);
    connect(AddItem(windowMenu_, QStringLiteral("WindowTileItemT"), QStringLiteral("縦に並べて表示(&T)"),
                    QStringLiteral("ｳｨﾝﾄﾞｳを重ならないように並べ直す")),
            &QAction::triggered, this, &TSmfEditor::WindowTileItemTClick);
    connect(AddItem(windowMenu_, QStringLiteral("WindowTileItemY"), QStringLiteral("横に並べて表示(&Y)")),
            &QAction::triggered, this, &TSmfEditor::WindowTileItemYClick);
    connect(AddItem(windowMenu_, QStringLiteral("WindowArrangeItem"), QStringLiteral("ｱｲｺﾝの整列(&A)"),
                    QStringLiteral("ｱｲｺﾝをｳｨﾝﾄﾞｳの下に並べ直す")),
            &QAction::triggered, this, &TSmfEditor::WindowArrangeItemClick);
    connect(AddItem(windowMenu_, QStringLiteral("WindowMinimizeItem"), QStringLiteral("すべてをｱｲｺﾝ化(&M)"),
                    QStringLiteral("すべてのｳｨﾝﾄﾞｳをｱｲｺﾝ状態にする")),
            &QAction::triggered, this, &TSmfEditor::WindowMinimizeItemClick);
    // The window menu's list of open windows is rebuilt each time it is about to open.
    connect(windowMenu_, &QMenu::aboutToShow, this, &TSmfEditor::RebuildWindowList);

    // ﾍﾙﾌﾟ(&H): the commands are in helpcommands.cpp.
    QMenu* help = AddMenu(nullptr, QStringLiteral("Help1"), QStringLiteral("ﾍﾙﾌﾟ(&H)"), QStringLiteral("ﾄﾋﾟｯｸの検索"));
    AddItem(help, QStringLiteral("Help"), QStringLiteral("ヘルプ(&H)"));
    AddItem(help, QStringLiteral("HelpAboutItem"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));

    // The track list's popup menu, attached after the first open.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(AddItem(PopupMenu1, QStringLiteral("EventList1"), QStringLiteral("&Event List")), &QAction::triggered, this,
            &TSmfEditor::EventList1Click);
    StuffView = AddItem(PopupMenu1, QStringLiteral("StuffView"), QStringLiteral("全体の楽譜表示(&S)"));
    connect(StuffView, &QAction::triggered, this, &TSmfEditor::StuffViewClick);
    // The score item's caption is brought up to date just before the popup shows.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TSmfEditor::UpdateStuffViewCaption);
    AddItem(PopupMenu1, QStringLiteral("K2"), QStringLiteral("カラオケ(&K)"));
    QMenu* copy = AddMenu(PopupMenu1, QStringLiteral("K1"), QStringLiteral("複写(&C)"));
    // The data 0, 3 and -3 go with the captions for the same pitch, a third up and a third down.
    AddItem(copy, QStringLiteral("KS1"), QStringLiteral("同一(&S)"))->setData(0);
    AddItem(copy, QStringLiteral("KU1"), QStringLiteral("３度上(&U)"))->setData(3);
    AddItem(copy, QStringLiteral("KD1"), QStringLiteral("３度下(&D)"))->setData(-3);
    AddItem(PopupMenu1, QStringLiteral("KV1"), QStringLiteral("チャンネル分割(&V)"));
    AddItem(PopupMenu1, QStringLiteral("Delete1"), QStringLiteral("削除(&D)"));
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Until a file has been opened (opened_ false) a right-click on the list shows nothing.
        if (opened_)
            PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at));
    });

    // Disabled until the first file has been opened.
    for (const char* name : {"FileAddItem", "FileMedleyItem", "Edit1", "play"})
        Item(QString::fromLatin1(name))->setEnabled(false);
}

void TSmfEditor::FormCreate()
{
    // Files dropped on the window are opened by dropEvent.
    setAcceptDrops(true);
    // The fifteen filter items, their check marks from section "Scorvex".
    for (const FilterItem& f : kFilterItems) {
        // A key that is absent reads as 1, so a filter with no setting starts checked.
        bool checked = config::ConfigReadInteger(kSection, f.key, 1) != 0;
        filterActions_[f.kind]->setChecked(checked);
    }
    // filter_ takes the opposite of each check mark: 0 for a checked item, 1 for an unchecked one.
    for (const FilterItem& f : kFilterItems)
        filter_.Set(f.kind, filterActions_[f.kind]->isChecked() ? 0 : 1);
    setWindowTitle(QString::fromUtf8(kCaption) + QString::fromUtf8(kVersion));
    DetectTonepad();
    loadWindowPlacement();
    UpdateRecentFiles(std::string());
    CheckAssociation();
    LoadBackground();

    // Unlike the constructor's parse, which treats no file as existing and only needs the kind,
    // this one checks that files exist.
    CommandLine cl = ParseCommandLine(options_.arguments, [](const std::string& p) { return platform::FileExists(p); });
    if (cl.kind == CommandLine::Print) {
        // A print from the command line changes no setting: not the recent
        // files, not the window's place, not what the score's layout found.
        printing_ = true;
        settingsReadOnly_ = std::make_unique<IniReadOnly>(Settings());
    }
    // Every command-line kind but None names a file to open; the open itself waits for the posted
    // event.
    if (cl.kind != CommandLine::None) {
        std::error_code ec;
        // The path is made absolute against the current folder, so "song.mid" from /tmp becomes
        // /tmp/song.mid; when that fails or no path was given, the path is kept as given.
        std::filesystem::path whole = cl.path.empty() ? std::filesystem::path() : std::filesystem::absolute(cl.path, ec);
        pendingFile_ = ec || whole.empty() ? cl.path : whole.string();
        // The open is posted, not done here, so it runs from the event loop after construction has
        // finished; event() picks it up.
        QCoreApplication::postEvent(this, new QEvent(cl.kind == CommandLine::Print ? kMsgOpenPrint : kMsgOpen));
    }
    waveFlag_ = false;
    // The menus start from a state with no song and no children.
    UpdateMenuItems();
}

void TSmfEditor::LoadBackground()
{
    // The background is svx_back.jpg in the settings folder; with no such file the built-in
    // background stays.
    std::string path = Settings().GetSettingsFolder() + "svx_back.jpg";
    if (!platform::FileExists(path))
        return;
    platform::RgbImage rgb;
    std::string error;
    if (!platform::LoadJpeg(path, rgb, &error)) {
        // A picture that cannot be read is reported on standard error only, and the built-in
        // background stays.
        std::fprintf(stderr, "scorvexw: %s: %s\n", path.c_str(), error.c_str());
        return;
    }
    // The QImage wraps rgb's pixels without owning them, 3 bytes per pixel and no row padding;
    // copy() gives the area pixels of its own before rgb goes away.
    QImage image(rgb.pixels.data(), rgb.width, rgb.height, rgb.width * 3, QImage::Format_RGB888);
    BaseImage->SetPicture(image.copy());
}

void TSmfEditor::loadWindowPlacement()
{
    IniBatch batch(Settings());
    // Reopen 1 restores a maximized window and 2 a minimized one, with no geometry read; any other
    // value uses the stored position and size, matching saveWindowPlacement.
    int reopen = GetIniInt(Settings(), INI_REOPEN);
    if (reopen == 1) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    if (reopen == 2) {
        setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    int x = GetIniInt(Settings(), INI_WINDOW_X);
    int y = GetIniInt(Settings(), INI_WINDOW_Y);
    int w = GetIniInt(Settings(), INI_WINDOW_W);
    int h = GetIniInt(Settings(), INI_WINDOW_H);
    QPoint at = pos();
    // A negative x or y, or a width or height of 0 or less, keeps the window's current value.
    if (x >= 0)
        at.setX(x);
    if (y >= 0)
        at.setY(y);
    QSize size = this->size();
    if (w > 0)
        size.setWidth(w);
    if (h > 0)
        size.setHeight(h);
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen found the rectangle is invalid and the stored position and size pass through
    // unchanged.
    const QRect rect = PlacementOnScreen(at, size, shownOn ? shownOn->availableGeometry() : QRect());
    move(rect.topLeft());
    resize(rect.size());
}

// Fits a window inside the screen's available area: its size is clamped between the minimum and
// the area, then its position is moved so that all of it lies inside.
QRect PlacementOnScreen(QPoint at, QSize size, const QRect& available)
{
    if (!available.isValid())
        return QRect(at, size);
    // A window too small to use grows to a size that can be used.
    const int minWidth = std::min(kMinWindowWidth, available.width());
    const int minHeight = std::min(kMinWindowHeight, available.height());
    const int width = std::clamp(size.width(), minWidth, available.width());
    const int height = std::clamp(size.height(), minHeight, available.height());
    // A window of 800 by 600, if that meets the minimums, placed at (1500, -20) in a 1920 by 1080
    // area at the origin moves to (1120, 0): left is clamped to 1920 - 800 and top to 0.
    const int left = std::clamp(at.x(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(at.y(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height);
}

void TSmfEditor::saveWindowPlacement()
{
    IniBatch batch(Settings());
    // Only a window in its normal state stores its geometry; a maximized or minimized one leaves
    // the last stored position and size as they were.
    if (isMaximized()) {
        PutIniInt(Settings(), INI_REOPEN, 1);
    } else if (isMinimized()) {
        PutIniInt(Settings(), INI_REOPEN, 2);
    } else {
        PutIniInt(Settings(), INI_REOPEN, 0);
        PutIniInt(Settings(), INI_WINDOW_X, pos().x());
        PutIniInt(Settings(), INI_WINDOW_Y, pos().y());
        PutIniInt(Settings(), INI_WINDOW_W, width());
        PutIniInt(Settings(), INI_WINDOW_H, height());
    }
}

std::string TSmfEditor::ExeName() const
{
    // A program path from the options wins over the platform's.
    return options_.programPath.empty() ? platform::ProgramPath() : options_.programPath;
}

void TSmfEditor::Report(const std::string& utf8Text, bool error)
{
    // The text is converted to CP932 for the message box; error picks the error icon, otherwise a
    // warning is shown.
    platform::ShowInfo(platform::Utf8ToCp932(utf8Text), kMessageCaption,
                       error ? platform::MsgIcon::Error : platform::MsgIcon::Warning);
}

// ---------------------------------------------------------------------------
// Messages, drops and shutdown

bool TSmfEditor::event(QEvent* e)
{
    // The two posted open messages are handled here and not passed on to QMainWindow.
    if (e->type() == kMsgOpen || e->type() == kMsgOpenPrint) {
        AppMessage(e->type());
        return true;
    }
    return QMainWindow::event(e);
}

void TSmfEditor::AppMessage(QEvent::Type type)
{
    if (type == kMsgOpen)
        OpenFile();
    else if (type == kMsgOpenPrint)
        OpenPrintAndClose();
}

namespace {

// Whether the score window's engine laid out its song without damaged parts
// of its image.
bool ScoreLeftOutParts(TMyForm* scoreWindow)
{
    // A window that is not a score, or a score without an engine, counts as nothing left out.
    auto* score = qobject_cast<TStuffChild*>(scoreWindow);
    return score && score->Engine() && ReadLeftOut(score->Engine());
}

// Whether a limit of the score window's engine left a part of its song out
// (tracks past the 64th, notes past the last measure, a chord too large to
// set apart, ...): the window has said what.
bool ScoreMetLimits(TMyForm* scoreWindow)
{
    auto* score = qobject_cast<TStuffChild*>(scoreWindow);
    return score && score->Engine() && LimitLeftOut(score->Engine());
}

} // namespace

void TSmfEditor::OpenPrintAndClose()
{
    // Set again here, because AddChild keeps the windows opened below out of the MDI area only
    // while printing_ is set.
    printing_ = true;
    // Nobody sees a box behind a hidden window: messages go to standard
    // error and take their default answers.
    if (platform::CanShowWindows())
        platform::SetMessageHandler({});
    hide();
    // The path is copied before OpenFile runs, for the messages below.
    const std::string path = pendingFile_;
    const std::string shown = platform::PathForDisplay(path);
    // Exit status 1 means nothing was printed and 3 means a print that lacks something; a complete
    // print leaves exitCode_ as it was.
    if (!OpenFile()) {
        std::fprintf(stderr, "scorvexw: /P: %s could not be opened; nothing was printed\n",
                     path.empty() ? "(no file given)" : shown.c_str());
        exitCode_ = 1;
    } else if (!songfile::HasNotes(*song_)) {
        // A blank page is no print of a file from which no note could be
        // read (the reader has said why, when the file was damaged).
        std::fprintf(stderr, "scorvexw: /P: %s: no note could be read; nothing was printed\n", shown.c_str());
        exitCode_ = 1;
    } else {
        TMyForm* score = nullptr;
        // The score window with Tag 0 is taken when there is one; otherwise the first score window
        // in Children()'s order.
        for (TMyForm* c : Children())
            if (c->IsScoreView() && (!score || c->Tag == 0)) {
                score = c;
                if (c->Tag == 0)
                    break;
            }
        if (!score || !PrintStuffChild(score)) {
            std::fprintf(stderr, "scorvexw: /P: %s: no score window could be printed\n", shown.c_str());
            exitCode_ = 1;
        } else if (openedWithoutParts_ || ScoreLeftOutParts(score)) {
            // Printed, but not all of the file: the messages before said
            // what is missing, and the status says it to a script.
            std::fprintf(stderr, "scorvexw: /P: %s: printed without what could not be read\n", shown.c_str());
            exitCode_ = 3;
        } else if (ScoreMetLimits(score)) {
            std::fprintf(stderr, "scorvexw: /P: %s: printed without what a score cannot hold\n", shown.c_str());
            exitCode_ = 3;
        }
    }
    // The close is queued so that it runs from the event loop after this returns; closeEvent then
    // ends the application with exitCode_.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TSmfEditor::dragEnterEvent(QDragEnterEvent* e)
{
    const QMimeData* m = e->mimeData();
    // Only a drag whose first URL is a local file is accepted; dropEvent checks the same again.
    if (m && m->hasUrls() && !m->urls().isEmpty() && m->urls().first().isLocalFile())
        e->acceptProposedAction();
}

void TSmfEditor::dropEvent(QDropEvent* e)
{
    const QMimeData* m = e->mimeData();
    if (!m || !m->hasUrls() || m->urls().isEmpty() || !m->urls().first().isLocalFile())
        return;
    // The first file only, its path whole.
    pendingFile_ = NativePathFromUrl(m->urls().first());
    e->acceptProposedAction();
    // A dropped file is opened at once, not posted as the command line's file is.
    OpenFile();
}

bool TSmfEditor::CloseAllChildren()
{
    // The unseen ones came last.
    while (!unseenChildren_.empty()) {
        // Unseen windows close newest first; one that refuses stops the loop, and it and the older
        // ones stay owned.
        if (!unseenChildren_.back()->close())
            return false; // a window that did not agree to close
        unseenChildren_.pop_back();
    }
    // MDI windows are closed newest first; those that accept are deleted only later, so they
    // remain in the list, hidden.
    QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->close();
    // A sub window still visible after its close is one that refused, and the main window must
    // stay open.
    for (QMdiSubWindow* s : BaseImage->subWindowList())
        if (s->isVisible())
            return false; // a window that did not agree to close
    return true;
}

void TSmfEditor::closeEvent(QCloseEvent* e)
{
    // Changes to the song, then the settings text, then the child windows; any refusal cancels the
    // close before anything is stored.
    if (!AskToSaveChangedSong() || !AskToSaveSettingsText() || !CloseAllChildren()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    // In a print, closing ends the application with the status that OpenPrintAndClose set.
    if (printing_)
        QCoreApplication::exit(exitCode_);
}

void TSmfEditor::FormClose()
{
    // A print from the command line stores neither the filter checks nor the window's place.
    if (printing_)
        return;
    bool written = true;
    // Every filter is written even after one fails, and a single message reports the last write
    // error.
    for (const FilterItem& f : kFilterItems)
        if (!config::ConfigWriteInteger(kSection, f.key, filterActions_[f.kind]->isChecked() ? 1 : 0))
            written = false;
    if (!written)
        Report("表示フィルターの設定を保存できませんでした。\n" + config::LastWriteError(), true);
    saveWindowPlacement();
}

void TSmfEditor::FreeMaster()
{
    // Score windows still open (the window is destroyed without closing
    // them) close their engines first, so that the settings they write
    // and the text they hand over are the master's.
    if (BaseImage)
        for (QMdiSubWindow* sub : BaseImage->subWindowList())
            if (auto* score = qobject_cast<TStuffChild*>(sub->widget()))
                score->CloseEngineNow();
    // Unseen score windows close their engines too, before the master is freed.
    for (const std::unique_ptr<TMyForm>& f : unseenChildren_)
        if (auto* score = qobject_cast<TStuffChild*>(f.get()))
            score->CloseEngineNow();
    ::FreeMaster();
}

TMyForm* TSmfEditor::CreateStuffChild(int index)
{
    // Without a song no score window is made, and callers get nullptr.
    if (!song_)
        return nullptr;
    return new TStuffChild(this, songFile_, index, song_.get());
}

bool TSmfEditor::PrintStuffChild(TMyForm* scoreWindow)
{
    // A window that is not a score counts as not printed.
    auto* score = qobject_cast<TStuffChild*>(scoreWindow);
    return score && score->printWithoutDialog();
}

// ---------------------------------------------------------------------------
// Children

std::vector<TMyForm*> TSmfEditor::Children() const
{
    // MDI windows come in creation order, then unseen ones in the order they were added; a sub
    // window whose widget is not a TMyForm is left out.
    std::vector<TMyForm*> out;
    for (QMdiSubWindow* s : BaseImage->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<TMyForm*>(s->widget()))
            out.push_back(f);
    for (const std::unique_ptr<TMyForm>& f : unseenChildren_)
        out.push_back(f.get());
    return out;
}

TMyForm* TSmfEditor::ActiveChild() const
{
    // Only an MDI window can be active, so during a print, when all children are unseen, this
    // gives nullptr.
    QMdiSubWindow* s = BaseImage->activeSubWindow();
    return s ? qobject_cast<TMyForm*>(s->widget()) : nullptr;
}

QMdiSubWindow* TSmfEditor::AddChild(TMyForm* form)
{
    // During a print the window passes to unseenChildren_, which owns it, and no sub window is
    // returned, so callers must allow for nullptr.
    if (printing_) {
        unseenChildren_.emplace_back(form);
        UpdateMenuItems();
        return nullptr;
    }
    QMdiSubWindow* sub = BaseImage->addSubWindow(form);
    // Closing the sub window deletes it; the menu update on its destruction is queued so that it
    // runs after the destruction has finished.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(sub, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, &TSmfEditor::UpdateMenuItems, Qt::QueuedConnection);
    });
    sub->show();
    BaseImage->setActiveSubWindow(sub);
    UpdateMenuItems();
    return sub;
}

void TSmfEditor::GetSelection(int32_t* start, int32_t* end) const
{
    // -1 means nothing is selected; only the active child, when there is one, fills in its ticks.
    if (start)
        *start = -1;
    if (end)
        *end = -1;
    if (TMyForm* a = ActiveChild())
        a->SelectedTicks(start, end);
}

void TSmfEditor::RefreshChildren()
{
    // The track list is brought up to date before the windows refresh.
    ShowTrackList();
    // The score windows lay out the master's image of the song: it is taken
    // anew before they refresh, and each one that holds another reads it.
    if (SVXMASTER* master = Master(); master && song_)
        master->ReloadImage();
    std::vector<TMyForm*> children = Children();
    // Windows are refreshed newest first; one whose Tag is negative or names no track keeps its
    // caption.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // A track's window is captioned with its track's name (the full
        // score with the first track's), which a medley or a delete changes.
        if (TTRACK* t = song_ && (*it)->Tag >= 0 ? song_->TrackAt((*it)->Tag) : nullptr)
            (*it)->setWindowTitle(FromCp932(t->name));
        (*it)->RefreshSong();
    }
}

void TSmfEditor::ShowTrackList()
{
    // Rows are updated in place: a row's text is set only when it differs, missing rows are added
    // and surplus ones are removed from the end; with 5 rows and 3 tracks, rows 4 and 3 are
    // deleted.
    int index = 0;
    // No more than trackCount rows are shown, even when the linked list of tracks is longer.
    for (TTRACK* t = song_ ? song_->tracks : nullptr; t && index < song_->trackCount; t = t->next, ++index) {
        const QString entry = FromCp932(TrackListEntry(index, t->name));
        if (index >= ListBox1->count())
            ListBox1->addItem(entry);
        else if (ListBox1->item(index)->text() != entry)
            ListBox1->item(index)->setText(entry);
    }
    while (ListBox1->count() > index)
        delete ListBox1->takeItem(ListBox1->count() - 1);
}

void TSmfEditor::InvalidateScores(int tag)
{
    // Every score window except the one whose Tag is given is told that the master's text changed.
    for (TMyForm* c : Children())
        if (c->Tag != tag && c->IsScoreView())
            c->MasterTextChanged();
}

void TSmfEditor::UpdateMenuItems()
{
    // Unseen children count too, so the close and window items stay enabled during a print.
    bool children = !BaseImage->subWindowList().isEmpty() || !unseenChildren_.empty();
    Item(QStringLiteral("FileCloseItem"))->setEnabled(children);
    Item(QStringLiteral("FileSaveItem"))->setEnabled(song_ != nullptr);
    Item(QStringLiteral("FileSaveAsItem"))->setEnabled(song_ != nullptr);
    // The save button follows the save items, enabled only while a song is held.
    SaveBtn->setEnabled(song_ != nullptr);
    for (QToolButton* b : {CutBtn, CopyBtn, PasteBtn})
        b->setEnabled(children);
    for (const char* name :
         {"WindowCascadeItem", "WindowTileItemT", "WindowTileItemY", "WindowArrangeItem", "WindowMinimizeItem"})
        Item(QString::fromLatin1(name))->setEnabled(children);
}

// ---------------------------------------------------------------------------
// What the SMF reader and writer report

void TSmfEditor::SetHeaderLabel(const std::string& text, uint32_t colour)
{
    header->setText(FromCp932(text));
    QPalette p = header->palette();
    // The colour is packed with red in the lowest byte: 0x0000FF gives red and 0xFF0000 blue.
    p.setColor(QPalette::WindowText,
               QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                      static_cast<int>((colour >> 16) & 0xFF)));
    header->setPalette(p);
}

void TSmfEditor::ClearTrackList()
{
    ListBox1->clear();
}

void TSmfEditor::AddTrackListEntry(const std::string& text)
{
    // Rows are added at the end; setting the current row to -1 leaves the list with no current
    // row.
    ListBox1->addItem(FromCp932(text));
    // The list is filled without a selection.
    ListBox1->setCurrentRow(-1);
}

void TSmfEditor::SetStatusText(const std::string& text)
{
    // Text from the reader and writer is CP932 and is converted before it is shown.
    ShowStatus(FromCp932(text));
}

void TSmfEditor::ShowStatus(const QString& text)
{
    // A window never shown has no status bar, and its status messages are dropped.
    if (StatusBar)
        StatusBar->showMessage(text);
}
