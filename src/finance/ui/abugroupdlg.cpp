/*
 * Edits one asset group in a three-page dialog and asks what happens to existing assets when the
 * default life changes. EditAbuGroup hands a record to SetGroup, runs the dialog and takes the
 * result back if it was accepted. Meanwhile the edits sit in the widgets, m_life and m_variants;
 * btnOKClick gathers them into a copy, checks it with TAbuGroupe::Rules and then replaces the
 * record in m_edit. The life is held in whole months whatever unit is shown, so its text must be
 * read in the old unit before the unit changes.
 */
#include "finance/ui/abugroupdlg.h"

#include "calc/ui/variform.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/ui/umlagecontrol.h"
#include "model/tree.h"
#include "model/ui/fieldhint.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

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
#include <optional>

namespace finance {

namespace {

// Entry 0 of the cost centre box; btnOKClick recognises it by that index, not by its text.
const QString kAll = QStringLiteral(" - alle - ");

// The clipboard is answered from a constant before the cost centre tree is searched. An id the
// tree does not know gives an empty name.
QString KstName(structure::TPlanModel& model, std::int32_t kst)
{
    if (kst == kKSTZwischenablage)
        return kZwischenablageName;
    const model::TNode* node = model.Strukt(structure::StructureKind::KST).FindNodeById(kst);
    return node ? node->GetCaption() : QString();
}

// The months a typed life gives in the unit shown (0 months, 1 years,
// 2 "% Afa/Jahr"), or the words why it gives none.
struct TLifeReading {
    // Set exactly when refusal is empty; callers test this one.
    std::optional<std::int32_t> months;
    QString refusal;
};

// Refuses in a fixed order: empty, not a number, zero or negative, then fractions of a month. The
// sign test must come before the conversion, because a rate is used as a divisor.
TLifeReading ReadLifeText(const QString& text, int unit)
{
    const QString noLife = QStringLiteral("Bitte geben Sie eine Nutzungsdauer größer als 0 ein.");
    // An empty field lacks a life as 0 does; it is no mistyped number.
    if (text.trimmed().isEmpty())
        return {std::nullopt, noLife};
    const std::optional<platform::Extended> value = platform::ParseNumber(text);
    if (!value)
        return {std::nullopt, model::InvalidNumberText(text)};
    const double typed = double(*value);
    if (typed <= 0)
        return {std::nullopt, noLife};
    // Months are stored whole: "1,5" Monate rounded would be a life nobody
    // typed. Years and rates give fractions of months by their nature and
    // round to the nearest month.
    if (unit == 0 && typed != std::floor(typed))
        return {std::nullopt, QStringLiteral("Bitte geben Sie die Nutzungsdauer in ganzen Monaten ein.")};
    // A rate of p percent a year uses up the value in 100 / p years, which is 1200 / p months. So
    // 1,5 years give 18 months, 30 % gives 40, and 7 % gives 171.43, stored as 171.
    const double months = unit == 0 ? typed : unit == 1 ? typed * 12 : 1200 / typed;
    // Tested before lround, whose result is unspecified for values that do not fit a long; a tiny
    // rate can even divide to infinity. The added 0.5 makes the limit apply to the rounded life:
    // kMaxAssetLife + 0.4 still rounds down to the maximum and passes.
    if (!std::isfinite(months) || months >= kMaxAssetLife + 0.5)
        return {std::nullopt, noLife};
    const long rounded = std::lround(months);
    // A very high rate can round to nothing: 5000 % gives 0.24 months, hence 0.
    if (rounded <= 0)
        return {std::nullopt, noLife};
    return {std::int32_t(rounded), {}};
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
    // Index 0 stands for kAfaKeine and index 1 for kAfaLinear; SetGroup and btnOKClick both rely
    // on this order.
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
    // The index is the unit number that ReadLifeText and UnitChanged work with, so the order must
    // not change.
    m_cbNDEinheit->addItems({QStringLiteral("Monate"), QStringLiteral("Jahre"), QStringLiteral("% Afa/Jahr")});
    lifeRow->addWidget(m_redtUseTime);
    lifeRow->addWidget(m_cbNDEinheit);
    defaultsForm->addRow(label(QStringLiteral("lblUseTime"), QStringLiteral("Nutzungsdauer :"), m_redtUseTime),
                         lifeRow);
    m_pages->addTab(defaults, QStringLiteral("Vorgaben"));

    // --- "Umlage der kalkulatorischen Kosten": the allocation control with
    // the group's own kind, which needs no target.
    m_umlage = new TUmlageControl(m_model, TUmlageControl::Arrangement::Page, {QStringLiteral("über Kostenstelle")},
                                  m_pages);
    m_umlage->setObjectName(QStringLiteral("TabSheet2"));
    m_umlage->SetExtraKindsWithoutTarget();
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der kalkulatorischen Kosten"));

    const TButtonRow buttons = MakeButtonRow();
    m_btnOK = buttons.ok;
    layout->addLayout(buttons.layout);

    // Also fires for the setText in SetGroup. Testing IsEditable here keeps that call from
    // enabling OK again in a read-only dialog.
    connect(m_edtGrpName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_btnOK->setEnabled(IsEditable() && !text.isEmpty()); });
    connect(btnVari, &QPushButton::clicked, this, &TfrmAbuGroupe::PickVariants);
    // activated reports choices by the user, not setCurrentIndex. SetGroup and the step back in
    // UnitChanged can therefore set the box without triggering a conversion.
    connect(m_cbNDEinheit, &QComboBox::activated, this, &TfrmAbuGroupe::UnitChanged);
    // Reports a bad entry as soon as the field is left or Enter is pressed; the result is not
    // needed because OK reads the field again.
    connect(m_redtUseTime, &QLineEdit::editingFinished, this, [this] { ReadLife(); });
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmAbuGroupe::btnOKClick);
    FinishSetup();
    SetEditable(m_model.Watcher().IsWriteAllowed());
    m_umlage->SetChangesAllowed(IsEditable());
    if (!IsEditable())
        m_btnOK->setEnabled(false);
}

