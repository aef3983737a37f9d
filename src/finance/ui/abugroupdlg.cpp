#include "finance/ui/abugroupdlg.h"

#include "calc/ui/variform.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/tree.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/references.h"
#include "structure/strukt.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace finance {

namespace {

const QString kAll = QStringLiteral(" - alle - ");
const QString kNone = QStringLiteral("- keiner -");

QString KstName(structure::TPlanModel& model, std::int32_t kst)
{
    if (kst == kKSTZwischenablage)
        return kZwischenablageName;
    const model::TNode* node = model.Strukt(structure::StructureKind::KST).FindNodeById(kst);
    return node ? node->GetCaption() : QString();
}

const model::TNode* KTNode(structure::TPlanModel& model, std::int32_t id)
{
    return id < 0 ? nullptr : model.Strukt(structure::StructureKind::KT).FindNodeById(id);
}

// The node at the absolute (pre-order) index of the cost-unit tree.
const model::TNode* KTNodeAt(structure::TPlanModel& model, int index)
{
    std::vector<const model::TNode*> nodes;
    std::function<void(const model::TNode*)> walk = [&](const model::TNode* node) {
        for (const model::TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child)) {
            nodes.push_back(child);
            walk(child);
        }
    };
    walk(model.Strukt(structure::StructureKind::KT).Tree().GetRoot());
    return index >= 0 && index < int(nodes.size()) ? nodes[std::size_t(index)] : nullptr;
}

std::int32_t IdOf(const model::TNode* node)
{
    const structure::TNodeData* data = structure::NodeDataOf(node);
    return data ? data->GetId() : -1;
}

} // namespace

// ------------------------------------------------------------ TfrmAbuGroupe

