/*
 * Edits the calculation rule of one table row and applies it when OK is pressed. SetKumuFeld
 * collects the table's rows as operands, and the formula panel translates between their names and
 * row numbers through two callbacks. OkClick gathers the fields into a source record, has the
 * formula checked, evaluates it over the table's columns and then writes the values to the edited
 * row or to a newly added one. A failure in checking or evaluating keeps the dialog open with the
 * table unchanged. Rows and columns of the table count from 1, the value lists from 0.
 */
#include "calc/ui/rowruledlg.h"

#include "calc/kumufeld.h"
#include "model/interpreter.h"
#include "model/sourcerec.h"
#include "model/ui/formulapanel.h"
#include "model/ui/realedit.h"
#include "platform/errors.h"
#include "platform/ui/named.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace calc {

namespace {

const QString kCaption = QStringLiteral("Bearbeitung von Zeile ");
// Longer names are cut before they are stored, so the box, the formula and both lookups work with
// the same shortened text.
constexpr int kMaxOperandName = 255;

QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The buddy receives the focus when the letter marked with & in the label is pressed with Alt.
    label->setBuddy(buddy);
    return label;
}

using platform::ui::Named;

} // namespace

TfrmTabCalc::TfrmTabCalc(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmTabCalc"))
{
    setObjectName(QStringLiteral("frmTabCalc"));
    setWindowTitle(kCaption);

    m_pages = Named(new QTabWidget(this), "PageControl");
    m_ruleSheet = Named(new QWidget, "RVSheet");
    m_optionSheet = Named(new QWidget, "OptionSheet");
    // The pages must be built before the callbacks and start values below, because the parser and
    // the edits are created there.
    BuildRulePage(m_ruleSheet);
    BuildOptionPage(m_optionSheet);
    m_pages->addTab(m_ruleSheet, QStringLiteral("Rechenvorschrift"));
    m_pages->addTab(m_optionSheet, QStringLiteral("Optionen"));

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TfrmTabCalc::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(563, 348);

    // A row number serves as the operand's id, so the formula refers to positions in the table as
    // it stands while the dialog is open.
    m_parser->OnNameToId = [this](const QString& name) { return NameToId(name); };
    m_parser->OnIdToName = [this](std::int32_t row) { return IdToName(row); };
    m_calcMinEdit->SetValue(0);
    m_calcMaxEdit->SetValue(0);
    m_calcStartDiffEdit->SetValue(0);
    m_calcUseRadio->setChecked(true);
    ModeClick();
    // The check box starts unchecked and has sent no toggled signal yet; this call brings the edit
    // beside it into the matching disabled state.
    NewRowClick();
    FinishSetup();
    m_okButton->setEnabled(IsEditable());
}

TfrmTabCalc::~TfrmTabCalc() = default;

void TfrmTabCalc::BuildRulePage(QWidget* page)
{
    m_parser = Named(new model::TParser(page), "TabParser");

    auto* paramGroup = Named(new QGroupBox(QStringLiteral(" Parameter "), page), "ParamGroup");
    m_paramBox = Named(new QComboBox(paramGroup), "ParamBox");
    m_paramBox->setEnabled(false);
    m_paramBox->setMinimumWidth(160);
    // Keeps long row names from widening the box and with it the whole page.
    m_paramBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_paramButton = Named(new QPushButton(QStringLiteral("<<     übernehmen"), paramGroup), "ParamButton");
    m_paramButton->setEnabled(false);
    // Otherwise Enter could press this button instead of OK while it has the focus.
    m_paramButton->setAutoDefault(false);
    connect(m_paramButton, &QPushButton::clicked, this, &TfrmTabCalc::ParamButtonClick);
    auto* paramLayout = new QVBoxLayout(paramGroup);
    paramLayout->addWidget(m_paramBox);
    paramLayout->addWidget(m_paramButton);

    auto* rangeGroup = Named(new QGroupBox(QStringLiteral(" "), page), "RangeGroup");
    m_calcRangeCheck = Named(new QCheckBox(QStringLiteral("Kappungsgrenze"), rangeGroup), "CalcRangeCheck");
    m_calcMinEdit = Named(new model::TRealEdit(rangeGroup), "CalcMinEdit");
    m_calcMaxEdit = Named(new model::TRealEdit(rangeGroup), "CalcMaxEdit");
    auto* rangeLayout = new QGridLayout(rangeGroup);
    rangeLayout->addWidget(m_calcRangeCheck, 0, 0, 1, 2);
    rangeLayout->addWidget(Label(QStringLiteral("M&inimum ="), m_calcMinEdit, rangeGroup), 1, 0);
    rangeLayout->addWidget(m_calcMinEdit, 1, 1);
    rangeLayout->addWidget(Label(QStringLiteral("M&aximum ="), m_calcMaxEdit, rangeGroup), 2, 0);
    rangeLayout->addWidget(m_calcMaxEdit, 2, 1);

    auto* modeGroup = Named(new QGroupBox(QStringLiteral(" errechnete Werte "), page), "ModeGroup");
    m_calcUseRadio = Named(new QRadioButton(QStringLiteral("&verwenden"), modeGroup), "CalcUseRadio");
    m_calcKumuRadio = Named(new QRadioButton(QStringLiteral("&kumulieren"), modeGroup), "CalcKumuRadio");
    m_calcDiffRadio = Named(new QRadioButton(QStringLiteral("&Differenz zum Vorwert bilden"), modeGroup),
                            "CalcDiffRadio");
    m_calcStartDiffEdit = Named(new model::TRealEdit(modeGroup), "CalcStartDiffEdit");
    // Changing the choice fires toggled twice, for the button going off and the one going on;
    // ModeClick merely reads the current state, so the repetition does no harm.
    for (QRadioButton* r : {m_calcUseRadio, m_calcKumuRadio, m_calcDiffRadio})
        connect(r, &QRadioButton::toggled, this, [this] { ModeClick(); });
    auto* modeLayout = new QGridLayout(modeGroup);
    modeLayout->addWidget(m_calcUseRadio, 0, 0, 1, 2);
    modeLayout->addWidget(m_calcKumuRadio, 1, 0, 1, 2);
    modeLayout->addWidget(m_calcDiffRadio, 2, 0, 1, 2);
    modeLayout->addWidget(Label(QStringLiteral("Start&bezug :"), m_calcStartDiffEdit, modeGroup), 3, 0);
    modeLayout->addWidget(m_calcStartDiffEdit, 3, 1);

    for (model::TRealEdit* e : {m_calcMinEdit, m_calcMaxEdit, m_calcStartDiffEdit}) {
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(90);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(paramGroup);
    right->addWidget(rangeGroup);
    right->addWidget(modeGroup);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_parser, 1);
    layout->addLayout(right);
}

void TfrmTabCalc::BuildOptionPage(QWidget* page)
{
    m_newRowCheck = Named(new QCheckBox(QStringLiteral("neue Zeile am Ende der Tabelle erzeugen"), page), "chkNewRow");
    m_newRowEdit = Named(new QLineEdit(page), "edtNewRow");
    m_resultRowCheck = Named(new QCheckBox(QStringLiteral("Zeile hervorheben"), page), "chkResultRow");
    connect(m_newRowCheck, &QCheckBox::toggled, this, [this] { NewRowClick(); });
    auto* newRow = new QHBoxLayout;
    newRow->addSpacing(24);
    newRow->addWidget(m_newRowEdit, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_newRowCheck);
    layout->addLayout(newRow);
    layout->addSpacing(12);
    layout->addWidget(m_resultRowCheck);
    layout->addStretch(1);
}

// ---------------------------------------------------------------- protocol

void TfrmTabCalc::SetRow(int row)
{
    // May come before or after SetKumuFeld: both refresh the caption, which waits until table and
    // row are known.
    m_row = row;
    UpdateParamControls();
    UpdateCaption();
}

void TfrmTabCalc::SetKumuFeld(TKumuFeld* table)
{
    m_table = table;
    // The operands and the box entries are refilled together and must keep the same order, since
    // ParamButtonClick uses the box index to find the operand. A null table leaves both empty.
    m_operands.clear();
    {
        // Refilling would otherwise announce index changes for a half-filled list.
        const QSignalBlocker block(m_paramBox);
        m_paramBox->clear();
        if (m_table) {
            for (int row = 1; row <= m_table->GetRowCount(); ++row) {
                const TRowObject* object = m_table->GetRowObject(row);
                if (!object)
                    break; // rows below a collapsed parent have no number
                QString name = object->GetName();
                // Square brackets are dropped, so "[A] Kosten" is offered as "A Kosten"; NameToId
                // compares with this stripped form.
                name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                m_operands.push_back({name.left(kMaxOperandName), row});
                m_paramBox->addItem(m_operands.back().name);
            }
        }
        if (!m_operands.empty())
            m_paramBox->setCurrentIndex(0);
    }
    UpdateParamControls();
    UpdateCaption();
}

void TfrmTabCalc::UpdateParamControls()
{
    const bool any = !m_operands.empty();
    m_paramBox->setEnabled(any);
    m_paramButton->setEnabled(any);
}

void TfrmTabCalc::UpdateCaption()
{
    if (!m_table || m_row < 1)
        return;
    if (const TRowObject* object = m_table->GetRowObject(m_row)) {
        SetCaption(kCaption + object->GetName());
        // Starts from the row's present state, so pressing OK without touching the box leaves the
        // highlighting as it was.
        m_resultRowCheck->setChecked(m_table->IsTotalRow(m_row));
    }
}

std::int32_t TfrmTabCalc::NameToId(const QString& name) const
{
    // The comparison is exact, including case. Where names repeat, the upper row wins: with
    // "Summe" in rows 3 and 7 the result is 3.
    for (const TOperand& operand : m_operands)
        if (operand.name == name)
            return operand.row;
    // No row has this number, as rows start at 1.
    return -1;
}

QString TfrmTabCalc::IdToName(std::int32_t row) const
{
    for (const TOperand& operand : m_operands)
        if (operand.row == row)
            return operand.name;
    return QString();
}

// ---------------------------------------------------------------- handlers

void TfrmTabCalc::ParamButtonClick()
{
    const int index = m_paramBox->currentIndex();
    // An empty box reports index -1.
    if (index < 0 || index >= static_cast<int>(m_operands.size()))
        return;
    m_parser->InsertReference(m_operands[static_cast<std::size_t>(index)].name);
}

void TfrmTabCalc::ModeClick()
{
    // The start value belongs to the difference mode; in the other modes the field is locked but
    // keeps its number, which BuildSource still reads.
    m_calcStartDiffEdit->setEnabled(m_calcDiffRadio->isChecked());
}

void TfrmTabCalc::NewRowClick()
{
    m_newRowEdit->setEnabled(m_newRowCheck->isChecked());
}

bool TfrmTabCalc::CommitFocusedField()
{
    // Enter presses OK without leaving the field; what it holds counts.
    if (auto* edit = qobject_cast<model::TIntEdit*>(focusWidget()))
        return edit->LeaveField();
    // With the focus elsewhere there is nothing to commit and OK may go on; a false from
    // LeaveField stops OkClick before anything is read.
    return true;
}

model::TSourceRec TfrmTabCalc::BuildSource()
{
    model::TSourceRec source;
    source.minimum = m_calcMinEdit->GetValue();
    source.maximum = m_calcMaxEdit->GetValue();
    source.clamp = m_calcRangeCheck->isChecked();
    // Use is the fallback when neither of the other two buttons is checked. The limits are stored
    // even with clamping off, where the clamp flag tells them apart.
    source.mode = m_calcKumuRadio->isChecked()   ? model::kModeCumulate
                  : m_calcDiffRadio->isChecked() ? model::kModeDifference
                                                 : model::kModeUse;
    source.startValue = m_calcStartDiffEdit->GetValue();
    source.formula = m_parser->GetFormula();
    return source;
}

void TfrmTabCalc::ShowRuleError(const QString& message)
{
    // OK can be pressed from the options page, where the parser's status text would stay hidden.
    m_pages->setCurrentWidget(m_ruleSheet);
    m_parser->SetStatusText(message);
    QApplication::beep();
}

void TfrmTabCalc::OkClick()
{
    if (!IsEditable() || !m_table)
        return;
    if (!CommitFocusedField())
        return;
    model::TSourceRec source = BuildSource();
    // A formula holding just one null character counts as empty. Without a formula nothing is
    // computed, and OK applies only the options.
    const bool hasFormula =
        !source.formula.isEmpty() && !(source.formula.size() == 1 && source.formula.at(0) == QChar(0));

    std::unique_ptr<model::TRealList> values;
    if (hasFormula) {
        QString result;
        bool ok = false;
        try {
            // The result has two roles: the error text when the check fails, the checked formula
            // when it succeeds. An exception's message is put in the same place, so both failures
            // take one path.
            ok = m_parser->CheckFormula(result);
        } catch (const platform::Exception& e) {
            result = e.Message();
        }
        if (!ok) {
            ShowRuleError(result);
            return;
        }
        // The interpreter gets the checked form, not the text BuildSource took from the panel.
        source.formula = result;
        const int columns = m_table->GetColumnCount();
        try {
            model::TInterpreter interpreter;
            // Called with the row number that NameToId gave for an operand. It delivers that row's
            // values across the columns, with column 1 as item 0, or null when the row has no
            // object.
            interpreter.OnGetSeries = [this, columns](std::int32_t row) -> std::unique_ptr<model::TRealList> {
                if (!m_table->GetRowObject(row))
                    return nullptr;
                auto series = std::make_unique<model::TRealList>(columns);
                for (int column = 1; column <= columns; ++column)
                    series->SetItem(column - 1, m_table->GetValue(row, column));
                return series;
            };
            interpreter.SetSource(source);
            values = interpreter.Evaluate(columns);
        } catch (const platform::Exception& e) {
            // Evaluation can still fail after a successful check; as nothing has been written yet,
            // the user can correct the rule and press OK again.
            ShowRuleError(e.Message());
            return;
        }
    }

    // Only now, with the values computed, the new row comes to exist.
    int target = m_row;
    if (m_newRowCheck->isChecked()) {
        // AddRow returns a node, not a row number, so the number is searched for by comparing
        // nodes. The search runs from the bottom, where a row added at the end is found at once:
        // as row 13 of 13 it matches on the first step. If no row shows the node, target stays 0.
        model::TNode* node = m_table->AddRow(0, m_newRowEdit->text());
        target = 0;
        for (int row = m_table->GetRowCount(); row >= 1 && node; --row) {
            if (m_table->GetRowNode(row) == node) {
                target = row;
                break;
            }
        }
    }
    // Without a row that has a number there is nowhere to write, so the dialog closes as accepted,
    // leaving values and highlighting aside.
    if (target < 1 || !m_table->GetRowObject(target)) {
        accept();
        return;
    }
    // Null means there was no formula, and the row's cells keep their contents.
    if (values) {
        for (int i = 0; i < values->Count(); ++i)
            m_table->SetValue(target, i + 1, values->GetItem(i));
    }
    // Applies with or without a formula, to the new row if one was added and otherwise to the
    // edited one.
    m_table->SetTotalRow(target, m_resultRowCheck->isChecked());
    accept();
}

} // namespace calc
