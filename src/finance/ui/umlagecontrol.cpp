/*
 * Edits a copy of an allocation record: a percentage placed on one cost unit and a rule for the
 * rest. SetRecord loads the copy, drops references it cannot resolve and fills the widgets; user
 * input then changes m_record through the slots, which emit changed(), and Record() hands the
 * result back. The kind shown in the list can run ahead of m_record.kind, because a kind that
 * needs a target is stored only together with that target. Programmatic changes of the list go
 * through m_showing so that KindChange ignores them. The arrangement decides which pickers exist.
 */
#include "finance/ui/umlagecontrol.h"

#include "model/tree.h"
#include "model/ui/realedit.h"
#include "platform/ui/userwin.h"
#include "structure/inhaltedit.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/ui/struktmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

namespace finance {

using structure::StructureKind;

namespace {

// The codes double as positions in the kind list, so they must match the order in which the
// constructor adds the four captions; the caller's kinds follow from index 4.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kCostUnit = 1;
constexpr std::uint8_t kParameter = 2;
constexpr std::uint8_t kGroup = 3;

const QString kOnCostUnit = QStringLiteral("% auf Kostenträger ");
// The id of a target in the trees: of a cost unit, a parameter or a group.
constexpr int kTargetIdRole = structure::TStruktModel::kIdRole;

// An id that is negative or no longer in the tree gives an empty string, and SetRecord takes an
// empty caption as the sign that the cost unit is gone.
QString CostUnitCaption(structure::TPlanModel& model, std::int32_t id)
{
    if (id < 0)
        return QString();
    const model::TNode* node = model.Strukt(StructureKind::KT).FindNodeById(id);
    return node ? node->GetCaption() : QString();
}

// The cost unit the user chooses: its node, nullptr for " - Keiner - ",
// nothing when the picker was cancelled.
std::optional<const model::TNode*> ChooseCostUnit(structure::TPlanModel& model)
{
    QString text;
    const int chosen = structure::SelectKTNode(model, -1, text, true);
    // SelectKTNode's result is read in three ways: below 0 is a cancel, 0 is the entry for no cost
    // unit, and from 1 on it is the tree position plus one, so 3 means the node at position 2.
    if (chosen < 0)
        return std::nullopt;
    const model::TNode* node =
        chosen == 0 ? nullptr : structure::NodeAtPosition(model.Strukt(StructureKind::KT).Tree(), chosen - 1);
    return structure::NodeDataOf(node) ? node : nullptr;
}

} // namespace

TUmlageControl::TUmlageControl(structure::TPlanModel& model, Arrangement arrangement, const QStringList& extraKinds,
                               QWidget* parent)
    : QWidget(parent), m_model(model), m_arrangement(arrangement)
{
    const bool trees = arrangement == Arrangement::Trees;
    m_pcnt = new model::TRealEdit(this);
    m_pcnt->setObjectName(trees ? QStringLiteral("edtUmlage") : QStringLiteral("edtPcnt"));
    m_ktLabel = new QLabel(this);
    m_ktLabel->setObjectName(QStringLiteral("lblKT"));
    m_kindBox = new QComboBox(this);
    m_kindBox->setObjectName(trees ? QStringLiteral("cbUmlage") : QStringLiteral("cboUmlage"));
    m_kindBox->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                         QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ...")});
    m_kindBox->addItems(extraKinds);
    m_targetLabel = new QLabel(this);
    m_targetLabel->setObjectName(QStringLiteral("lblUmlage"));
    switch (arrangement) {
    case Arrangement::Page: BuildPickers(); BuildPage(); break;
    case Arrangement::Panel: BuildPickers(); BuildPanel(); break;
    case Arrangement::Trees: BuildTrees(); break;
    }
    ShowCostUnit();

    // Connected last: filling the empty list moved its index from -1 to 0, which would otherwise
    // have run KindChange during construction.
    connect(m_pcnt, &model::TIntEdit::left, this, &TUmlageControl::TakePercentage);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, &TUmlageControl::KindChange);
}

