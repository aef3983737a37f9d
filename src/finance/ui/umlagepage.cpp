#include "finance/ui/umlagepage.h"

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/tree.h"
#include "model/ui/realedit.h"
#include "platform/uiservices.h"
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

namespace finance {

using structure::StructureKind;

namespace {

const QString kNoCostUnit = QStringLiteral("- keiner -");
const QString kOnCostUnit = QStringLiteral("% auf Kostenträger ");

QString CostUnitCaption(structure::TPlanModel& model, std::int32_t id)
{
    if (id < 0)
        return QString();
    const model::TNode* node = model.Strukt(StructureKind::KT).FindNodeById(id);
    return node ? node->GetCaption() : QString();
}

} // namespace

bool PickAsset(TAbuPickRequest& request)
{
    return platform::Ui().Edit(kAbuPickEditorKind, request);
}

bool CanPickAssets()
{
    return platform::Ui().HasEditor(kAbuPickEditorKind);
}

QString AssetTargetText(structure::TPlanModel& model, TAbus* assets, std::int32_t assetId)
{
    if (!assets || assetId < 0)
        return QString();
    std::unique_ptr<TAbuItem> asset = assets->LoadItem(assetId);
    if (!asset)
        return QString();
    const model::TNode* kst = model.Strukt(StructureKind::KST).FindNodeById(asset->GetKST());
    if (!kst)
        return QString();
    return kst->GetCaption() + QStringLiteral("\\") + asset->GetName();
}

TUmlagePage::TUmlagePage(structure::TPlanModel& model, bool withInvestment, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("tbsUmlage"));
    m_pcnt = new model::TRealEdit(this);
    m_pcnt->setObjectName(QStringLiteral("edtPcnt"));
    m_pcnt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pcnt->setMaximumWidth(90);
    m_ktLabel = new QLabel(kOnCostUnit + kNoCostUnit, this);
    m_ktLabel->setObjectName(QStringLiteral("lblKT"));
    m_ktButton = platform::ui::MakeButton(QStringLiteral("Kostenträger auswählen ..."), "btnKT", this);
    auto* restLabel = new QLabel(QStringLiteral("Umlage des Restbetrages ..."), this);
    m_kindBox = new QComboBox(this);
    m_kindBox->setObjectName(QStringLiteral("cboUmlage"));
    m_kindBox->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                         QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ...")});
    if (withInvestment)
        m_kindBox->addItem(QStringLiteral("über Investition"));
    restLabel->setBuddy(m_kindBox);
    m_searchButton = platform::ui::MakeButton(QStringLiteral("···"), "btnSearch", this);
    m_searchButton->setMaximumWidth(32);
    m_targetLabel = new QLabel(this);
    m_targetLabel->setObjectName(QStringLiteral("lblUmlage"));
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
    layout->addWidget(restLabel);
    layout->addLayout(kindRow);
    layout->addWidget(m_targetLabel);
    layout->addStretch(1);

    connect(m_ktButton, &QPushButton::clicked, this, &TUmlagePage::KTClick);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, &TUmlagePage::KindChange);
    connect(m_searchButton, &QPushButton::clicked, this, &TUmlagePage::SearchClick);
}

TUmlagePage::~TUmlagePage() = default;

void TUmlagePage::Bind(const TUmlageInfo& umlage, const QString& investmentText)
{
    m_pending = umlage;
    QString text;
    switch (m_pending.kind) {
    case kVorgabenUmlageCostUnit:
        text = CostUnitCaption(m_model, m_pending.targetId);
        break;
    case kVorgabenUmlageParameter:
        if (const structure::TParam* param = m_model.KTParams().FindParamById(m_pending.targetId))
            text = param->GetName();
        break;
    case kVorgabenUmlageGroup:
        if (const structure::TKTGroupe* group = m_model.KTGroups().FindGroupeById(m_pending.targetId))
            text = group->GetName();
        break;
    case kVorgabenUmlageInvestment:
        text = m_kindBox->count() > kVorgabenUmlageInvestment ? investmentText : QString();
        break;
    default:
        break;
    }
    if (m_pending.kind != kVorgabenUmlageNone && text.isEmpty()) {
        m_pending.kind = kVorgabenUmlageNone;
        m_pending.targetId = -1;
    }
    const QString ktCaption = CostUnitCaption(m_model, m_pending.ktNodeId);
    if (ktCaption.isEmpty())
        m_pending.ktNodeId = -1;
    m_binding = true;
    m_kindBox->setCurrentIndex(m_pending.kind < m_kindBox->count() ? m_pending.kind : 0);
    m_binding = false;
    m_targetLabel->setText(text);
    m_pcnt->SetValue(m_pending.percentage * 100);
    ShowCostUnit(ktCaption);
}

