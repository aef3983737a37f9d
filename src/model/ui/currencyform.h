#pragma once
// TCurrencyForm: the dialog "Währungstabelle". It shows the project's
// currencies with the factors between them in a grid and changes the table at
// once with every action: a new currency, deleting one, a new factor, adding
// an EU currency at its fixed euro rate. Each action edits the table's value
// and applies it as one change (TCurrencyTab::Apply), marked once when it
// changed anything. "OK" only closes it; there is nothing to cancel.
//
// Row r, column c of the grid holds F(r, c), the units of currency c worth one
// unit of currency r; the diagonal stays empty. The rows are captioned
// "1 <name> =", the columns headed by the names.
//
// On a project that may not be changed the caption carries the read-only marks
// and every action is disabled; the table can only be looked at.

#include "model/currency.h"
#include "platform/ui/userwin.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace platform {
class UiServices;
} // namespace platform

namespace model {

class TCurrencyForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // The EU currencies the dialog adds at their fixed rates.
    struct EUCurrency {
        const char* entry; // as the list offers it
        const char* code;  // the name the currency gets
        Extended rate;     // units per euro; 0 for the euro itself
    };
    static const std::vector<EUCurrency>& EUCurrencies();

    explicit TCurrencyForm(QWidget* parent = nullptr);
    ~TCurrencyForm() override;

    // Binds the table (which must outlive the dialog), fills the EU list and
    // shows the table; takes over the project's edit permission.
    void SetData(TCurrencyTab& table);
    // The grid again from the table; the first factor cell is selected.
    void Refresh();

    // The actions of the buttons, the EU list and a double click. Each does
    // nothing on a project that may not be changed.
    void NewCurrency();
    void DeleteCurrency();
    // Asks for a new factor of the cell (row, column are currency indices).
    void EditFactor(int row, int column);
    // Index into EUCurrencies().
    void AddEUCurrency(int index);

    // The selected cell's currencies, -1 when none.
    int SelectedRow() const;
    int SelectedColumn() const;

private:
    bool CanWrite() const;
    // Applies the edited table; a refused rule is shown. True when taken.
    bool ApplyTable(const TCurrencyTable& table);
    void CellSelected();
    void Select(int row, int column);
    void UpdateActions();
    void FitGrid();

    TCurrencyTab* m_table = nullptr;

    QGroupBox* m_group = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_factorButton = nullptr;
    QComboBox* m_euBox = nullptr;
    QPushButton* m_okButton = nullptr;
};

// The text of a factor in the grid: fixed notation with 8 decimals, at most
// 15 significant digits ("1,95583000").
QString CurrencyFactorText(Extended factor);

// Registers the dialog as the editor of the currency table ("TCurrencyTab"),
// the dialog that TCurrencyTab::Edit runs; it answers whether OK closed it.
void RegisterCurrencyForm(platform::UiServices& ui);

} // namespace model