// Page and Panel only. With Trees these pointers stay null, which is why SetChangesAllowed tests
// each picker before using it.
void TUmlageControl::BuildPickers()
{
    m_pcnt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ktButton = platform::ui::MakeButton(QStringLiteral("Kostenträger auswählen ..."), "btnKT", this);
    m_restLabel = new QLabel(QStringLiteral("Umlage des Restbetrages ..."), this);
    m_searchButton = platform::ui::MakeButton(QStringLiteral("···"), "btnSearch", this);
    connect(m_ktButton, &QPushButton::clicked, this, &TUmlageControl::PickCostUnit);
    connect(m_searchButton, &QPushButton::clicked, this, &TUmlageControl::SearchClick);
}

TUmlageControl::~TUmlageControl() = default;

QWidget* TUmlageControl::ShareField() const
{
    return m_pcnt;
}

void TUmlageControl::BuildPage()
{
    setObjectName(QStringLiteral("tbsUmlage"));
    m_pcnt->setMaximumWidth(90);
    m_restLabel->setBuddy(m_kindBox);
    m_searchButton->setMaximumWidth(32);
    m_targetLabel->setWordWrap(true);
    auto* shareRow = new QHBoxLayout;
    shareRow->addWidget(m_pcnt);
    shareRow->addWidget(m_ktLabel, 1);
    auto* ktRow = new QHBoxLayout;
    ktRow->addStretch(1);
    ktRow->addWidget(m_ktButton);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(m_kindBox, 1);
    kindRow->addWidget(m_searchButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(shareRow);
    layout->addLayout(ktRow);
    layout->addSpacing(8);
    layout->addWidget(m_restLabel);
    layout->addLayout(kindRow);
    layout->addWidget(m_targetLabel);
    layout->addStretch(1);
}

void TUmlageControl::BuildPanel()
{
    setObjectName(QStringLiteral("pnlUmlage"));
    m_searchButton->setMaximumWidth(40);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pcnt, 0, 0);
    grid->addWidget(m_ktLabel, 0, 1, 1, 2);
    grid->addWidget(m_ktButton, 1, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_restLabel, 2, 0, 1, 3);
    grid->addWidget(m_kindBox, 3, 0, 1, 2);
    grid->addWidget(m_searchButton, 3, 2, Qt::AlignLeft);
    grid->addWidget(m_targetLabel, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
}

void TUmlageControl::BuildTrees()
{
    setObjectName(QStringLiteral("tbsUmlage"));
    m_pcnt->setMaximumWidth(90);
    // The cost units as the structure's item model shows them; the
    // parameters and cost-unit groups as a list, filled as they are chosen.
    m_costUnits = new structure::TStruktModel(m_model.Strukt(StructureKind::KT), structure::TStruktModel::Captions, this);
    m_targetList = new QStandardItemModel(this);
    const auto tree = [this](const char* name) {
        auto* view = new QTreeView(this);
        view->setObjectName(QLatin1String(name));
        view->setHeaderHidden(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return view;
    };
    m_ktCheck = new QCheckBox(QStringLiteral("Umlage des Restbetrages auf Kostenträger..."), this);
    m_ktCheck->setObjectName(QStringLiteral("cbKT"));
    m_targetTree = tree("tvUmlage");
    m_ktTree = tree("tvKT");

    auto* grid = new QGridLayout(this);
    auto* shareRow = new QHBoxLayout;
    shareRow->addWidget(new QLabel(QStringLiteral("Umlage der kalkulatorischen Kosten zu"), this));
    shareRow->addWidget(m_pcnt);
    shareRow->addWidget(new QLabel(QStringLiteral("% "), this));
    shareRow->addWidget(m_kindBox, 1);
    grid->addLayout(shareRow, 0, 0, 1, 2);
    grid->addWidget(m_targetLabel, 1, 0);
    grid->addWidget(m_ktCheck, 1, 1);
    grid->addWidget(m_targetTree, 2, 0);
    auto* ktColumn = new QVBoxLayout;
    ktColumn->addWidget(m_ktLabel);
    ktColumn->addWidget(m_ktTree, 1);
    grid->addLayout(ktColumn, 2, 1);
    grid->setRowStretch(2, 1);

    connect(m_targetTree, &QTreeView::clicked, this, &TUmlageControl::TargetClicked);
    // clicked, unlike toggled, is not emitted by setChecked, so loading a record does not run
    // CostUnitChecked.
    connect(m_ktCheck, &QCheckBox::clicked, this, &TUmlageControl::CostUnitChecked);
    connect(m_ktTree, &QTreeView::clicked, this, &TUmlageControl::CostUnitClicked);
}

// The record holds the cost unit's share as a fraction. 0.25 is shown as 25 on Page and Panel, but
// as 100 - 25 = 75 with Trees, whose field holds the share that goes by the rule.
platform::Extended TUmlageControl::Shown(platform::Extended percentage) const
{
    return m_arrangement == Arrangement::Trees ? 100 - percentage * 100 : percentage * 100;
}

// Must stay the inverse of Shown, or loading and reading back would alter the record: 75 with
// Trees becomes (100 - 75) / 100 = 0.25.
platform::Extended TUmlageControl::Taken(platform::Extended shown) const
{
    return m_arrangement == Arrangement::Trees ? (100 - shown) / 100 : shown / 100;
}

// Looks the target up afresh from kind and id; only the caller's kinds take their name from
// m_extraText, so that has to be set before the call. A missing target and a code past the end of
// the list both give an empty string.
QString TUmlageControl::TargetName() const
{
    switch (m_record.kind) {
    case kNone: return QString();
    case kCostUnit: return CostUnitCaption(m_model, m_record.targetId);
    case kParameter:
        if (const structure::TParam* param = m_model.KTParams().FindParamById(m_record.targetId))
            return param->GetName();
        return QString();
    case kGroup:
        if (const structure::TKTGroupe* group = m_model.KTGroups().FindGroupeById(m_record.targetId))
            return group->GetName();
        return QString();
    default: return m_record.kind < m_kindBox->count() ? m_extraText : QString();
    }
}

void TUmlageControl::SetRecord(const structure::TUmlageInfo& record, const QString& extraText)
{
    m_record = record;
    m_extraText = extraText;
    const QString text = TargetName();
    const bool targetless =
        m_extraWithoutTarget && m_record.kind >= kFirstExtraKind && m_record.kind < m_kindBox->count();
    // A kind whose target has no name cannot be shown, so the copy falls back to no allocation;
    // Record() then returns this reduced state, not the one passed in.
    if (m_record.kind != kNone && text.isEmpty() && !targetless) {
        m_record.kind = kNone;
        m_record.targetId = -1;
    }
    if (CostUnitCaption(m_model, m_record.ktNodeId).isEmpty())
        m_record.ktNodeId = -1;
    // ShowTargets reads the index of the list, so ShowKind must have set it first.
    ShowKind();
    ShowTargets();
    m_targetLabel->setText(text);
    m_pcnt->SetValue(Shown(m_record.percentage));
    if (m_ktCheck) {
        m_ktCheck->setChecked(m_record.ktNodeId >= 0);
        ShowCostUnitTree();
    }
    ShowCostUnit();
}

structure::TUmlageInfo TUmlageControl::Record() const
{
    structure::TUmlageInfo record = m_record;
    // Read from the field, not from m_record, so that a number still being typed counts even if
    // TakePercentage has not run yet.
    record.percentage = Taken(m_pcnt->GetValue());
    return record;
}

// Stores kind and target together and updates the display without emitting changed();
// TargetClicked and SearchClick emit it themselves afterwards.
void TUmlageControl::SetKindAndTarget(std::uint8_t kind, std::int32_t target, const QString& text)
{
    m_record.kind = kind;
    m_record.targetId = target;
    if (kind >= kFirstExtraKind)
        m_extraText = text;
    const int shown = m_kindBox->currentIndex();
    ShowKind();
    // The target tree is rebuilt only for a different kind. Refilling the parameter or group list
    // after a click on a row would lose that row's selection.
    if (m_kindBox->currentIndex() != shown)
        ShowTargets();
    m_targetLabel->setText(text);
}

// The index the user sees, which can differ from Record().kind: after choosing index 2 without a
// target yet, the record still says 0.
int TUmlageControl::KindIndex() const
{
    return m_kindBox->currentIndex();
}

void TUmlageControl::SetChangesAllowed(bool allowed)
{
    m_allowed = allowed;
    for (QWidget* picker : std::initializer_list<QWidget*>{m_ktButton, m_searchButton, m_ktCheck})
        if (picker)
            picker->setEnabled(allowed);
    if (m_arrangement == Arrangement::Trees) {
        ShowTargets();
        ShowCostUnitTree();
    }
}

void TUmlageControl::ShowKind()
{
    // The flag holds KindChange off, which would otherwise take this for a user's choice and clear
    // the target.
    m_showing = true;
    m_kindBox->setCurrentIndex(m_record.kind < m_kindBox->count() ? m_record.kind : 0);
    m_showing = false;
}

// The targets of the kind the list shows: the cost units, the parameters
// or the cost-unit groups; none for the other kinds.
void TUmlageControl::ShowTargets()
{
    if (!m_targetTree)
        return;
    // The list's index counts here, not m_record.kind, which stays 0 until a target of the newly
    // chosen kind is clicked.
    const int index = m_kindBox->currentIndex();
    if (index == kCostUnit) {
        m_targetTree->setModel(m_costUnits);
        m_targetTree->expandAll();
    } else if (index == kParameter || index == kGroup) {
        m_targetList->clear();
        const auto add = [this](const QString& name, std::int32_t id) {
            auto* row = new QStandardItem(name);
            // The same role under which TStruktModel gives its ids, so TargetClicked can read
            // either model alike.
            row->setData(id, kTargetIdRole);
            m_targetList->appendRow(row);
        };
        if (index == kParameter)
            for (int i = 0; i < m_model.KTParams().Count(); ++i)
                add(m_model.KTParams().GetParam(i)->GetName(), m_model.KTParams().GetParam(i)->GetId());
        else
            for (int i = 0; i < m_model.KTGroups().Count(); ++i)
                add(m_model.KTGroups().GetGroupe(i)->GetName(), m_model.KTGroups().GetGroupe(i)->GetId());
        m_targetTree->setModel(m_targetList);
    } else {
        m_targetTree->setModel(nullptr);
    }
    m_targetTree->setEnabled(index >= kCostUnit && index <= kGroup && m_allowed);
}

// The cost units to choose from while the box is checked.
void TUmlageControl::ShowCostUnitTree()
{
    const bool on = m_ktCheck->isChecked();
    m_ktTree->setEnabled(on && m_allowed);
    m_ktTree->setModel(on ? m_costUnits : nullptr);
    if (on)
        m_ktTree->expandAll();
}

void TUmlageControl::TargetClicked(const QModelIndex& index)
{
    if (!index.isValid() || !m_allowed)
        return;
    // The kind comes from the list because KindChange has reset m_record.kind to 0. Choosing index
    // 2 and clicking a parameter stores 2 and the parameter's id in one step.
    SetKindAndTarget(std::uint8_t(m_kindBox->currentIndex()), index.data(kTargetIdRole).toInt(),
                     index.data().toString());
    emit changed();
}

void TUmlageControl::CostUnitChecked(bool checked)
{
    if (!m_allowed)
        return;
    // Clearing takes effect at once, whereas checking only opens the tree: ktNodeId stays -1 until
    // CostUnitClicked supplies one.
    if (!checked) {
        m_record.ktNodeId = -1;
        ShowCostUnit();
    }
    ShowCostUnitTree();
    emit changed();
}

void TUmlageControl::CostUnitClicked(const QModelIndex& index)
{
    if (!index.isValid() || !m_allowed)
        return;
    m_record.ktNodeId = index.data(kTargetIdRole).toInt();
    ShowCostUnit();
    emit changed();
}

void TUmlageControl::ShowCostUnit()
{
    const QString caption = CostUnitCaption(m_model, m_record.ktNodeId);
    if (m_arrangement == Arrangement::Trees) {
        m_ktLabel->setText(caption);
        return;
    }
    // The balance's panel always wrote its "keiner" with a space behind.
    const QString none = m_arrangement == Arrangement::Page ? QStringLiteral("- keiner -") : QStringLiteral("- keiner - ");
    m_ktLabel->setText(kOnCostUnit + (caption.isEmpty() ? none : caption));
}

void TUmlageControl::TakePercentage()
{
    const platform::Extended percentage = Taken(m_pcnt->GetValue());
    // Leaving the field with the value unchanged must not count as an edit.
    if (percentage == m_record.percentage)
        return;
    m_record.percentage = percentage;
    emit changed();
}

void TUmlageControl::PickCostUnit()
{
    const std::optional<const model::TNode*> chosen = ChooseCostUnit(m_model);
    if (!chosen)
        return;
    const structure::TNodeData* data = structure::NodeDataOf(*chosen);
    // Choosing no cost unit is a real choice and stores -1; only a cancel leaves the record as it
    // was.
    m_record.ktNodeId = data ? data->GetId() : -1;
    ShowCostUnit();
    emit changed();
}

void TUmlageControl::KindChange(int index)
{
    if (m_showing)
        return;
    // Runs before the comparison because the tree has to follow the list even when the record
    // stays put: going from index 2 without a target back to 0, the kind is 0 already, but the
    // parameters must vanish from the tree.
    ShowTargets();
    if (index == m_record.kind)
        return;
    // A kind that needs a target is held back as 0 until one is chosen. With
    // SetExtraKindsWithoutTarget, index 4 is stored as kind 4 straight away.
    m_record.kind = m_extraWithoutTarget && index >= kFirstExtraKind ? std::uint8_t(index) : kNone;
    m_record.targetId = -1;
    m_targetLabel->clear();
    if (OnKindChanged)
        OnKindChanged(index);
    emit changed();
}

// Each branch that stores a choice breaks out to emit changed(); a choice without a result returns
// first and leaves everything as it was.
void TUmlageControl::SearchClick()
{
    const int index = m_kindBox->currentIndex();
    switch (index) {
    case kNone: return;
    case kCostUnit: {
        const std::optional<const model::TNode*> chosen = ChooseCostUnit(m_model);
        if (!chosen)
            return;
        if (const structure::TNodeData* data = structure::NodeDataOf(*chosen))
            SetKindAndTarget(kCostUnit, data->GetId(), (*chosen)->GetCaption());
        else
            SetKindAndTarget(kNone, -1, QString());
        // The list shows what the user chose, also for " - Keiner - ".
        m_showing = true;
        // SetKindAndTarget with kNone has just moved the list to index 0; the flag keeps
        // KindChange from reacting while it is moved back to 1.
        m_kindBox->setCurrentIndex(kCostUnit);
        m_showing = false;
        break;
    }
    case kParameter: {
        const int position = m_model.KTParams().SelectParam(QStringLiteral("Kostenträgerparameter auswählen"));
        const structure::TParam* param = m_model.KTParams().GetParam(position);
        if (!param)
            return;
        SetKindAndTarget(kParameter, param->GetId(), param->GetName());
        break;
    }
    case kGroup: {
        const structure::TKTGroupe* group = m_model.KTGroups().GetGroupe(m_model.KTGroups().SelectGroupe());
        if (!group)
            return;
        SetKindAndTarget(kGroup, group->GetId(), group->GetName());
        break;
    }
    default:
        if (OnSearchExtra)
            OnSearchExtra(index);
        return; // the caller's SetKindAndTarget shows its choice
    }
    emit changed();
}

} // namespace finance
