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

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace finance {

using structure::StructureKind;

namespace {

constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kCostUnit = 1;
constexpr std::uint8_t kParameter = 2;
constexpr std::uint8_t kGroup = 3;

const QString kOnCostUnit = QStringLiteral("% auf Kostenträger ");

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
    m_pcnt = new model::TRealEdit(this);
    m_pcnt->setObjectName(QStringLiteral("edtPcnt"));
    m_pcnt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ktLabel = new QLabel(this);
    m_ktLabel->setObjectName(QStringLiteral("lblKT"));
    m_ktButton = platform::ui::MakeButton(QStringLiteral("Kostenträger auswählen ..."), "btnKT", this);
    m_restLabel = new QLabel(QStringLiteral("Umlage des Restbetrages ..."), this);
    m_kindBox = new QComboBox(this);
    m_kindBox->setObjectName(QStringLiteral("cboUmlage"));
    m_kindBox->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                         QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ...")});
    m_kindBox->addItems(extraKinds);
    m_searchButton = platform::ui::MakeButton(QStringLiteral("···"), "btnSearch", this);
    m_targetLabel = new QLabel(this);
    m_targetLabel->setObjectName(QStringLiteral("lblUmlage"));
    if (arrangement == Arrangement::Page)
        BuildPage();
    else
        BuildPanel();
    ShowCostUnit();

    connect(m_pcnt, &model::TIntEdit::left, this, &TUmlageControl::TakePercentage);
    connect(m_ktButton, &QPushButton::clicked, this, &TUmlageControl::PickCostUnit);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, &TUmlageControl::KindChange);
    connect(m_searchButton, &QPushButton::clicked, this, &TUmlageControl::SearchClick);
}

TUmlageControl::~TUmlageControl() = default;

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
    if (m_record.kind != kNone && text.isEmpty() && !targetless) {
        m_record.kind = kNone;
        m_record.targetId = -1;
    }
    if (CostUnitCaption(m_model, m_record.ktNodeId).isEmpty())
        m_record.ktNodeId = -1;
    ShowKind();
    m_targetLabel->setText(text);
    m_pcnt->SetValue(m_record.percentage * 100);
    ShowCostUnit();
}

structure::TUmlageInfo TUmlageControl::Record() const
{
    structure::TUmlageInfo record = m_record;
    record.percentage = m_pcnt->GetValue() / 100;
    return record;
}

void TUmlageControl::SetKindAndTarget(std::uint8_t kind, std::int32_t target, const QString& text)
{
    m_record.kind = kind;
    m_record.targetId = target;
    if (kind >= kFirstExtraKind)
        m_extraText = text;
    ShowKind();
    m_targetLabel->setText(text);
}

int TUmlageControl::KindIndex() const
{
    return m_kindBox->currentIndex();
}

void TUmlageControl::SetChangesAllowed(bool allowed)
{
    m_ktButton->setEnabled(allowed);
    m_searchButton->setEnabled(allowed);
}

void TUmlageControl::ShowKind()
{
    m_showing = true;
    m_kindBox->setCurrentIndex(m_record.kind < m_kindBox->count() ? m_record.kind : 0);
    m_showing = false;
}

void TUmlageControl::ShowCostUnit()
{
    const QString caption = CostUnitCaption(m_model, m_record.ktNodeId);
    // The balance's panel always wrote its "keiner" with a space behind.
    const QString none = m_arrangement == Arrangement::Page ? QStringLiteral("- keiner -") : QStringLiteral("- keiner - ");
    m_ktLabel->setText(kOnCostUnit + (caption.isEmpty() ? none : caption));
}

void TUmlageControl::TakePercentage()
{
    const platform::Extended percentage = m_pcnt->GetValue() / 100;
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
    m_record.ktNodeId = data ? data->GetId() : -1;
    ShowCostUnit();
    emit changed();
}

void TUmlageControl::KindChange(int index)
{
    if (m_showing || index == m_record.kind)
        return;
    m_record.kind = m_extraWithoutTarget && index >= kFirstExtraKind ? std::uint8_t(index) : kNone;
    m_record.targetId = -1;
    m_targetLabel->clear();
    if (OnKindChanged)
        OnKindChanged(index);
    emit changed();
}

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