TfrmAbuGroupe::TfrmAbuGroupe(structure::TPlanModel& model, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmAbuGroupe")), m_model(model)
{
    setObjectName(QStringLiteral("frmAbuGroupe"));
    setWindowTitle(QStringLiteral("Anlagengruppe"));
    // Wide enough for the three page tabs side by side.
    setMinimumWidth(540);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    layout->addWidget(m_pages);

    auto label = [this](const QString& name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };

    // --- "Daten der Anlagengruppe"
    auto* data = new QWidget(m_pages);
    data->setObjectName(QStringLiteral("TabSheet1"));
    auto* dataForm = new QFormLayout(data);
    m_edtGrpNr = new QLineEdit(data);
    m_edtGrpNr->setObjectName(QStringLiteral("edtGrpNr"));
    m_edtGrpNr->setReadOnly(true);
    m_edtGrpNr->setStyleSheet(QStringLiteral("background: silver"));
    dataForm->addRow(label(QStringLiteral("lblGrpNr"), QStringLiteral("Gruppennummer :"), m_edtGrpNr), m_edtGrpNr);
    m_edtGrpName = new QLineEdit(data);
    m_edtGrpName->setObjectName(QStringLiteral("edtGrpName"));
    m_edtGrpName->setMaxLength(30);
    dataForm->addRow(label(QStringLiteral("lblGrpName"), QStringLiteral("Gruppen&name :"), m_edtGrpName),
                     m_edtGrpName);
    m_cboAfa = new QComboBox(data);
    m_cboAfa->setObjectName(QStringLiteral("cboAfa"));
    m_cboAfa->addItems({QStringLiteral("keine"), QStringLiteral("linear")});
    dataForm->addRow(label(QStringLiteral("lblAfa"), QStringLiteral("&Abschreibungsart :"), m_cboAfa), m_cboAfa);
    m_cboKST = new QComboBox(data);
    m_cboKST->setObjectName(QStringLiteral("cboKST"));
    m_lblKST = label(QStringLiteral("lblKST"), QStringLiteral("&Kostenstelle :"), m_cboKST);
    dataForm->addRow(m_lblKST, m_cboKST);
    auto* btnVari = new QPushButton(QStringLiteral("Varianten..."), data);
    btnVari->setObjectName(QStringLiteral("btnVari"));
    m_lblVaris = new QLabel(data);
    m_lblVaris->setObjectName(QStringLiteral("lblVaris"));
    dataForm->addRow(btnVari, m_lblVaris);
    m_pages->addTab(data, QStringLiteral("Daten der Anlagengruppe"));

    // --- "Vorgaben": the price and contribution rows are hidden, the life
    // moves up into their places.
    auto* defaults = new QWidget(m_pages);
    defaults->setObjectName(QStringLiteral("TabSheet3"));
    auto* defaultsForm = new QFormLayout(defaults);
    m_edtPrice = new QLineEdit(defaults);
    m_edtPrice->setObjectName(QStringLiteral("edtPrice"));
    m_edtPrice->hide();
    m_edtPrice->setEnabled(false);
    auto* lifeRow = new QHBoxLayout;
    m_redtUseTime = new QLineEdit(defaults);
    m_redtUseTime->setObjectName(QStringLiteral("redtUseTime"));
    m_cbNDEinheit = new QComboBox(defaults);
    m_cbNDEinheit->setObjectName(QStringLiteral("cbNDEinheit"));
    m_cbNDEinheit->addItems({QStringLiteral("Monate"), QStringLiteral("Jahre"), QStringLiteral("% Afa/Jahr")});
    lifeRow->addWidget(m_redtUseTime);
    lifeRow->addWidget(m_cbNDEinheit);
    defaultsForm->addRow(label(QStringLiteral("lblUseTime"), QStringLiteral("Nutzungsdauer :"), m_redtUseTime),
                         lifeRow);
    m_pages->addTab(defaults, QStringLiteral("Vorgaben"));

    // --- "Umlage der kalkulatorischen Kosten"
    auto* umlage = new QWidget(m_pages);
    umlage->setObjectName(QStringLiteral("TabSheet2"));
    auto* umlageLayout = new QVBoxLayout(umlage);
    auto* pcntRow = new QHBoxLayout;
    m_edtPcnt = new QLineEdit(umlage);
    m_edtPcnt->setObjectName(QStringLiteral("edtPcnt"));
    m_edtPcnt->setMaximumWidth(80);
    m_lblKT = new QLabel(QStringLiteral("% auf Kostenträger ") + kNone, umlage);
    m_lblKT->setObjectName(QStringLiteral("lblKT"));
    pcntRow->addWidget(m_edtPcnt);
    pcntRow->addWidget(m_lblKT, 1);
    umlageLayout->addLayout(pcntRow);
    auto* btnKT = new QPushButton(QStringLiteral("Kostenträger auswählen ..."), umlage);
    btnKT->setObjectName(QStringLiteral("btnKT"));
    umlageLayout->addWidget(btnKT, 0, Qt::AlignLeft);
    auto* lblRest = new QLabel(QStringLiteral("Umlage des Restbetrages ..."), umlage);
    lblRest->setObjectName(QStringLiteral("lblRest"));
    umlageLayout->addWidget(lblRest);
    auto* restRow = new QHBoxLayout;
    m_cboUmlage = new QComboBox(umlage);
    m_cboUmlage->setObjectName(QStringLiteral("cboUmlage"));
    m_cboUmlage->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                           QStringLiteral("nach Kostenträgerparameter ..."),
                           QStringLiteral("auf Kostenträgergruppe ..."), QStringLiteral("über Kostenstelle")});
    auto* btnSearch = new QPushButton(QStringLiteral("···"), umlage);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setMaximumWidth(32);
    restRow->addWidget(m_cboUmlage, 1);
    restRow->addWidget(btnSearch);
    umlageLayout->addLayout(restRow);
    m_lblUmlage = new QLabel(umlage);
    m_lblUmlage->setObjectName(QStringLiteral("lblUmlage"));
    umlageLayout->addWidget(m_lblUmlage);
    umlageLayout->addStretch();
    m_pages->addTab(umlage, QStringLiteral("Umlage der kalkulatorischen Kosten"));

    const TButtonRow buttons = MakeButtonRow();
    m_btnOK = buttons.ok;
    layout->addLayout(buttons.layout);

    connect(m_edtGrpName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_btnOK->setEnabled(IsEditable() && !text.isEmpty()); });
    connect(m_cboUmlage, &QComboBox::activated, this, [this](int index) {
        if (index == m_umlage.kind)
            return;
        m_umlage.kind = index == 4 ? kUmlageUeberKostenstelle : 0;
        m_umlage.targetId = -1;
        m_lblUmlage->clear();
    });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmAbuGroupe::SearchTarget);
    connect(btnKT, &QPushButton::clicked, this, &TfrmAbuGroupe::PickPercentageKT);
    connect(btnVari, &QPushButton::clicked, this, &TfrmAbuGroupe::PickVariants);
    connect(m_cbNDEinheit, &QComboBox::activated, this, &TfrmAbuGroupe::UnitChanged);
    connect(m_redtUseTime, &QLineEdit::editingFinished, this, [this] { ReadLife(); });
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmAbuGroupe::btnOKClick);
    FinishSetup();
    SetEditable(m_model.Watcher().IsWriteAllowed());
    if (!IsEditable())
        m_btnOK->setEnabled(false);
}

