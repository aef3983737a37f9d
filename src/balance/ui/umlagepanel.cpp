/*
 * Edits one allocation record: a percentage for one cost unit, and a kind with a target for the
 * rest. SetRecord loads it and ShowRecord copies it into the controls; user input goes straight
 * into m_record, followed by changed(). The kind of the rest is set in two steps: choosing it in
 * the box clears the stored target, and only the search button stores the new kind together with a
 * target.
 */
#include "balance/ui/umlagepanel.h"

#include "model/tree.h"
#include "model/ui/realedit.h"
#include "structure/inhaltedit.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace balance {

namespace {
// These values are stored in the record and are also the indexes of the combo box entries, so the
// order of the addItems list must stay in step with them.
constexpr std::uint8_t kRestNone = 0;
constexpr std::uint8_t kRestCostUnit = 1;
constexpr std::uint8_t kRestKTParam = 2;
constexpr std::uint8_t kRestKTGroup = 3;
} // namespace

// Throughout the panel, an id of -1 means that nothing is chosen.
TUmlagePanel::TUmlagePanel(structure::TPlanModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_record{0, -1, 0, -1}
{
    setObjectName(QStringLiteral("pnlUmlage"));
    m_pcntEdit = new model::TRealEdit(this);
    m_pcntEdit->setObjectName(QStringLiteral("edtPcnt"));
    m_pcntEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ktLabel = new QLabel(QStringLiteral("% auf Kostenträger - keiner -"), this);
    m_ktLabel->setObjectName(QStringLiteral("lblKT"));
    m_ktButton = new QPushButton(QStringLiteral("Kostenträger auswählen ..."), this);
    m_ktButton->setObjectName(QStringLiteral("btnKT"));
    // Without this, Enter in a surrounding dialog could press the button instead of the dialog's
    // default one.
    m_ktButton->setAutoDefault(false);
    auto* restLabel = new QLabel(QStringLiteral("Umlage des Restbetrages ..."), this);
    m_kindBox = new QComboBox(this);
    m_kindBox->setObjectName(QStringLiteral("cboUmlage"));
    // Filled before KindChanged is connected, because adding the first entry already changes the
    // current index.
    m_kindBox->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                         QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ...")});
    m_searchButton = new QPushButton(QStringLiteral("···"), this);
    m_searchButton->setObjectName(QStringLiteral("btnSearch"));
    m_searchButton->setAutoDefault(false);
    m_searchButton->setMaximumWidth(40);
    m_targetLabel = new QLabel(this);
    m_targetLabel->setObjectName(QStringLiteral("lblUmlage"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pcntEdit, 0, 0);
    grid->addWidget(m_ktLabel, 0, 1, 1, 2);
    grid->addWidget(m_ktButton, 1, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(restLabel, 2, 0, 1, 3);
    grid->addWidget(m_kindBox, 3, 0, 1, 2);
    grid->addWidget(m_searchButton, 3, 2, Qt::AlignLeft);
    grid->addWidget(m_targetLabel, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    connect(m_pcntEdit, &model::TIntEdit::left, this, &TUmlagePanel::TakePercentage);
    connect(m_ktButton, &QPushButton::clicked, this, &TUmlagePanel::PickCostUnit);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, &TUmlagePanel::KindChanged);
    connect(m_searchButton, &QPushButton::clicked, this, &TUmlagePanel::SearchClick);
    ShowRecord();
}

// Reports through found whether the node exists, since an empty caption alone would not tell a
// missing node from one without text.
QString TUmlagePanel::NodeCaption(std::int32_t id, bool& found) const
{
    found = false;
    if (id < 0)
        return {};
    const model::TNode* node = m_model.Strukt(structure::StructureKind::KT).FindNodeById(id);
    found = node != nullptr;
    return node ? node->GetCaption() : QString();
}

// What targetId refers to depends on kind: a node, a parameter or a group. The lookup therefore
// has to go through the kind first; kind 0 or an unknown one gives an empty name and found =
// false.
QString TUmlagePanel::TargetName(bool& found) const
{
    found = false;
    switch (m_record.kind) {
    case kRestCostUnit: return NodeCaption(m_record.targetId, found);
    case kRestKTParam:
        if (const structure::TParam* param = m_model.KTParams().FindParamById(m_record.targetId)) {
            found = true;
            return param->GetName();
        }
        return {};
    case kRestKTGroup:
        if (const structure::TKTGroupe* group = m_model.KTGroups().FindGroupeById(m_record.targetId)) {
            found = true;
            return group->GetName();
        }
        return {};
    default: return {};
    }
}

// Checks the target when loading: if the record names a parameter that the model no longer finds,
// the rest falls back to kind 0 with target -1. An unknown kind ends the same way. The percentage
// and ktNodeId are taken as they are, and changed() is not emitted.
void TUmlagePanel::SetRecord(const structure::TUmlageInfo& record)
{
    m_record = record;
    bool found = false;
    TargetName(found);
    if (m_record.kind != kRestNone && !found) {
        m_record.kind = kRestNone;
        m_record.targetId = -1;
    }
    ShowRecord();
}

void TUmlagePanel::ShowRecord()
{
    m_showing = true;
    // The record holds a fraction and the field shows percent: 0.25 appears as 25, and
    // TakePercentage divides by 100 again.
    m_pcntEdit->SetValue(m_record.percentage * 100);
    bool found = false;
    const QString caption = NodeCaption(m_record.ktNodeId, found);
    m_ktLabel->setText(QStringLiteral("% auf Kostenträger ") + (found ? caption : QStringLiteral("- keiner - ")));
    {
        // Setting the index would otherwise reach KindChanged like a choice by the user, which
        // could clear the target being shown. A kind above 3 has no entry in the box and is shown
        // as the first one.
        const QSignalBlocker blocker(m_kindBox);
        m_kindBox->setCurrentIndex(m_record.kind <= kRestKTGroup ? m_record.kind : 0);
    }
    m_targetLabel->setText(TargetName(found));
    m_showing = false;
}

void TUmlagePanel::TakePercentage()
{
    const platform::Extended percentage = m_pcntEdit->GetValue() / 100;
    // Leaving the field without a new value emits nothing, so merely tabbing through does not
    // count as a change.
    if (percentage != m_record.percentage) {
        m_record.percentage = percentage;
        emit changed();
    }
}

void TUmlagePanel::PickCostUnit()
{
    QString text;
    // A negative answer leaves the record alone, 0 stands for no cost unit, and higher numbers are
    // positions counted from 1: an answer of 3 fetches the node at position 2.
    const int chosen = structure::SelectKTNode(m_model, -1, text, true);
    if (chosen < 0)
        return;
    const model::TNode* node =
        chosen == 0 ? nullptr
                    : structure::NodeAtPosition(m_model.Strukt(structure::StructureKind::KT).Tree(), chosen - 1);
    const structure::TNodeData* data = structure::NodeDataOf(node);
    // Without node data the id becomes -1, which ShowRecord displays as "- keiner -".
    m_record.ktNodeId = data ? data->GetId() : -1;
    ShowRecord();
    emit changed();
}

// The old target cannot belong to the new kind, so both are reset until SearchClick supplies a
// matching pair. Going from kind 1 to entry 2 thus stores kind 0 and target -1, while the box goes
// on showing entry 2.
void TUmlagePanel::KindChanged(int index)
{
    if (m_showing || index == m_record.kind)
        return;
    m_record.kind = kRestNone;
    m_record.targetId = -1;
    m_targetLabel->clear();
    emit changed();
}

void TUmlagePanel::SearchClick()
{
    // Reads the box and not m_record.kind, which is already 0 after a change of entry.
    switch (m_kindBox->currentIndex()) {
    case kRestCostUnit: {
        QString text;
        const int chosen = structure::SelectKTNode(m_model, -1, text, true);
        if (chosen < 0)
            return;
        const model::TNode* node =
            chosen == 0 ? nullptr
                        : structure::NodeAtPosition(m_model.Strukt(structure::StructureKind::KT).Tree(), chosen - 1);
        const structure::TNodeData* data = structure::NodeDataOf(node);
        // Choosing no cost unit sets the kind to 0 as well, so a kind is never stored here without
        // its target; ShowRecord then moves the box back to the first entry.
        m_record.kind = data ? kRestCostUnit : kRestNone;
        m_record.targetId = data ? data->GetId() : -1;
        break;
    }
    case kRestKTParam: {
        const int position = m_model.KTParams().SelectParam(QStringLiteral("Kostenträgerparameter auswählen"));
        const structure::TParam* param = m_model.KTParams().GetParam(position);
        // Without a parameter nothing is written, so the earlier record stays and no change is
        // reported.
        if (!param)
            return;
        m_record.kind = kRestKTParam;
        m_record.targetId = param->GetId();
        break;
    }
    case kRestKTGroup: {
        // The selection gives a position, but the record keeps the group's id, which is what
        // TargetName searches by.
        const structure::TKTGroupe* group = m_model.KTGroups().GetGroupe(m_model.KTGroups().SelectGroupe());
        if (!group)
            return;
        m_record.kind = kRestKTGroup;
        m_record.targetId = group->GetId();
        break;
    }
    // "keine Umlage" has no target to search for, so the button does nothing there.
    default: return;
    }
    ShowRecord();
    emit changed();
}

} // namespace balance
