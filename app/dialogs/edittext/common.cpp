/*
 * Builds the 共通 page and ties each control to one of three things: a field of the song's
 * PrintSettings, some bits of such a field, or the engine's colour mode. The edittext helpers
 * convert between stored values and control items. Bind wraps them in load and store closures held
 * in bindings_. ShowPage shows these through ShowAll, and StorePage hands them back through
 * StoreChanged. The title and three credits bypass the bindings: they are CP932 byte buffers
 * compared with the text last shown, so an untouched field never rewrites its buffer. The font
 * labels and the font list both lead to ChangeFont, which refreshes each list item's face, colour
 * and height.
 */
#include "app/dialogs/edittext/common.h"

#include "app/widgets/qtext.h"
#include "engine/draw/logfont.h"
#include "engine/draw/printsettings.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "engine/svx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cstring>

namespace edittext {

namespace {
// Index i is the stored value of item i in the Minimum list.
constexpr int kMinimumValues[8] = {4, 12, 8, 24, 16, 48, 32, 96};
}

int MinimumItem(int stored)
{
    // Only the first seven entries are searched, so 96 and every unknown value fall through to
    // item 7; for example, a stored 50 shows item 7.
    for (int i = 0; i < 7; ++i)
        if (kMinimumValues[i] == stored)
            return i;
    return 7;
}

int MinimumValue(int item)
{
    // Items out of range are clamped: item -1 stores 4 and item 9 stores 96.
    return kMinimumValues[std::clamp(item, 0, 7)];
}

int StaccatoItem(int stored)
{
    // For example, 326 shows item 2, while 0, 300 or any other value outside 324..327 shows item
    // 4.
    return stored >= 324 && stored <= 327 ? stored - 324 : 4;
}

int StaccatoValue(int item)
{
    // Item 4, and any item outside 0..3, stores 0.
    return item >= 0 && item <= 3 ? 324 + item : 0;
}

bool BarNoRename(int stored)
{
    return (stored & 8) != 0;
}

int BarNoItem(int stored)
{
    // Only the low three bits choose the item: a stored 10 (8 + 2) shows item 2, and a stored 13
    // (8 + 5) shows item 3.
    const int low = stored & 7;
    return low <= 2 ? low : 3;
}

int BarNoValue(int stored, bool rename, int item)
{
    // Bits above the low four are kept, bit 8 is rewritten from `rename`, and the low three bits
    // come from kLow. For example, stored 53 with rename on and item 1 gives 48 | 8 | 1 = 57. Item
    // 3 writes 4, so a stored low value of 5 or 7 becomes 4 once stored.
    static constexpr int kLow[4] = {0, 1, 2, 4};
    return (stored & ~15) | (rename ? 8 : 0) | kLow[std::clamp(item, 0, 3)];
}

int SlantDegrees(int stored)
{
    // The result is rounded, not truncated; a stored 40 shows 18 degrees.
    return MulDivRound(stored, 45, 100);
}

int SlantValue(int degrees)
{
    // A round trip can shift the stored value: 10 degrees stores 22, which shows 10 again (9.9
    // rounded).
    return MulDivRound(degrees, 100, 45);
}

int TieSplitItem(int stored)
{
    // Every nonzero value shows item 0, and item 0 stores 1.
    return stored != 0 ? 0 : 1;
}

int TieSplitValue(int item)
{
    return item == 0 ? 1 : 0;
}

// Bind walks this array side by side with two control arrays of the same length and order.
// Reordering one without the others ties a switch to the wrong bit.
const std::array<int, 7> kPrintModeBits = {PrintModeChord, PrintModeNotMergeTail, PrintMode22, PrintMode44,
                                           PrintModeNameAlways, PrintModeTempoItalian, PrintModeTempoSuji};

// Item i belongs to score font i + 1, matching the activated handler and RefreshFontHeights.
const std::array<const char*, 21> kFontItemNames = {
    "TITLE               タイトル",
    "INSTRUMENT          楽器名",
    "CHORD               コードネーム",
    "WORDS               歌詞",
    "CREDIT 1            クレジット１行目",
    "CREDIT 2            クレジット２行目",
    "CREDIT 3            クレジット３行目",
    "TEMPO               テンポ",
    "TEXT                楽譜中の文字",
    "TAB                 ＴＡＢの文字",
    "TAB Number          ＴＡＢ譜中の数字",
    "BAR Number          小節番号",
    "MARKER              マーカー",
    "CHORD Upper         コードの上付き文字",
    "CHORD Lower         コードの下付き文字",
    "PAGE Left Up        ページ左上",
    "PAGE Center Up      ページ中央上",
    "PAGE Right Up       ページ右上",
    "PAGE Left Down      ページ左下",
    "PAGE Center Down    ページ中央下",
    "PAGE Right Down     ページ右下",
};

} // namespace edittext

