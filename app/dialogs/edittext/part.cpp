/*
 * Lists the staff rows that carry a track and the parts stored in the model, where each part is a
 * mask of rows. Buttons add a part from the checked rows, rebuild one part per listed row, or
 * delete the selected part. ShowPage fills rows_ and the check list first, and the buttons and
 * RebuildPartList rely on that: they read rows_ and the row stored in each item. Every edit calls
 * session_.Changed() and then rebuilds the part list from the model.
 */
#include "app/dialogs/edittext/part.h"

#include "app/widgets/qtext.h"
#include "engine/model/miditext.h"
#include "engine/svx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace edittext {

namespace {
constexpr int kMaxRows = 64;
constexpr int kMaxParts = 64;
} // namespace

// Cost is rows times tracks. A row with no track gives no entry, so the result can have gaps, for
// example rows 1, 2 and 5 only.
std::vector<StaffRowName> StaffRowNames(NMidiText& model)
{
    std::vector<StaffRowName> rows;
    for (int r = 1; r <= kMaxRows; ++r)
        for (int n = 1; n < model.GetTrackCount(); ++n) {
            const TextTrack* t = model.GetTrackSettings(n);
            if (t->row == r) {
                // The name ends at its first NUL, or fills the whole array when it has none.
                rows.push_back({r, std::string(t->name, strnlen(t->name, sizeof t->name))});
                // Only the first matching track names the row.
                break;
            }
        }
    return rows;
}

// Bit b of the mask stands for row b + 1. For example, bits 0 and 2 with rows {1, "Vn"} and {3, "
// "} give "Vn,(第3段)".
QString PartLine(const RowMask& mask, const std::vector<StaffRowName>& rows)
{
    QStringList names;
    for (int bit = 0; bit < kMaxRows; ++bit) {
        if (!mask.test(bit))
            continue;
        std::string name;
        for (const StaffRowName& r : rows)
            if (r.row == bit + 1)
                name = r.name;
        // A masked row missing from `rows` has an empty name, so it is also shown by number.
        if (name.empty() || name == " ")
            names << QStringLiteral("(第%1段)").arg(bit + 1);
        else
            names << FromCp932(name);
    }
    return names.isEmpty() ? QStringLiteral("全パート") : names.join(QLatin1Char(','));
}

} // namespace edittext

using namespace edittext;

TPartPage::TPartPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet7"));
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("段"), this));
    TracksList = new QListWidget(this);
    TracksList->setObjectName(QStringLiteral("TracksList"));
    left->addWidget(TracksList, 1);
    columns->addLayout(left, 2);

    auto* buttons = new QVBoxLayout;
    AddBtn = new QPushButton(QStringLiteral("追加(&A)"), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setToolTip(QStringLiteral("左のリストでチェックしたものを１グループとして追加"));
    InitBtn = new QPushButton(QStringLiteral("初期化(&I)"), this);
    InitBtn->setObjectName(QStringLiteral("InitBtn"));
    InitBtn->setToolTip(QStringLiteral("全トラックを個別に追加"));
    DelBtn = new QPushButton(QStringLiteral("削除(&D)"), this);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    DelBtn->setToolTip(QStringLiteral("選択した項目を削除"));
    buttons->addStretch(1);
    buttons->addWidget(AddBtn);
    buttons->addWidget(InitBtn);
    buttons->addWidget(DelBtn);
    buttons->addStretch(1);
    columns->addLayout(buttons);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("パート譜"), this));
    PartList = new QListWidget(this);
    PartList->setObjectName(QStringLiteral("PartList"));
    right->addWidget(PartList, 1);
    columns->addLayout(right, 3);

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(InitBtn, &QPushButton::clicked, this, [this] { InitBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
}

void TPartPage::ShowPage()
{
    NMidiText* m = session_.model();
    TracksList->clear();
    rows_.clear();
    // The list and rows_ are cleared before this check, so without a model the page stays empty.
    if (!m)
        return;
    rows_ = StaffRowNames(*m);
    // Each line keeps its own row: rows without a track leave no line, so
    // a line's position is not its row.
    const RowMask* shown = session_.engine ? &session_.engine->rowMask : nullptr;
    for (const StaffRowName& r : rows_) {
        auto* item = new QListWidgetItem(FromCp932(r.name), TracksList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Without an engine every row starts unchecked. Otherwise the engine's rowMask bit row - 1
        // decides.
        item->setCheckState(shown && shown->test(r.row - 1) ? Qt::Checked : Qt::Unchecked);
        // The row number goes with the line, and the buttons read it back here rather than from
        // the line's index.
        item->setData(Qt::UserRole, r.row);
    }
    RebuildPartList();
}

void TPartPage::RebuildPartList()
{
    PartList->clear();
    NMidiText* m = session_.model();
    if (!m)
        return;
    // Parts are read from index 0 until GetPart returns null or 64 have been listed. Each list
    // line's index is therefore its part index.
    for (int n = 0; n < kMaxParts; ++n) {
        const RowMask* mask = m->GetPart(n);
        if (!mask)
            break;
        PartList->addItem(PartLine(*mask, rows_));
    }
}

void TPartPage::AddBtnClick()
{
    NMidiText* m = session_.model();
    if (!m)
        return;
    // With nothing checked the mask stays empty, and PartLine shows that part as "全パート".
    RowMask mask{};
    for (int i = 0; i < TracksList->count(); ++i)
        if (TracksList->item(i)->checkState() == Qt::Checked)
            mask.set(TracksList->item(i)->data(Qt::UserRole).toInt() - 1);
    // Index -1 is the same call InitBtnClick uses for each new part.
    m->SetPart(-1, &mask);
    session_.Changed();
    RebuildPartList();
}

void TPartPage::InitBtnClick()
{
    NMidiText* m = session_.model();
    if (!m)
        return;
    // The first part is removed until none is left.
    while (m->GetPart(0))
        m->SetPart(0, nullptr);
    // One single-row mask is added for each listed row, in list order.
    for (int i = 0; i < TracksList->count(); ++i) {
        RowMask mask{};
        mask.set(TracksList->item(i)->data(Qt::UserRole).toInt() - 1);
        m->SetPart(-1, &mask);
    }
    session_.Changed();
    RebuildPartList();
}

void TPartPage::DelBtnClick()
{
    NMidiText* m = session_.model();
    const int line = PartList->currentRow();
    // The current line must also be selected and still have a part in the model; otherwise nothing
    // is deleted.
    if (!m || line < 0 || !PartList->currentItem() || !PartList->currentItem()->isSelected() || !m->GetPart(line))
        return;
    m->SetPart(line, nullptr);
    session_.Changed();
    RebuildPartList();
}
