#include "structure/ui/paramdlg.h"

#include "model/ui/zdform.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/ui/unitsdlg.h"
#include "structure/units.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace structure {

namespace {

const QString kCategoryGeneral = QStringLiteral("allgemeine Menge");
const QString kCategorySpecific = QStringLiteral("spezifische Menge");

QCheckBox* Check(const QString& text, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The formula field may hold a lone NUL, which ends a formula: that is none.
bool FormulaEmpty(const model::TSourceRec& rule)
{
    return rule.formula.isEmpty() || rule.formula.at(0) == QChar(0);
}

bool AllZero(const model::TZD& zd)
{
    for (int i = 0; i < zd.Count(); ++i)
        if (zd.GetItem(i) != 0)
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------ TfrmKTParam

TfrmKTParam::TfrmKTParam(TParam& param, TUnitList& units, bool costCentres, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmKTParam")), m_param(param)
{
    setObjectName(QStringLiteral("frmKTParam"));
    setWindowTitle(costCentres ? QStringLiteral("Kostenstellenparameter definieren")
                               : QStringLiteral("Kostenträgerparameter definieren"));

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("NameEdit"));
    m_nameEdit->setMaxLength(TParam::kMaxNameLength);
    m_shortNameEdit = new QLineEdit(this);
    m_shortNameEdit->setObjectName(QStringLiteral("ShortNameEdit"));
    m_shortNameEdit->setMaxLength(TParam::kMaxShortNameLength);
    m_unitBox = new TUnitBox(units, this);
    m_unitBox->setObjectName(QStringLiteral("UnitNameBox"));
    m_artBox = new QComboBox(this);
    m_artBox->setObjectName(QStringLiteral("ArtBox"));
    m_artBox->addItems({kCategoryGeneral, kCategorySpecific});

    auto* fields = new QFormLayout;
    const auto addRow = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        fields->addRow(label, field);
    };
    addRow(QStringLiteral("&Bezeichnung :"), m_nameEdit);
    addRow(QStringLiteral("&Abkürzung :"), m_shortNameEdit);
    addRow(QStringLiteral("&Einheit :"), m_unitBox);
    addRow(QStringLiteral("&Kategorie :"), m_artBox);

    auto* options = new QGroupBox(QStringLiteral(" Optionen "), this);
    options->setObjectName(QStringLiteral("OptionsGroup"));
    m_showCheck = Check(QStringLiteral("&in Tabellen anzeigen"), "ShowCheck", options);
    m_roundCheck = Check(QStringLiteral("auf ganze Zahlen &runden"), "RoundCheck", options);
    m_moneyCheck = Check(QStringLiteral("&geldbezogener Parameter"), "MoneyCheck", options);
    m_calcCheck = Check(QStringLiteral("&Parameter immer berechnen"), "CalcCheck", options);
    m_moneyCheck->hide();
    m_calcCheck->hide();
    auto* optionsLayout = new QVBoxLayout(options);
    for (QCheckBox* box : {m_showCheck, m_roundCheck, m_moneyCheck, m_calcCheck})
        optionsLayout->addWidget(box);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(options);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(360);

    m_nameEdit->setText(param.GetName());
    m_shortNameEdit->setText(param.GetShortName());
    m_unitBox->SetUnit(param.GetUnitName());
    m_artBox->setCurrentIndex(param.GetCategory() == 1 ? 1 : 0);
    m_showCheck->setChecked(param.GetShowInTables());
    m_roundCheck->setChecked(param.GetRound());
    m_moneyCheck->setChecked(param.GetMoneyRelated());
    m_calcCheck->setChecked(param.GetAlwaysCalculate());

    // Connected after filling: a stored category stays as it is until the
    // unit text changes.
    connect(m_unitBox, &QComboBox::editTextChanged, this, &TfrmKTParam::UnitTextChanged);
    connect(m_okButton, &QPushButton::clicked, this, &TfrmKTParam::OkClick);
    m_okButton->setEnabled(m_param.Watcher().IsWriteAllowed());
    FinishSetup();
    m_nameEdit->setFocus();
}

TfrmKTParam::~TfrmKTParam() = default;

void TfrmKTParam::UnitTextChanged(const QString& text)
{
    m_artBox->setCurrentIndex(text.contains(QLatin1Char('/')) ? 1 : 0);
}

void TfrmKTParam::OkClick()
{
    if (!m_param.Watcher().IsWriteAllowed())
        return;
    if (m_nameEdit->text().trimmed().isEmpty()) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                                   QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."),
                                   platform::MbOk);
        m_nameEdit->setFocus();
        return;
    }
    const QString unit = m_unitBox->CommitUnit();
    m_param.SetName(m_nameEdit->text());
    m_param.SetShortName(m_shortNameEdit->text());
    m_param.SetUnitName(unit);
    m_param.SetCategory(m_artBox->currentIndex());
    m_param.SetAlwaysCalculate(m_calcCheck->isChecked());
    m_param.SetMoneyRelated(m_moneyCheck->isChecked());
    m_param.SetShowInTables(m_showCheck->isChecked());
    m_param.SetRound(m_roundCheck->isChecked());
    accept();
}

