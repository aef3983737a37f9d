#pragma once
// The dialog "Bearbeitung von Zeile " (TfrmTabCalc) of a free table window: a
// formula over the rows of the same table, evaluated column by column, whose
// result goes into the edited row or into a new row at the end of the table;
// the target row may also be marked as a total row.
//
// The rows are the formula's operands and the columns its periods: a
// reference "#" n "#" names row n, and reads that row's value in each column
// (TKumuFeld::GetValue, with the row's factor). A row is named by its caption
// without the characters "[" and "]", so that a caption ending in a currency
// unit ("Umsatz [T€]") does not read as a reference; two rows with the same
// name are told apart by nothing, and the first one counts.
//
// The caller's protocol:
//   TfrmTabCalc dialog(parent);
//   dialog.SetRow(row);                 the edited row, from 1
//   dialog.SetKumuFeld(&table);         not owned
//   if (dialog.exec() == QDialog::Accepted) ...   re-attach the table
//
// OK changes the table only when everything succeeded: a formula that does
// not compile or whose evaluation fails keeps the dialog open on
// "Rechenvorschrift" with the message in the formula panel's status line, and
// a new row is added only after its values were computed. On a protected
// project the dialog shows read-only and OK is disabled.

#include "platform/ui/userwin.h"

#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace model {
class TParser;
class TRealEdit;
struct TSourceRec;
} // namespace model

namespace calc {

class TKumuFeld;

class TfrmTabCalc : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // One operand: a row of the table by its bracket-free caption.
    struct TOperand {
        QString name; // at most 255 characters
        int row = 0;
    };

    explicit TfrmTabCalc(QWidget* parent = nullptr);
    ~TfrmTabCalc() override;

    void SetRow(int row);
    void SetKumuFeld(TKumuFeld* table);

    int Row() const { return m_row; }
    const std::vector<TOperand>& Operands() const { return m_operands; }

    // The operand lookups of the formula panel: the row of the first operand
    // named exactly so (-1 none), and the name of a row (empty none).
    std::int32_t NameToId(const QString& name) const;
    QString IdToName(std::int32_t row) const;

    // Inserts the chosen row of "ParamBox" into the formula.
    void ParamButtonClick();

private:
    void BuildRulePage(QWidget* page);
    void BuildOptionPage(QWidget* page);
    void UpdateCaption();
    void UpdateParamControls();
    void ModeClick();
    void NewRowClick();
    bool CommitFocusedField();
    void OkClick();
    // Shows a failure of the rule on its page, with a beep.
    void ShowRuleError(const QString& message);
    model::TSourceRec BuildSource();

    int m_row = 0;
    TKumuFeld* m_table = nullptr;
    std::vector<TOperand> m_operands;

    QTabWidget* m_pages = nullptr;
    QWidget* m_ruleSheet = nullptr;
    QWidget* m_optionSheet = nullptr;
    model::TParser* m_parser = nullptr;
    QComboBox* m_paramBox = nullptr;
    QPushButton* m_paramButton = nullptr;
    QCheckBox* m_calcRangeCheck = nullptr;
    model::TRealEdit* m_calcMinEdit = nullptr;
    model::TRealEdit* m_calcMaxEdit = nullptr;
    QRadioButton* m_calcUseRadio = nullptr;
    QRadioButton* m_calcKumuRadio = nullptr;
    QRadioButton* m_calcDiffRadio = nullptr;
    model::TRealEdit* m_calcStartDiffEdit = nullptr;
    QCheckBox* m_newRowCheck = nullptr;
    QLineEdit* m_newRowEdit = nullptr;
    QCheckBox* m_resultRowCheck = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace calc
