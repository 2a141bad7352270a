/*
 * Reads and overrides accidental spelling at one song position. Each of the three spin boxes calls
 * EditMeasureChange on a change, which asks the engine's NMidiText for the 12 codes there and
 * checks the matching radios through ShowCodes. RegistBtnClick reads the radios back through
 * CodesShown and stores them at the same position. Prepare must set engine_ first, because both
 * handlers do nothing without an engine; Run clears it again after the modal loop.
 */
#include "app/dialogs/userassign.h"

#include "engine/model/miditext.h"
#include "engine/svx.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The names of one pitch class's buttons: sharp, natural, flat spelling,
// then the disabled double-sharp and double-flat names ("" where none).
struct PitchNames {
    const char* sharp;
    const char* natural;
    const char* flat;
    const char* disabled[2];
};

// Indexed by pitch class from C; every row has a natural or a flat name, which ShowCodes relies
// on.
constexpr PitchNames kPitchNames[12] = {
    {"B#", "C", "", {"Dbb", ""}},
    {"C#", "", "Db", {"BX", ""}},
    {"", "D", "", {"CX", "Ebb"}},
    {"D#", "", "Eb", {"", ""}},
    {"", "E", "Fb", {"DX", ""}},
    {"E#", "F", "", {"Gbb", ""}},
    {"F#", "", "Gb", {"EX", ""}},
    {"", "G", "", {"FX", "Abb"}},
    {"G#", "", "Ab", {"", ""}},
    {"", "A", "", {"GX", "Bbb"}},
    {"A#", "", "Bb", {"Cbb", ""}},
    {"", "B", "Cb", {"AX", ""}},
};

// "rb" + the name with '#' as S ("rbCS" for C#).
QString ButtonName(const char* name)
{
    QString s = QStringLiteral("rb") + QString::fromLatin1(name);
    return s.replace(QLatin1Char('#'), QLatin1Char('S'));
}

} // namespace

TUserAssignForm::TUserAssignForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserAssignForm"));
    setWindowTitle(QStringLiteral("臨時記号の強制変更"));
    // A dialog without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(305, 389);

    auto* column = new QVBoxLayout(this);

    auto* position = new QHBoxLayout;
    // Adds a spin box and then its unit label to the position row, in call order.
    auto spin = [&](const char* name, int low, int high, const QString& label) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        position->addWidget(s);
        position->addWidget(new QLabel(label, this));
        return s;
    };
    EditMeasure = spin("EditMeasure", 1, 1000, QStringLiteral("小節"));
    // The beat is counted from 1 on the screen and from 0 in the model: a
    // beat of 0 would be a position before the measure.
    EditQuater = spin("EditQuater", 1, 100, QStringLiteral("拍"));
    EditTimeRest = spin("EditTimeRest", 0, 100, QStringLiteral("ticks"));
    position->addStretch(1);
    column->addLayout(position);

    auto* grid = new QGridLayout;
    // One group box per class; radios in the same box exclude only each other.
    for (int pc = 0; pc < 12; ++pc) {
        const PitchNames& n = kPitchNames[pc];
        auto* box = new QGroupBox(this);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(pc + 1));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(6, 2, 6, 2);
        auto add = [&](const char* name, bool enabled) -> QRadioButton* {
            if (!*name)
                return nullptr;
            auto* b = new QRadioButton(QString::fromLatin1(name), box);
            b->setObjectName(ButtonName(name));
            b->setEnabled(enabled);
            row->addWidget(b);
            return b;
        };
        // The disabled names are not stored in pitch, so they are never checked or read.
        pitch[pc].sharp = add(n.sharp, true);
        pitch[pc].natural = add(n.natural, true);
        pitch[pc].flat = add(n.flat, true);
        add(n.disabled[0], false);
        add(n.disabled[1], false);
        row->addStretch(1);
        // Six rows by two columns: C to F on the left, F# to B on the right.
        grid->addWidget(box, pc % 6, pc / 6);
    }
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    RegistBtn = new QPushButton(QStringLiteral("登録(&Regist)"), this);
    RegistBtn->setObjectName(QStringLiteral("RegistBtn"));
    buttons->addWidget(RegistBtn);
    BitBtn1 = new QPushButton(QStringLiteral("閉じる"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(BitBtn1);
    column->addLayout(buttons);

    for (QSpinBox* s : {EditMeasure, EditQuater, EditTimeRest})
        connect(s, &QSpinBox::valueChanged, this, [this] { EditMeasureChange(); });
    connect(RegistBtn, &QPushButton::clicked, this, [this] { RegistBtnClick(); });
    // Closing accepts; Tag, not the dialog result, tells Run whether anything was stored.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TUserAssignForm::Prepare(SVX_ENGN* engine, int measure)
{
    // Reset so that a store from an earlier use does not count.
    Tag = 0;
    engine_ = engine;
    {
        // One look-up for the new position, not one per box (and one even
        // when the boxes already hold these values: the radios must show
        // this song's spelling, not the last use's).
        const QSignalBlocker a(EditMeasure), b(EditQuater), c(EditTimeRest);
        // The model counts measures from 0 and the box from 1: index 0 shows as 1.
        EditMeasure->setValue(measure + 1);
        EditQuater->setValue(1);
        EditTimeRest->setValue(0);
    }
    EditMeasureChange();
}

bool TUserAssignForm::Run(SVX_ENGN* engine, int measure)
{
    Prepare(engine, measure);
    exec();
    // The engine belongs to the score window, which may close.
    engine_ = nullptr;
    // True once RegistBtnClick has stored, even if the position was changed afterwards.
    return Tag == 1;
}

void TUserAssignForm::EditMeasureChange()
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (!model || EditMeasure->value() < 1 || EditQuater->value() < 1)
        return;
    SpellingCodes codes{};
    // Converts to the model's counting: measure 3, beat 2, tick 10 becomes GetSign(2, 1, 10); the
    // model fills codes through the pointer.
    model->GetSign(EditMeasure->value() - 1, EditQuater->value() - 1, EditTimeRest->value(), codes.data());
    ShowCodes(codes);
}

void TUserAssignForm::RegistBtnClick()
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (!model || EditMeasure->value() < 1 || EditQuater->value() < 1)
        return;
    // Tag marks that a store happened, while the dialog stays open for further positions.
    Tag = 1;
    const SpellingCodes codes = CodesShown();
    model->SetSign(EditMeasure->value() - 1, EditQuater->value() - 1, EditTimeRest->value(), codes.data());
}

void TUserAssignForm::ShowCodes(const SpellingCodes& codes)
{
    for (int pc = 0; pc < 12; ++pc) {
        const PitchButtons& b = pitch[pc];
        QRadioButton* on = nullptr;
        // Example: '#' for D, which has no sharp button, falls through to natural D; '#' for the
        // C# class checks C#.
        if (codes[pc] == '#' && b.sharp)
            on = b.sharp;
        else if (codes[pc] == 'b' && b.flat)
            on = b.flat;
        else
            on = b.natural ? b.natural : b.flat;
        // Every class has a natural or a flat button, so on is never null here.
        on->setChecked(true);
    }
}

SpellingCodes TUserAssignForm::CodesShown() const
{
    SpellingCodes codes{};
    for (int pc = 0; pc < 12; ++pc) {
        const PitchButtons& b = pitch[pc];
        // Sharp is read first, then flat, otherwise the natural code.
        if (b.sharp && b.sharp->isChecked())
            codes[pc] = '#';
        else if (b.flat && b.flat->isChecked())
            codes[pc] = 'b';
        else
            codes[pc] = b.natural ? '_' : 'b';
    }
    return codes;
}