TfrmAbuGroupe::~TfrmAbuGroupe() = default;

// Loads a copy of the record, so the caller's object stays untouched while the user edits. The
// answer about existing assets is reset to 0, since it belongs to one pass through the dialog.
void TfrmAbuGroupe::SetGroup(const TAbuGroupEdit& edit)
{
    m_edit = edit;
    m_edit.lifeChangeMode = 0;
    const TAssetGroupValue& group = edit.value;
    m_edtGrpNr->setText(QString::number(edit.id));
    m_edtGrpName->setText(group.name);
    // Any kind other than kAfaKeine appears as "linear" and is written back as kAfaLinear.
    m_cboAfa->setCurrentIndex(group.afaArt == kAfaKeine ? 0 : 1);
    m_edtPrice->setText(platform::FormatNumber(group.preissteigerung * 100, 2));
    m_life = group.nutzungsdauer;
    // Life, shown unit and text are set together in months. If m_shownUnit kept an earlier unit,
    // the next ReadLife would convert the number wrongly.
    m_shownUnit = 0;
    m_cbNDEinheit->setCurrentIndex(0);
    m_redtUseTime->setText(QString::number(m_life));

    // The box holds two entries: all cost centres, and one particular centre. For a group valid
    // everywhere the second is the centre the dialog was opened from, otherwise the group's own.
    m_cboKST->clear();
    m_cboKST->addItem(kAll);
    if (group.kst == kKSTAll) {
        m_cboKST->addItem(KstName(m_model, edit.contextKst));
        m_cboKST->setCurrentIndex(0);
    } else {
        m_cboKST->addItem(KstName(m_model, group.kst));
        m_cboKST->setCurrentIndex(1);
    }
    // The cost centre can be chosen while the group is new; for an existing group the box just
    // displays it.
    m_lblKST->setEnabled(edit.isNew);
    m_cboKST->setEnabled(edit.isNew);

    m_umlage->SetRecord(group.umlage);

    m_variants = group.variants;
    m_lblVaris->setText(m_model.Vari().GetSetNames(m_variants));
}

// The text still stands in the previous unit, so it is read with m_shownUnit before that is
// replaced. If it cannot be read, the box goes back to the old unit and the text stays for
// correction.
void TfrmAbuGroupe::UnitChanged(int unit)
{
    if (!ReadLife()) {
        m_cbNDEinheit->setCurrentIndex(m_shownUnit);
        return;
    }
    m_shownUnit = unit;
    // Held as a double so that the divisions keep their fractions: 18 months become 1.5 years, not
    // 1. For 40 months the rate is 100 / (40 / 12) = 30 %. A successful ReadLife guarantees at
    // least one month, so neither division meets zero.
    const double months = m_life;
    if (unit == 0)
        m_redtUseTime->setText(QString::number(m_life));
    else if (unit == 1)
        m_redtUseTime->setText(platform::FormatNumber(months / 12, -1, false));
    else
        m_redtUseTime->setText(platform::FormatNumber(100 / (months / 12), -1, false));
}

// Brings m_life up to date with the field. On refusal it shows the reason, moves the user to the
// field and leaves m_life at its last valid value; callers must stop on false.
bool TfrmAbuGroupe::ReadLife()
{
    const TLifeReading reading = ReadLifeText(m_redtUseTime->text(), m_shownUnit);
    if (!reading.months) {
        ShowBroken(TAssetGroupField::Nutzungsdauer, reading.refusal);
        return false;
    }
    m_life = *reading.months;
    return true;
}