TfrmAbuGroupe::~TfrmAbuGroupe() = default;

void TfrmAbuGroupe::SetGroup(TAbuGroupe& group)
{
    m_group = &group;
    m_edtGrpNr->setText(QString::number(group.GetID()));
    m_edtGrpName->setText(group.GetName());
    m_cboAfa->setCurrentIndex(group.GetAfaArt() == kAfaKeine ? 0 : 1);
    m_edtPrice->setText(platform::FormatNumber(group.GetPreissteigerung() * 100, 2));
    m_life = group.GetNutzungsdauer();
    m_shownUnit = 0;
    m_cbNDEinheit->setCurrentIndex(0);
    m_redtUseTime->setText(QString::number(m_life));

    m_cboKST->clear();
    m_cboKST->addItem(kAll);
    if (group.GetKST() == kKSTAll) {
        m_cboKST->addItem(KstName(m_model, group.GetContextKST()));
        m_cboKST->setCurrentIndex(0);
    } else {
        m_cboKST->addItem(KstName(m_model, group.GetKST()));
        m_cboKST->setCurrentIndex(1);
    }
    if (!group.IsNew()) {
        m_lblKST->setEnabled(false);
        m_cboKST->setEnabled(false);
    }

    m_umlage = group.GetUmlage();
    QString target;
    switch (m_umlage.kind) {
    case 1:
        if (const model::TNode* node = KTNode(m_model, m_umlage.targetId))
            target = node->GetCaption();
        break;
    case 2:
        if (const structure::TParam* param = m_model.KTParams().FindParamById(m_umlage.targetId))
            target = param->GetName();
        break;
    case 3:
        if (const structure::TKTGroupe* ktGroup = m_model.KTGroups().FindGroupeById(m_umlage.targetId))
            target = ktGroup->GetName();
        break;
    default:
        break;
    }
    if (m_umlage.kind >= 1 && m_umlage.kind <= 3 && target.isEmpty()) {
        m_umlage.kind = 0;
        m_umlage.targetId = -1;
    }
    if (!KTNode(m_model, m_umlage.ktNodeId))
        m_umlage.ktNodeId = -1;
    m_cboUmlage->setCurrentIndex(std::min<int>(m_umlage.kind, 4));
    m_lblUmlage->setText(target);
    m_edtPcnt->setText(platform::FormatNumber(m_umlage.percentage * 100, 2));
    ShowUmlage();

    m_variants = group.GetVariants();
    m_lblVaris->setText(m_model.Vari().GetSetNames(m_variants));
}

void TfrmAbuGroupe::ShowUmlage()
{
    const model::TNode* node = KTNode(m_model, m_umlage.ktNodeId);
    m_lblKT->setText(QStringLiteral("% auf Kostenträger ") + (node ? node->GetCaption() : kNone));
}

void TfrmAbuGroupe::UnitChanged(int unit)
{
    if (!ReadLife()) {
        m_cbNDEinheit->setCurrentIndex(m_shownUnit);
        return;
    }
    m_shownUnit = unit;
    const double months = m_life;
    if (unit == 0)
        m_redtUseTime->setText(QString::number(m_life));
    else if (unit == 1)
        m_redtUseTime->setText(platform::FormatNumber(months / 12, -1, false));
    else
        m_redtUseTime->setText(platform::FormatNumber(100 / (months / 12), -1, false));
}

bool TfrmAbuGroupe::ReadLife()
{
    const std::optional<platform::Extended> value = platform::ParseNumber(m_redtUseTime->text());
    long months = -1;
    if (value && std::isfinite(double(*value)) && *value > 0) {
        const double v = double(*value);
        months = m_shownUnit == 0 ? std::lround(v) : m_shownUnit == 1 ? std::lround(v * 12) : std::lround(12 / (v / 100));
    }
    if (months <= 0 || months > 100000) {
        platform::ShowError(QString::fromUtf8("Bitte geben Sie eine Nutzungsdauer größer als 0 ein."));
        m_redtUseTime->setFocus();
        return false;
    }
    m_life = std::int32_t(months);
    return true;
}