using namespace edittext;

namespace {

// The title and credit buffers are cleared over 256 bytes and given at most 255 bytes, so a
// terminating zero always remains.
constexpr size_t kTitleBytes = 255;

QComboBox* MakeCombo(const QStringList& items, QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

QCheckBox* MakeCheck(const QString& caption, QWidget* parent, const char* name)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The label becomes the control's buddy, so its mnemonic moves focus to the control.
void AddRow(QGridLayout* grid, const QString& caption, QWidget* control)
{
    const int row = grid->rowCount();
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
}

// Every write goes to the model's own PrintSettings.
PrintSettings& Settings(EditSession& s)
{
    // There is no null check: every binding closure assumes the session's model exists when it
    // runs.
    return *s.model()->GetPrintSettings();
}

} // namespace

TCommonPage::TCommonPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    // The controls must exist before Bind, because every binding captures control pointers.
    setObjectName(QStringLiteral("TabSheet1"));
    BuildControls();
    Bind();
}

void TCommonPage::BuildControls()
{
    auto* columns = new QHBoxLayout(this);

    // The titles and fonts.
    auto* left = new QVBoxLayout;
    auto* titles = new QGroupBox(QStringLiteral("タイトル"), this);
    auto* tg = new QGridLayout(titles);
    // Each label's Tag is the score font of its text: 1 for the title and 5 to 7 for the three
    // credits, the same numbers as the list's TITLE and CREDIT items.
    auto addTitle = [&](ClickLabel*& label, QLineEdit*& edit, const QString& caption, int tag, const char* labelName,
                        const char* editName) {
        label = new ClickLabel(caption, titles);
        label->setObjectName(QString::fromLatin1(labelName));
        label->Tag = tag;
        label->setToolTip(QStringLiteral("クリックしたらフォント変更できるよ"));
        edit = new QLineEdit(titles);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMinimumWidth(220);
        const int row = tg->rowCount();
        tg->addWidget(label, row, 0);
        tg->addWidget(edit, row, 1);
        connect(label, &ClickLabel::clicked, this, [this, tag] { ChangeFont(tag); });
    };
    addTitle(Label1, title, QStringLiteral("タイトル"), 1, "Label1", "title");
    addTitle(LabelCredit1, credit1, QStringLiteral("クレジット１"), 5, "LabelCredit1", "credit1");
    addTitle(LabelCredit2, credit2, QStringLiteral("クレジット２"), 6, "LabelCredit2", "credit2");
    addTitle(LabelCredit3, credit3, QStringLiteral("クレジット３"), 7, "LabelCredit3", "credit3");
    // These fields limit each edit to kTitleBytes of CP932 and return the bytes that StorePage
    // compares.
    titleField_ = new Cp932Field(title, kTitleBytes);
    creditFields_[0] = new Cp932Field(credit1, kTitleBytes);
    creditFields_[1] = new Cp932Field(credit2, kTitleBytes);
    creditFields_[2] = new Cp932Field(credit3, kTitleBytes);
    left->addWidget(titles);

    auto* fonts = new QGroupBox(QStringLiteral("フォント"), this);
    auto* fg = new QVBoxLayout(fonts);
    ComboBox1 = new QComboBox(fonts);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // A styled delegate lets the popup use the font, colour and size hint that RefreshFontHeights
    // sets on each item.
    ComboBox1->setItemDelegate(new QStyledItemDelegate(ComboBox1));
    for (const char* name : kFontItemNames)
        ComboBox1->addItem(QString::fromUtf8(name));
    // With no current item, the box shows its placeholder and works as a menu of fonts.
    ComboBox1->setPlaceholderText(QStringLiteral("フォントの変更"));
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setMaxVisibleItems(21);
    fg->addWidget(ComboBox1);
    OptInTxt = MakeCheck(QStringLiteral("オプションをテキストファイルに保存する"), fonts, "OptInTxt");
    FontInTxt = MakeCheck(QStringLiteral("フォントをテキストファイルに保存する"), fonts, "FontInTxt");
    fg->addWidget(OptInTxt);
    fg->addWidget(FontInTxt);
    left->addWidget(fonts);
    // List index 0 is font 1. The reset to no selection runs under a signal blocker, so it emits
    // no change and the placeholder comes back.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        ChangeFont(index + 1);
        QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
    });

    auto* colour = new QGroupBox(QStringLiteral("表示"), this);
    auto* cg = new QGridLayout(colour);
    ColorMode = MakeCombo({QStringLiteral("白黒"), QStringLiteral("カラー：トラック別"), QStringLiteral("カラー：音階別")},
                          colour, "ColorMode");
    AddRow(cg, QStringLiteral("色"), ColorMode);
    TrackNamePos = MakeCombo({QStringLiteral("なし"), QStringLiteral("左"), QStringLiteral("上"), QStringLiteral("下")},
                             colour, "TrackNamePos");
    AddRow(cg, QStringLiteral("トラック名の位置"), TrackNamePos);
    left->addWidget(colour);
    left->addStretch(1);
    columns->addLayout(left, 3);

    // Numbers.
    auto* values = new QGroupBox(QStringLiteral("設定値"), this);
    auto* vg = new QGridLayout(values);
    Minimum = MakeCombo({QStringLiteral("４分音符"), QStringLiteral("４分音符の３連符"), QStringLiteral("８分音符"),
                         QStringLiteral("８分音符の３連符"), QStringLiteral("16分音符"), QStringLiteral("16分音符の３連符"),
                         QStringLiteral("32分音符"), QStringLiteral("32分音符の３連符")},
                        values, "Minimum");
    AddRow(vg, QStringLiteral("最小音符"), Minimum);
    WheelRange = MakeSpin(0, 24, 1, values, "WheelRange");
    AddRow(vg, QStringLiteral("ホイールの範囲"), WheelRange);
    CountBars = MakeSpin(0, 999, 1, values, "CountBars");
    AddRow(vg, QStringLiteral("カウント小節数"), CountBars);
    StartBar = MakeSpin(0, 999, 1, values, "StartBar");
    AddRow(vg, QStringLiteral("印刷開始小節"), StartBar);
    EndBar = MakeSpin(0, 999, 1, values, "EndBar");
    AddRow(vg, QStringLiteral("印刷終了小節"), EndBar);
    LastLineRate = MakeSpin(0, 100, 5, values, "LastLineRate");
    AddRow(vg, QStringLiteral("最終段の比率(%)"), LastLineRate);
    rateSDY = MakeSpin(50, 400, 10, values, "rateSDY");
    AddRow(vg, QStringLiteral("TAB譜の線間隔(%)"), rateSDY);
    Renpu = MakeSpin(5, 12, 1, values, "Renpu");
    AddRow(vg, QStringLiteral("連符"), Renpu);
    CrescendoThreshold = MakeSpin(0, 128, 1, values, "CrescendoThreshold");
    AddRow(vg, QStringLiteral("クレッシェンド"), CrescendoThreshold);
    AccentThreshold = MakeSpin(0, 128, 1, values, "AccentThreshold");
    AddRow(vg, QStringLiteral("アクセント"), AccentThreshold);
    // The spin works in degrees from 0 to 45; SlantValue stores them as a percentage, so 45 stores
    // 100.
    kakudo = MakeSpin(0, 45, 1, values, "kakudo");
    AddRow(vg, QStringLiteral("連桁の最大角度(度)"), kakudo);
    staccato = MakeCombo({QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("尾"), QStringLiteral("玉"),
                          QStringLiteral("消")},
                         values, "staccato");
    AddRow(vg, QStringLiteral("スタッカート"), staccato);
    IsBarNo = MakeCombo({QStringLiteral("付けない"), QStringLiteral("全小節に付ける"), QStringLiteral("１０小節毎に付ける"),
                         QStringLiteral("段の先頭のみに付ける")},
                        values, "IsBarNo");
    AddRow(vg, QStringLiteral("小節番号"), IsBarNo);
    IsBarNoRename = MakeCheck(QStringLiteral("印刷開始小節を１とする"), values, "IsBarNoRename");
    // Goes in the control column, under the measure-number list whose value it shares.
    vg->addWidget(IsBarNoRename, vg->rowCount(), 1);
    // A stretching empty row keeps the rows packed at the top.
    vg->setRowStretch(vg->rowCount(), 1);
    columns->addWidget(values, 2);

    // Switches.
    auto* right = new QVBoxLayout;
    auto* modes = new QGroupBox(QStringLiteral("表記"), this);
    auto* mg = new QGridLayout(modes);
    PrintModeChord = MakeCheck(QStringLiteral("コードネームを装飾する"), modes, "PrintModeChord");
    PrintModeNotMergeTail = MakeCheck(QStringLiteral("旗を連桁にまとめない"), modes, "PrintModeNotMergeTail");
    PrintModeNameAlways = MakeCheck(QStringLiteral("楽器名を毎段に付ける"), modes, "PrintModeNameAlways");
    PrintModeTempoItalian = MakeCheck(QStringLiteral("テンポを速度標語で書く"), modes, "PrintModeTempoItalian");
    PrintModeTempoSuji = MakeCheck(QStringLiteral("テンポを数字で書く"), modes, "PrintModeTempoSuji");
    // The switches span both columns so that the two labelled rows below line up with them.
    for (QCheckBox* c : {PrintModeChord, PrintModeNotMergeTail, PrintModeNameAlways, PrintModeTempoItalian,
                         PrintModeTempoSuji})
        mg->addWidget(c, mg->rowCount(), 0, 1, 2);
    PrintMode22 = MakeCombo({QStringLiteral("記号"), QStringLiteral("2/2")}, modes, "PrintMode22");
    AddRow(mg, QStringLiteral("2/2拍子"), PrintMode22);
    PrintMode44 = MakeCombo({QStringLiteral("記号"), QStringLiteral("4/4")}, modes, "PrintMode44");
    AddRow(mg, QStringLiteral("4/4拍子"), PrintMode44);
    right->addWidget(modes);

    auto* notes = new QGroupBox(QStringLiteral("音符"), this);
    auto* ng = new QVBoxLayout(notes);
    Auftakt = MakeCheck(QStringLiteral("弱起(アウフタクト)"), notes, "Auftakt");
    HalfToneSign = MakeCheck(QStringLiteral("半音進行を臨時記号で書く"), notes, "HalfToneSign");
    IsAdjustLength = MakeCheck(QStringLiteral("音の長さを補正する"), notes, "IsAdjustLength");
    ng->addWidget(Auftakt);
    ng->addWidget(HalfToneSign);
    ng->addWidget(IsAdjustLength);
    HalfIsSlide = new RadioGroup(QStringLiteral("TAB譜の半音"),
                                 {QStringLiteral("Hammering On / Pulling Off"), QStringLiteral("Slide")}, 1, notes);
    HalfIsSlide->setObjectName(QStringLiteral("HalfIsSlide"));
    ng->addWidget(HalfIsSlide);
    // Item 0 (split with a tie) stores tieSplit 1, and item 1 stores 0.
    IsTieDivide = new RadioGroup(QStringLiteral("小節をまたぐ音"),
                                 {QStringLiteral("タイで分割する(&T)"), QStringLiteral("次の音の前で切る(&E)")}, 1, notes);
    IsTieDivide->setObjectName(QStringLiteral("IsTieDivide"));
    ng->addWidget(IsTieDivide);
    right->addWidget(notes);
    right->addStretch(1);
    columns->addLayout(right, 2);
}