// Cancelling keeps the previous set. An accepted set stays in m_variants and enters the record
// when this dialog is confirmed.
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

// Returns 0 to leave existing assets alone, 1 to change those in the one cost centre and 2 for
// those in all of them. A group bound to one centre needs just yes or no; a group valid everywhere
// needs the extra choice in TfrmAfaChange. Cancelling that question counts as 0 and does not stop
// the group from being saved.
std::uint8_t TfrmAbuGroupe::AskLifeChange(const QString& name, std::int32_t kst)
{
    if (kst == kKSTAll) {
        TfrmAfaChange question(this);
        question.SetGroupName(name);
        if (question.exec() != QDialog::Accepted)
            return 0;
        return question.GetChoice() == 0 ? 1 : 2;
    }
    const QString text =
        QStringLiteral("Die Vorgabe für die Nutzungsdauer wurde geändert.\rSoll die neue Nutzungsdauer bei den "
                       "Anlagegütern, die der Anlagengruppe\r\"")
        + name + QStringLiteral("\"\rbisher zugeweisen wurden, geändert werden?");
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text, platform::MbYes | platform::MbNo);
    return answer == platform::MbYes ? 1 : 0;
}

// Shows the message, then opens the page with the offending field and focuses it. The page comes
// before the focus because a widget on a hidden page cannot receive it. The fixed page numbers
// follow the order of the addTab calls.
void TfrmAbuGroupe::ShowBroken(TAssetGroupField field, const QString& message)
{
    switch (field) {
    case TAssetGroupField::Name:
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("ACHTUNG"), message,
                                   platform::MbCancel);
        m_pages->setCurrentIndex(0);
        m_edtGrpName->setFocus();
        return;
    case TAssetGroupField::Nutzungsdauer:
        platform::ShowError(message);
        m_pages->setCurrentIndex(1);
        m_redtUseTime->setFocus();
        return;
    case TAssetGroupField::Umlage:
        platform::ShowError(message);
        m_pages->setCurrentWidget(m_umlage);
        m_umlage->ShareField()->setFocus();
        return;
    }
}

void TfrmAbuGroupe::btnOKClick()
{
    // Asked again here because the constructor tested it once and the permission may have changed
    // while the dialog was open.
    if (!m_model.Watcher().IsWriteAllowed())
        return;
    // The text may hold an entry refused earlier, in which case m_life is still the old life;
    // reading again stops the old value from being saved unnoticed.
    if (!ReadLife())
        return;
    // Starting from the loaded value carries over what is not collected below, such as
    // preissteigerung. Working on a local copy leaves m_edit unchanged if a rule is broken.
    TAssetGroupValue value = m_edit.value;
    value.name = m_edtGrpName->text().trimmed();
    value.afaArt = std::uint8_t(m_cboAfa->currentIndex() == 0 ? kAfaKeine : kAfaLinear);
    value.nutzungsdauer = m_life;
    // Index 0 means all centres. At index 1 a group that was valid everywhere takes contextKst,
    // while one already bound keeps its own: with contextKst 12, kKSTAll becomes 12 but 7 stays 7.
    if (m_cboKST->currentIndex() == 0)
        value.kst = kKSTAll;
    else if (value.kst == kKSTAll)
        value.kst = m_edit.contextKst;
    value.variants = m_variants;
    value.umlage = m_umlage->Record();
    if (const auto broken = TAbuGroupe::Rules(value); !broken.Ok()) {
        ShowBroken(broken.field, broken.message);
        return;
    }
    // Whose assets follow a new life is the user's answer now; they follow
    // with the register's OK.
    const bool lifeChanged = value.nutzungsdauer != m_edit.value.nutzungsdauer && !m_edit.isNew;
    m_edit.lifeChangeMode = lifeChanged ? AskLifeChange(value.name, value.kst) : 0;
    m_edit.value = value;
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
    // The narrower choice is preset, so confirming without a change leaves other cost centres
    // alone.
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

// Gives 0 for the selected cost centre and 1 for all; AskLifeChange maps these to 1 and 2 because
// its own 0 means no change.
int TfrmAfaChange::GetChoice() const
{
    return m_allKst->isChecked() ? 1 : 0;
}

// ------------------------------------------------------------ editing

bool EditAbuGroup(structure::TPlanModel& model, TAbuGroupEdit& edit, QWidget* parent)
{
    TfrmAbuGroupe dialog(model, parent);
    dialog.SetGroup(edit);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    edit = dialog.Edited();
    return true;
}

} // namespace finance