void TfrmAbuGroupe::SearchTarget()
{
    switch (m_cboUmlage->currentIndex()) {
    case 1: {
        QString text;
        const int chosen = structure::SelectKTNode(m_model, 0, text, true);
        if (chosen < 0)
            return;
        if (chosen == 0) {
            m_umlage.kind = 0;
            m_umlage.targetId = -1;
            m_lblUmlage->clear();
            return;
        }
        m_umlage.kind = 1;
        m_umlage.targetId = IdOf(KTNodeAt(m_model, chosen - 1));
        m_lblUmlage->setText(text);
        return;
    }
    case 2: {
        structure::TParamList& params = m_model.KTParams();
        QStringList names;
        for (int i = 0; i < params.Count(); ++i)
            names << params.GetParam(i)->GetName();
        const int chosen = structure::SelectFromList(QStringLiteral("Kostenträgerparameter auswählen"), names);
        if (chosen < 0)
            return;
        m_umlage.kind = 2;
        m_umlage.targetId = params.GetParam(chosen)->GetId();
        m_lblUmlage->setText(names[chosen]);
        return;
    }
    case 3: {
        structure::TKTGroupes& groups = m_model.KTGroups();
        QStringList names;
        for (int i = 0; i < groups.Count(); ++i)
            names << groups.GetGroupe(i)->GetName();
        const int chosen = structure::SelectFromList(QStringLiteral("Kostenträgergruppe auswählen"), names);
        if (chosen < 0)
            return;
        m_umlage.kind = 3;
        m_umlage.targetId = groups.GetGroupe(chosen)->GetId();
        m_lblUmlage->setText(names[chosen]);
        return;
    }
    default:
        return;
    }
}

void TfrmAbuGroupe::PickPercentageKT()
{
    QString text;
    const int chosen = structure::SelectKTNode(m_model, 0, text, true);
    if (chosen < 0)
        return;
    m_umlage.ktNodeId = chosen == 0 ? -1 : IdOf(KTNodeAt(m_model, chosen - 1));
    ShowUmlage();
}

void TfrmAbuGroupe::PickVariants()
{
    calc::TVariForm form(this);
    form.SetCalcMode(false);
    form.SetVari(m_model.Vari());
    form.SetVariantSet(m_variants);
    if (form.exec() != QDialog::Accepted)
        return;
    m_variants = form.GetVariantSet();
    m_lblVaris->setText(m_model.Vari().GetSetNames(m_variants));
}

void TfrmAbuGroupe::btnOKClick()
{
    if (!m_group || !m_model.Watcher().IsWriteAllowed())
        return;
    const QString name = m_edtGrpName->text().trimmed();
    if (name.isEmpty()) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("ACHTUNG"),
                                   QStringLiteral("Bitte geben Sie eine Bezeichnung ein !"), platform::MbCancel);
        return;
    }
    if (!ReadLife())
        return;
    const std::optional<platform::Extended> pcnt = platform::ParseNumber(m_edtPcnt->text());
    TAssetGroupValue value = m_group->Values();
    value.name = name;
    value.afaArt = std::uint8_t(m_cboAfa->currentIndex() == 0 ? kAfaKeine : kAfaLinear);
    const std::int32_t oldLife = value.nutzungsdauer;
    value.nutzungsdauer = m_life;
    value.kst = m_cboKST->currentIndex() == 0 ? kKSTAll : m_group->GetContextKST();
    value.variants = m_variants;
    value.umlage = m_umlage;
    value.umlage.percentage = pcnt ? std::clamp<platform::Extended>(*pcnt, 0, 100) / 100 : m_umlage.percentage;
    const auto result = m_group->Apply(value);
    if (!result.Ok()) {
        if (!result.message.isEmpty())
            platform::ShowError(result.message);
        return;
    }
    if (oldLife != m_life && !m_group->IsNew())
        m_group->SetLifeChangeMode(1);
    accept();
}

// ------------------------------------------------------------ TfrmAfaChange