void TCommonPage::Bind()
{
    EditSession& s = session_;
    // Turns a pointer to an int32_t member into a load and store pair. The settings are reached
    // anew on each call, so values are read when the page is shown, not when it is bound.
    auto field = [&s](int32_t PrintSettings::*member) {
        return std::make_pair(std::function<int()>([&s, member] { return Settings(s).*member; }),
                              std::function<void(int)>([&s, member](int v) { Settings(s).*member = v; }));
    };
    auto spin = [&](QSpinBox* box, int32_t PrintSettings::*member) {
        auto [load, store] = field(member);
        bindings_.Add(SpinBinding(box, load, store));
    };
    // Load reduces any nonzero value to 1; store writes 0 or 1.
    auto check = [&](QCheckBox* box, int32_t PrintSettings::*member) {
        bindings_.Add(CheckBinding(
            box, [&s, member] { return Settings(s).*member != 0 ? 1 : 0; },
            [&s, member](int v) { Settings(s).*member = v; }));
    };

    spin(WheelRange, &PrintSettings::wheelRange);
    spin(CountBars, &PrintSettings::countIn);
    spin(StartBar, &PrintSettings::printStart);
    spin(EndBar, &PrintSettings::printEnd);
    spin(LastLineRate, &PrintSettings::lastRowRatio);
    spin(rateSDY, &PrintSettings::tabLineRatio);
    spin(Renpu, &PrintSettings::tuplets);
    spin(CrescendoThreshold, &PrintSettings::crescendo);
    spin(AccentThreshold, &PrintSettings::accent);
    check(OptInTxt, &PrintSettings::saveOptions);
    check(FontInTxt, &PrintSettings::saveFonts);
    check(HalfToneSign, &PrintSettings::chromatic);
    check(IsAdjustLength, &PrintSettings::lengthCorrection);
    // The box is checked only for exactly 1: a stored 2 shows unchecked.
    bindings_.Add(CheckBinding(
        Auftakt, [&s] { return Settings(s).upbeat == 1 ? 1 : 0; }, [&s](int v) { Settings(s).upbeat = v; }));
    // The radio index is the stored value, with no mapping.
    bindings_.Add(RadioBinding(
        HalfIsSlide, [&s] { return Settings(s).semitone; }, [&s](int v) { Settings(s).semitone = v; }));
    bindings_.Add(ComboBinding(
        TrackNamePos, [&s] { return Settings(s).trackNamePos; }, [&s](int v) { Settings(s).trackNamePos = v; }));
    bindings_.Add(ComboBinding(
        Minimum, [&s] { return MinimumItem(Settings(s).minNote); },
        [&s](int v) { Settings(s).minNote = MinimumValue(v); }));
    bindings_.Add(ComboBinding(
        staccato, [&s] { return StaccatoItem(Settings(s).staccatoPos); },
        [&s](int v) { Settings(s).staccatoPos = StaccatoValue(v); }));
    // Changes bit 8 alone. The IsBarNo binding rebuilds the low bits and rereads bit 8 from the
    // value itself, so the two bindings can store in either order.
    bindings_.Add(CheckBinding(
        IsBarNoRename, [&s] { return BarNoRename(Settings(s).measureNumbers) ? 1 : 0; },
        [&s](int v) {
            int& m = Settings(s).measureNumbers;
            m = v ? (m | 8) : (m & ~8);
        }));
    bindings_.Add(ComboBinding(
        IsBarNo, [&s] { return BarNoItem(Settings(s).measureNumbers); },
        [&s](int v) {
            int& m = Settings(s).measureNumbers;
            m = BarNoValue(m, BarNoRename(m), v);
        }));
    bindings_.Add(SpinBinding(
        kakudo, [&s] { return SlantDegrees(Settings(s).maxSlant); },
        [&s](int v) { Settings(s).maxSlant = SlantValue(v); }));
    bindings_.Add(RadioBinding(
        IsTieDivide, [&s] { return TieSplitItem(Settings(s).tieSplit); },
        [&s](int v) { Settings(s).tieSplit = TieSplitValue(v); }));

    // Each print-mode switch sets or clears its own bit; other bits stay.
    auto modeBit = [&s](int bit) {
        return std::make_pair(std::function<int()>([&s, bit] { return (Settings(s).printMode & bit) ? 1 : 0; }),
                              std::function<void(int)>([&s, bit](int v) {
                                  int& m = Settings(s).printMode;
                                  m = v ? (m | bit) : (m & ~bit);
                              }));
    };
    // These line up index by index with kPrintModeBits. Positions 2 and 3 are the time-signature
    // lists, whose item 0 clears the bit and item 1 sets it; every other position is a check box.
    QCheckBox* modeChecks[] = {PrintModeChord, PrintModeNotMergeTail, nullptr, nullptr, PrintModeNameAlways,
                               PrintModeTempoItalian, PrintModeTempoSuji};
    QComboBox* modeCombos[] = {nullptr, nullptr, PrintMode22, PrintMode44, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < kPrintModeBits.size(); ++i) {
        auto [load, store] = modeBit(kPrintModeBits[i]);
        if (modeChecks[i])
            bindings_.Add(CheckBinding(modeChecks[i], load, store));
        else
            bindings_.Add(ComboBinding(modeCombos[i], load, store));
    }

    // The colour mode is the engine's, written to the settings file at once.
    bindings_.Add(ComboBinding(
        ColorMode, [&s] { return std::clamp(s.engine->GetColorMode(), 0, 2); },
        [&s](int v) { SVX_SetColorMode(s.engine, v); }));
}

