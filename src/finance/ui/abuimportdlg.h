#pragma once
// The wizard "Anlagen Import" (TAnlagenImportDlg): the separator of the
// file (step 0), the assignment of the file's columns to the asset fields
// (step 1), and the import (step 2) with the list of the rows that failed,
// which can be corrected in the grid and imported again: the cell at fault
// in each row is red and says why, and so does the line under the grid for
// the row of the current cell. The file is read before the wizard is made
// (ReadImportFile); the import itself is RunAssetImport
// (finance/abuimport.h).
//
// On a protected project the wizard shows the file and the assignment, and
// "Start" stays disabled.
//
// Only the user-interface thread uses it.

#include "finance/abuimport.h"
#include "platform/ui/userwin.h"

#include <QStringList>

#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace finance {

class TAbus;

class TAnlagenImportDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // text: the file's text as ReadImportFile gives it.
    TAnlagenImportDlg(TAbus& abus, const QString& fileName, QString text, QWidget* parent = nullptr);
    ~TAnlagenImportDlg() override;

    int Step() const { return m_step; }
    const TImportMapping& Mapping() const { return m_mapping; }
    // Assigns the field to the grid column (from 1) as the field list does,
    // with the question when a cell of the column does not read.
    void AssignField(int gridColumn, int field);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowStep(int step);
    void Split();
    void FillGrid(const TImportGrid& grid);
    TImportGrid GridFromTable() const;
    void ColumnSelected(int column);
    void FieldChosen(int field);
    void CurrencyChosen(int index);
    void Next();
    void Prev();
    void RunImport();
    void ShowErrorList(const TImportGrid& grid, const TImportResult& result);
    // Reads the error list's row again as the import would and marks what
    // is at fault now; editedColumn (from 1) is the cell just corrected.
    void CheckErrorRow(int row, int editedColumn = 0);
    void MarkErrorRow(int row, const std::optional<TImportFault>& fault);
    void ShowFault(int row);

    TAbus& m_abus;
    QString m_text;
    TImportGrid m_grid;
    TImportMapping m_mapping;
    int m_step = 0;
    int m_column = 1;
    bool m_errorList = false;
    QStringList m_faults; // per row of the error list, why it fails now (empty: it reads)
    // Per row of the error list, the fault that writing it found (empty
    // message: none); reading the row again cannot tell whether it is gone.
    std::vector<TImportFault> m_writeFaults;

    QLabel* m_lblHelpText = nullptr;
    QLabel* m_lblFileName = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_lblFehler = nullptr;
    QGroupBox* m_separators = nullptr;
    QButtonGroup* m_separatorGroup = nullptr;
    QLineEdit* m_edtOther = nullptr;
    QCheckBox* m_cbFieldNames = nullptr;
    QGroupBox* m_options = nullptr;
    QLineEdit* m_edtFieldName = nullptr;
    QComboBox* m_cboField = nullptr;
    QComboBox* m_cboUnit = nullptr;
    QComboBox* m_cboCurrency = nullptr;
    QPushButton* m_btnPrev = nullptr;
    QPushButton* m_btnNext = nullptr;
};

// The main window's "Anlagenimport": asks for the file, reads it (a file
// that cannot be imported gets its message) and shows the wizard.
void ShowAssetImport(TAbus& abus, QWidget* parent);

} // namespace finance