TfrmAfaChange::TfrmAfaChange(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TfrmAfaChange"))
{
    setObjectName(QStringLiteral("frmAfaChange"));
    setWindowTitle(QStringLiteral("Vorgabe für die Nutzungsdauer geändert"));
    auto* layout = new QVBoxLayout(this);
    auto add = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        layout->addWidget(l);
        return l;
    };
    add("Label1", QStringLiteral("Die Vorgabe für die Nutzungsdauer wurde geändert."));
    add("Label2", QStringLiteral("Soll die neue Nutzungsdauer bei den Anlagegütern, die der Anlagengruppe"));
    m_label4 = add("Label4", QString());
    m_label4->setAlignment(Qt::AlignCenter);
    add("Label3", QStringLiteral("bisher zugewiesen wurden, geändert werden?"));
    auto* options = new QGroupBox(QStringLiteral(" Nutzungsdauer ändern für "), this);
    options->setObjectName(QStringLiteral("rgrOptions"));
    auto* optionsLayout = new QVBoxLayout(options);
    m_thisKst = new QRadioButton(QStringLiteral("Anlagegüter dieser Anlagengruppe in der ausgewählten Kostenstelle"),
                                 options);
    m_thisKst->setObjectName(QStringLiteral("rbThisKST"));
    m_allKst = new QRadioButton(QStringLiteral("Anlagegüter dieser Anlagengruppe in allen Kostenstellen"), options);
    m_allKst->setObjectName(QStringLiteral("rbAllKST"));
    m_thisKst->setChecked(true);
    optionsLayout->addWidget(m_thisKst);
    optionsLayout->addWidget(m_allKst);
    layout->addWidget(options);
    const TButtonRow buttons = MakeButtonRow();
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons.layout);
    FinishSetup();
}

void TfrmAfaChange::SetGroupName(const QString& name)
{
    m_label4->setText(QLatin1Char('"') + name + QLatin1Char('"'));
}

int TfrmAfaChange::GetChoice() const
{
    return m_allKst->isChecked() ? 1 : 0;
}

// ------------------------------------------------------------ editing

bool EditAbuGroup(structure::TPlanModel& model, TAbuGroupe& group, std::int32_t contextKst, QWidget* parent)
{
    group.SetLifeChangeMode(0);
    group.SetContextKST(contextKst);
    bool ok = false;
    {
        TfrmAbuGroupe dialog(model, parent);
        dialog.SetGroup(group);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok || group.GetLifeChangeMode() == 0) {
        group.SetLifeChangeMode(0);
        return ok;
    }
    if (group.GetKST() == kKSTAll) {
        TfrmAfaChange question(parent);
        question.SetGroupName(group.GetName());
        if (question.exec() != QDialog::Accepted)
            group.SetLifeChangeMode(0);
        else
            group.SetLifeChangeMode(question.GetChoice() == 0 ? 1 : 2);
        return true;
    }
    const QString text =
        QStringLiteral("Die Vorgabe für die Nutzungsdauer wurde geändert.\rSoll die neue Nutzungsdauer bei den "
                       "Anlagegütern, die der Anlagengruppe\r\"")
        + group.GetName() + QStringLiteral("\"\rbisher zugeweisen wurden, geändert werden?");
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text, platform::MbYes | platform::MbNo);
    group.SetLifeChangeMode(answer == platform::MbYes ? 1 : 0);
    return true;
}

void RewriteGroupAssets(TAbus& abus, const TAbuGroupe& group)
{
    if (!abus.Model().Watcher().IsWriteAllowed())
        return;
    std::vector<std::int32_t> ids;
    {
        platform::db::Query query(abus.Db());
        query.SetSql(QStringLiteral("SELECT ID FROM ") + platform::db::QuoteIdentifier(abus.FindWorkFile(kAbuTable))
                     + QStringLiteral(" WHERE (GRPID = :GRPID)"));
        query.SetParam(QStringLiteral("GRPID"), group.GetID());
        for (query.Open(); !query.Eof(); query.Next())
            ids.push_back(query.FieldByName(QStringLiteral("ID")).AsInteger());
    }
    bool changed = false;
    for (std::int32_t id : ids) {
        std::unique_ptr<TAbuItem> item = abus.LoadItem(id);
        if (!item || item->IsDeleted())
            continue;
        item->SetUmlage(group.GetUmlage());
        item->SetNutzungsdauer(group.GetNutzungsdauer());
        abus.SaveItem(item.get());
        changed = true;
    }
    if (changed)
        abus.Model().Watcher().MarkChanged(shell::ChangeKind::DataAndRecalc);
}

} // namespace finance