TUmlageInfo TUmlagePage::Pending()
{
    TUmlageInfo umlage = m_pending;
    umlage.percentage = m_pcnt->GetValue() / 100;
    return umlage;
}

void TUmlagePage::SetKindAndTarget(std::uint8_t kind, std::int32_t target, const QString& text)
{
    m_pending.kind = kind;
    m_pending.targetId = target;
    m_binding = true;
    m_kindBox->setCurrentIndex(kind < m_kindBox->count() ? kind : 0);
    m_binding = false;
    m_targetLabel->setText(text);
}

int TUmlagePage::KindIndex() const
{
    return m_kindBox->currentIndex();
}

void TUmlagePage::SetChangesAllowed(bool allowed)
{
    m_ktButton->setEnabled(allowed);
    m_searchButton->setEnabled(allowed);
}

void TUmlagePage::ShowCostUnit(const QString& caption)
{
    m_ktLabel->setText(kOnCostUnit + (caption.isEmpty() ? kNoCostUnit : caption));
}

void TUmlagePage::KTClick()
{
    QString text;
    const int chosen = structure::SelectKTNode(m_model, -1, text, true);
    if (chosen < 0)
        return;
    const structure::TNodeData* data =
        chosen == 0 ? nullptr
                    : structure::NodeDataOf(structure::NodeAtPosition(m_model.Strukt(StructureKind::KT).Tree(), chosen - 1));
    m_pending.ktNodeId = data ? data->GetId() : -1;
    ShowCostUnit(data ? text : QString());
}

void TUmlagePage::KindChange(int index)
{
    if (m_binding || index == m_pending.kind)
        return;
    m_pending.kind = kVorgabenUmlageNone;
    m_pending.targetId = -1;
    m_targetLabel->clear();
    if (OnKindChanged)
        OnKindChanged(index);
}

void TUmlagePage::SearchClick()
{
    switch (m_kindBox->currentIndex()) {
    case kVorgabenUmlageCostUnit: {
        QString text;
        const int chosen = structure::SelectKTNode(m_model, -1, text, true);
        if (chosen < 0)
            return;
        const model::TNode* node =
            chosen == 0 ? nullptr : structure::NodeAtPosition(m_model.Strukt(StructureKind::KT).Tree(), chosen - 1);
        const structure::TNodeData* data = structure::NodeDataOf(node);
        if (data)
            SetKindAndTarget(kVorgabenUmlageCostUnit, data->GetId(), node->GetCaption());
        else
            SetKindAndTarget(kVorgabenUmlageNone, -1, QString());
        // The list shows what the user chose, also for " - Keiner - ".
        m_binding = true;
        m_kindBox->setCurrentIndex(kVorgabenUmlageCostUnit);
        m_binding = false;
        break;
    }
    case kVorgabenUmlageParameter: {
        const int position = m_model.KTParams().SelectParam(QStringLiteral("Kostenträgerparameter auswählen"));
        if (const structure::TParam* param = m_model.KTParams().GetParam(position))
            SetKindAndTarget(kVorgabenUmlageParameter, param->GetId(), param->GetName());
        break;
    }
    case kVorgabenUmlageGroup: {
        const structure::TKTGroupe* group = m_model.KTGroups().GetGroupe(m_model.KTGroups().SelectGroupe());
        if (group)
            SetKindAndTarget(kVorgabenUmlageGroup, group->GetId(), group->GetName());
        break;
    }
    case kVorgabenUmlageInvestment:
        if (OnSearchInvestment)
            OnSearchInvestment();
        break;
    default:
        break;
    }
}

} // namespace finance