void TCommonPage::ShowPage()
{
    NMidiText* m = session_.model();
    // Without a model, the page keeps whatever it showed last.
    if (!m)
        return;
    // The raw buffers come first; they are replaced below by what the fields actually hold.
    shownTexts_[0] = m->GetTitle();
    shownTexts_[1] = m->GetCredit1();
    shownTexts_[2] = m->GetCredit2();
    shownTexts_[3] = m->GetCredit3();
    titleField_->Load(shownTexts_[0]);
    for (int i = 0; i < 3; ++i)
        creditFields_[i]->Load(shownTexts_[i + 1]);
    // What the fields hold now: a stored text they show differently (cut,
    // or with broken bytes) is kept unless the user edits it.
    shownTexts_[0] = titleField_->Bytes();
    for (int i = 0; i < 3; ++i)
        shownTexts_[i + 1] = creditFields_[i]->Bytes();
    // Font heights are recomputed on every show from the engine's current fonts.
    bindings_.ShowAll();
    RefreshFontHeights();
}

bool TCommonPage::StorePage()
{
    NMidiText* m = session_.model();
    // With no model there is nothing to store; the page reports success either way, since no field
    // is checked.
    if (!m)
        return true;
    char* targets[4] = {m->GetTitle(), m->GetCredit1(), m->GetCredit2(), m->GetCredit3()};
    Cp932Field* fields[4] = {titleField_, creditFields_[0], creditFields_[1], creditFields_[2]};
    // Only a text that differs from the one last shown or stored is written. An untouched title
    // with bytes its field could not show therefore survives.
    for (int i = 0; i < 4; ++i) {
        const std::string now = fields[i]->Bytes();
        if (now == shownTexts_[i])
            continue;
        // The whole 256-byte buffer is zeroed first so that no tail of a longer old text remains;
        // each target must hold 256 bytes.
        std::memset(targets[i], 0, 256);
        std::memcpy(targets[i], now.data(), std::min(now.size(), kTitleBytes));
        // Remembering the stored text keeps a second StorePage from marking the session changed
        // again.
        shownTexts_[i] = now;
        session_.Changed();
    }
    // One more Changed covers all the bindings together when StoreChanged returns true.
    if (bindings_.StoreChanged())
        session_.Changed();
    return true;
}