// ------------------------------------------------------------ the cell editor

bool EditTabCell(TTabObject& cell, bool typesMode, QWidget* parent)
{
    TParamList* table = cell.GetOwner();
    // A cell outside a table has no horizon to show its periods in.
    if (!table)
        return false;
    const TParam* param = table->GetParam(cell.GetRow());

    QString caption;
    if (typesMode && table)
        if (const TProperty* column = table->GetProperty(cell.GetColumn()))
            caption = column->columnName + QStringLiteral(" -- ");
    if (param)
        caption += param->GetCaption();

    // The operands: the global parameters, then the table's others (a cell
    // cannot name its own parameter).
    TReferenceList operands;
    if (table) {
        if (const auto* globals = dynamic_cast<const TGlobalParamList*>(table->GlobalParams()))
            operands = globals->GetReferenceList(-1);
        operands = table->GetReferenceList(cell.GetRow(), std::move(operands));
    }

    model::TZDForm form(table->Horizon(), parent);
    form.SetCaption(caption);
    form.SetParamList(operands);
    form.SetZD(&cell.GetZD());
    form.SetZDMode(cell.GetCellMode() == 1);
    form.SetSourceRec(cell.GetFormula());
    form.SetRuleEnabled(true);
    if (table)
        form.SetWriteAllowed(table->Watcher().IsWriteAllowed());
    if (form.exec() != QDialog::Accepted || !form.IsEditable())
        return false;

    bool changed = false;
    if (const model::TZD* edited = form.EditedZD(); edited && !cell.GetZD().Equals(edited)) {
        cell.SetZD(*edited);
        changed = true;
    }
    const model::TSourceRec rule = form.GetSourceRec();
    if (!model::SourceRecEquals(rule, cell.GetFormula())) {
        cell.SetFormula(rule);
        changed = true;
    }
    const std::uint8_t mode = form.IsZDMode() ? 1 : 0;
    if (mode != cell.GetCellMode()) {
        cell.SetCellMode(mode);
        changed = true;
    }
    const std::uint8_t empty = AllZero(cell.GetZD()) && FormulaEmpty(cell.GetFormula()) ? 1 : 0;
    if (empty != cell.GetCellEmpty()) {
        cell.SetCellEmpty(empty);
        changed = true;
    }
    if (changed && table)
        table->SetChanged(1);
    return true;
}

// ------------------------------------------------------------ wiring

void RegisterParamDialogs(platform::UiServices& ui, const TParamAccess& access)
{
    const auto paramEditor = [](bool costCentres) {
        return [costCentres](TParam& param) {
            // Without an open project the dialog still works on a list of
            // its own, which goes with it.
            TUnitList ownUnits;
            TUnitList& units = HasCurrentModel() ? UnitList() : ownUnits;
            TfrmKTParam dialog(param, units, costCentres, QApplication::activeWindow());
            return dialog.exec() == QDialog::Accepted;
        };
    };
    ui.RegisterEditor(QStringLiteral("TfrmKTParam"), paramEditor(false));
    ui.RegisterEditor(QStringLiteral("TfrmKSTParam"), paramEditor(true));
    ui.RegisterEditor(kTabObjectEditorKind, [&access](TTabObject& cell) {
        return EditTabCell(cell, access.TypesMode(), QApplication::activeWindow());
    });
}

} // namespace structure
