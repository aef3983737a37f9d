#pragma once
// The dialog "Auswertungen von den Drill-Down-Informationen" (TfrmDD): the
// sort order of cost units and cost centres, and the user's own SQL queries
// over "DD.DB" with their parameters and sum rows, kept in ".sql" files.
//
// The dialog works on a copy of the query of the TTableDrillDown it is given;
// OK and "Ausführen" take the copy and the sort order over, "Abbrechen"
// drops them. "Ausführen" closes with kExecute; the registered editor then
// runs the query and hands a resulting table to the free-table window
// (number 18, caption " ") of the open project.

#include "calc/tabledrilldown.h"
#include "platform/ui/userwin.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

namespace platform {
class UiServices;
}

namespace calc {

class TKumuFeld;

class TfrmDD : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // The dialog's result for "Ausführen" (the old mrYes).
    static constexpr int kExecute = 6;

    explicit TfrmDD(TTableDrillDown& drillDown, QWidget* parent = nullptr);
    ~TfrmDD() override;

    // The query as the dialog holds it now.
    const TFreeQuery& Query() const { return m_query; }

    void NewClick();
    void LoadClick();
    void SaveClick();
    void ExecuteClick();
    void OkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSortPage(QWidget* page);
    void BuildSqlPage(QWidget* page);
    void BuildParamPage(QWidget* page);
    void BuildOptionPage(QWidget* page);
    void MemoChanged();
    void FillParams();
    void ParamSelected();
    void DataTypeChosen(int index);
    bool StoreValue();
    void SumBoxesChanged();
    std::uint8_t SumFlagsOfControls() const;
    void ShowQuery();
    bool TakeOver();

    TTableDrillDown& m_drillDown;
    TFreeQuery m_query;

    QRadioButton* m_rboKA = nullptr;
    QRadioButton* m_rboKST = nullptr;
    QLabel* m_imgKA = nullptr;
    QLabel* m_imgKST = nullptr;
    QPlainTextEdit* m_mmoSQL = nullptr;
    QListWidget* m_lbxParams = nullptr;
    QComboBox* m_cboDataType = nullptr;
    QLineEdit* m_edtValue = nullptr;
    QCheckBox* m_sumBoxes[5] = {};
    QLabel* m_namesLabel = nullptr;
    QComboBox* m_cboNames = nullptr;
};

// Runs the dialog's query and opens the table through open; the engine's
// error ends the command with its message. The default opener shows the
// table in a new free-table window of the project (number 18, caption " ").
using TTableOpener = std::function<void(std::unique_ptr<TKumuFeld>)>;
void ExecuteFreeQuery(TTableDrillDown& drillDown, const TTableOpener& open = {});

// Registers the dialog as the editor "TfrmDD" of TTableDrillDown.
void RegisterDrillDownDlg(platform::UiServices& ui);

} // namespace calc
