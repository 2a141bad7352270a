/*
 * Holds the twenty instrument codes and decodes them. TSvx_Inst turns each table entry into a
 * button that stores its code in Tag and accepts, and InstrumentChooser::Choose shows the dialog
 * modally and returns Tag.
 */
#include "app/dialogs/svxinst.h"

#include <QGridLayout>
#include <QPushButton>

#include <memory>

const std::array<InstrumentButton, 20> kInstrumentButtons = {{
    {"Violin", 0, "ト音記号で移調なし"},
    {"Viola", 100, "ハ音記号で移調なし"},
    {"Cello", -100, "ヘ音記号で移調なし"},
    {"Contrabass", -112, "ヘ音記号で１オクターブ上"},
    {"Trumpet", -2, "ト音記号で２度上"},
    {"Trombone", -100, "ヘ音記号で移調なし"},
    {"Tuba", -100, "ヘ音記号で移調なし"},
    {"Bass Harmonica", -112, "ヘ音記号で１オクターブ上"},
    {"Tenor Sax", -14, "ト音記号で１オクターブと２度上"},
    {"Alto Sax", -9, "ト音記号で６度上"},
    {"Baritone Sax", -21, "ト音記号で１オクターブと６度上"},
    {"Clarinet", -2, "ト音記号で２度上"},
    {"Bass Clarinet", -102, "ヘ音記号で２度上"},
    {"Piccolo", 12, "ト音記号で１オクターブ下"},
    {"Recorder", 12, "ト音記号で１オクターブ下"},
    {"Alto Flute", -5, "ト音記号で４度上"},
    {"English Horn", -7, ""},
    {"French Horn", -7, ""},
    {"Xylophone", 12, ""},
    {"Glockenspiel", 24, ""},
}};

InstrumentClef DecodeInstrumentCode(int code)
{
    // Examples: 100 gives 'c' with 0, -112 gives 'f' with -12, -14 gives 'g' with -14, 12 gives
    // 'g' with 12.
    if (code >= 50)
        return {'c', code - 100};
    if (code < -49)
        return {'f', code + 100};
    return {'g', code};
}

int InstrumentChooser::Choose(QWidget* parent)
{
    auto form = std::make_unique<TSvx_Inst>(parent);
    form->exec();
    // Closing without pressing a button leaves Tag at kNoInstrument.
    return form->Tag;
}

TSvx_Inst::TSvx_Inst(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Svx_Inst"));
    setWindowTitle(QStringLiteral("Instruments"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(288, 221);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(4);
    int i = 0;
    for (const InstrumentButton& b : kInstrumentButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        // Not auto-default, so Enter does not press a button.
        button->setAutoDefault(false);
        if (*b.hint)
            button->setToolTip(QString::fromUtf8(b.hint));
        // Copied so that each lambda holds its own code.
        const int tag = b.tag;
        connect(button, &QPushButton::clicked, this, [this, tag] { Button1Click(tag); });
        // Two columns: entries 0 and 1 share row 0, giving ten rows.
        grid->addWidget(button, i / 2, i % 2);
        buttons.push_back(button);
        ++i;
    }
}

void TSvx_Inst::Button1Click(int buttonTag)
{
    Tag = buttonTag;
    accept();
}
