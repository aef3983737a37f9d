/*
 * Edits one parameter, or one cell of a parameter table, in a modal dialog and writes the result
 * back only after OK. Both paths work alike: the controls are filled from the object, its value is
 * read again on OK, the edited fields are laid over that value, and Apply takes it as a whole. A
 * parameter that belongs to no table yet goes another way, on which the checked value is handed to
 * the caller. RegisterParamDialogs ties these paths to editor names.
 */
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

} // namespace

// ------------------------------------------------------------ TfrmKTParam

TfrmKTParam::TfrmKTParam(TParam& param, TUnitList& units, bool costCentres, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmKTParam")), m_param(param),
      m_editable(param.Watcher().IsWriteAllowed())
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
    // The order of the two entries is the stored value: OkClick writes the index, 0 or 1, back as
    // the category. Swapping the entries would change the meaning of parameters already stored.
    m_artBox->addItems({kCategoryGeneral, kCategorySpecific});

    auto* fields = new QFormLayout;
    // The label is made by hand, so its buddy has to be set by hand too: QFormLayout does that
    // only for labels it creates from a text. Without it the letter marked with & would not reach
    // the field.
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
    m_okButton->setEnabled(m_editable);
    FinishSetup();
    m_nameEdit->setFocus();
}

TfrmKTParam::~TfrmKTParam() = default;

void TfrmKTParam::UnitTextChanged(const QString& text)
{
    // Runs on each change of the text, so a category picked by hand lasts only until the unit is
    // edited again. "Stück/Monat" gives index 1; "Stück" and an empty text give 0.
    m_artBox->setCurrentIndex(text.contains(QLatin1Char('/')) ? 1 : 0);
}

void TfrmKTParam::OkClick()
{
    // OkClick is public and can be called without the button, so the disabled button alone would
    // not keep a read-only parameter unchanged.
    if (!m_editable)
        return;
    // Starts from the parameter's present value, so that whatever the dialog has no control for is
    // handed back unchanged.
    TParam::TValue value = m_param.Values();
    value.name = m_nameEdit->text();
    value.shortName = m_shortNameEdit->text();
    value.unitName = m_unitBox->currentText();
    value.category = m_artBox->currentIndex();
    value.alwaysCalculate = m_calcCheck->isChecked();
    value.moneyRelated = m_moneyCheck->isChecked();
    value.showInTables = m_showCheck->isChecked();
    value.round = m_roundCheck->isChecked();
    // The unit joins the unit list only with a value that keeps the rules.
    auto result = m_param.Check(value);
    if (result.Ok()) {
        // The text CommitUnit returns replaces the typed one, and has to do so before the value
        // goes out by either branch below.
        value.unitName = m_unitBox->CommitUnit();
        if (m_takenValue)
            *m_takenValue = value;
        else
            result = m_param.Apply(value);
    }
    if (!result.message.isEmpty()) {
        // This branch returns before accept, so the dialog stays open with the entries as typed.
        // The casts give the branches of ?: one common type; a result that names none of the three
        // other fields leads to the name field.
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"), result.message,
                                   platform::MbOk);
        (result.field == TParamField::ShortName  ? static_cast<QWidget*>(m_shortNameEdit)
         : result.field == TParamField::UnitName ? static_cast<QWidget*>(m_unitBox)
         : result.field == TParamField::Category ? static_cast<QWidget*>(m_artBox)
                                                 : m_nameEdit)
            ->setFocus();
        return;
    }
    accept();
}

namespace {

// Without an open project the dialog works on a unit list of its own.
template <class Run>
bool WithUnits(Run run)
{
    // This list is gone once run returns, so run must not keep a reference to it. Both callers
    // build their dialog inside run, which destroys it before the list.
    TUnitList ownUnits;
    return run(HasCurrentModel() ? UnitList() : ownUnits);
}

} // namespace

// The dialog writes into a local copy, and only after the check has passed. The caller's value is
// assigned after OK alone; on cancel it keeps what it held.
bool EditNewParam(TParam& param, TParam::TValue& value, bool costCentres, QWidget* parent)
{
    return WithUnits([&](TUnitList& units) {
        TfrmKTParam dialog(param, units, costCentres, parent);
        TParam::TValue taken = param.Values();
        dialog.TakeValueInto(&taken);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = taken;
        return true;
    });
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
        // The argument is the row to leave out, and -1 matches none. When the table's global list
        // is null or of another type, the cast gives null and the operands begin empty.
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

    // Read after the dialog has closed and then overlaid: when the form has no edited TZD, the
    // cell's old one stays in the value.
    TTabObject::TValue value = cell.Values();
    if (const model::TZD* edited = form.EditedZD())
        value.zd = *edited;
    value.formula = form.GetSourceRec();
    value.mode = form.IsZDMode() ? 1 : 0;
    const auto result = cell.Apply(value);
    if (!result.message.isEmpty())
        platform::ShowError(result.message);
    return result.Ok();
}

// ------------------------------------------------------------ wiring

void RegisterParamDialogs(platform::UiServices& ui, const TParamAccess& access)
{
    // The inner lambda copies costCentres because it is called after paramEditor has returned. The
    // parent is looked up at each call, so the dialog opens over the window that is active then.
    const auto paramEditor = [](bool costCentres) {
        return [costCentres](TParam& param) {
            return WithUnits([&](TUnitList& units) {
                TfrmKTParam dialog(param, units, costCentres, QApplication::activeWindow());
                return dialog.exec() == QDialog::Accepted;
            });
        };
    };
    ui.RegisterEditor(QStringLiteral("TfrmKTParam"), paramEditor(false));
    ui.RegisterEditor(QStringLiteral("TfrmKSTParam"), paramEditor(true));
    // access is held by reference and asked at each call, so a change of mode counts from the next
    // cell opened. It has to live as long as the editor stays registered.
    ui.RegisterEditor(kTabObjectEditorKind, [&access](TTabObject& cell) {
        return EditTabCell(cell, access.TypesMode(), QApplication::activeWindow());
    });
}

} // namespace structure