void TCommonPage::ChangeFont(int font)
{
    // Fonts run from 1 to kScoreFonts; with no dialog provider the click does nothing.
    if (font < 1 || font > kScoreFonts || !session_.dialogs)
        return;
    // Only a dialog that returns true marks the layout changed; the list is refreshed either way.
    if (session_.dialogs->ChooseFont(session_.window, session_.engine, font))
        session_.layoutChanged = true;
    RefreshFontHeights();
}

void TCommonPage::RefreshFontHeights()
{
    // Index 0 of heights_ is unused, and fonts the engine lacks keep their previous entries.
    for (int k = 1; k <= kScoreFonts; ++k) {
        const NLogFont* f = session_.engine ? session_.engine->fonts[k] : nullptr;
        if (!f)
            continue;
        // Converts point size to desktop pixels, rounded and at least 1. For example, 12 points at
        // 96 dpi gives 16, and the list item is 4 pixels taller, 20.
        heights_[k] = std::max(1, MulDivRound(f->GetPoint(), session_.desktopDpi, 72));
        const int item = k - 1;
        ComboBox1->setItemData(item, ScreenFont(*f, session_.desktopDpi), Qt::FontRole);
        ComboBox1->setItemData(item, ToColor(f->GetColor()), Qt::ForegroundRole);
        ComboBox1->setItemData(item, QSize(0, heights_[k] + 4), Qt::SizeHintRole);
    }
}

int TCommonPage::FontItemHeight(int font) const
{
    // Gives 0 outside 1..kScoreFonts, and also for a font not yet measured.
    return font >= 1 && font <= kScoreFonts ? heights_[font] : 0;
}
