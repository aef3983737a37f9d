#pragma once
// The dialog "Anlagendaten" (TfrmAbu) in which the user keeps the fixed
// assets of one cost centre: a tree of the cost centre's groups and assets
// on the left, the selected asset's data on pages on the right. Every edit
// goes into the register's loaded groups and assets (TAbus::LoadGroups) and
// is written by TAbus::SaveChanges when another cost centre is chosen and
// when the dialog closes with OK. In pick mode the OK button reads
// "Übernehmen" and the dialog answers the selected asset.
//
// Cancel writes nothing; apportionment use counts that a group dialog moved
// are moved back, so that a cancelled dialog leaves them as they were.
//
// On a protected project the dialog shows the data, every change button,
// OK and the grid are disabled and nothing is written.
//
// Only the user-interface thread uses it.

#include "platform/realformats.h"
#include "platform/ui/userwin.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace platform {
class UiServices;
}

namespace structure {
class TPlanModel;
class TStruktModel;
struct TUmlageInfo;
} // namespace structure

namespace finance {

class TAbus;
class TAbuGroupe;
class TAbuItem;
class TAbuKST;

class TfrmAbu : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Item grid rows.
    enum Row { kRowInvest = 0, kRowEigen = 1, kRowZugang = 2, kRowInbetrieb = 3, kRowLife = 4, kRowHeading = 5,
               kRowFirstPayment = 6, kRowCount = 31 };

    TfrmAbu(TAbus& abus, QWidget* parent = nullptr);
    ~TfrmAbu() override;

    // Binds the register's context cost centre (-9 Zwischenablage) and loads.
    void SetContext(std::int32_t kst);
    void SetPickMode(bool on);
    // The asset chosen in pick mode, -1 none.
    std::int32_t ChosenAsset() const { return m_chosen; }
    std::int32_t Context() const { return m_context; }

    // Saves (with save) and loads the context cost centre; rebuilds the tree.
    void Reload(bool save);
    // The grid and the pages applied to the selected asset as its value;
    // false, with the message of the broken rule, when the asset refuses it
    // (it keeps what it had).
    bool StoreCurrentAsset();
    // Selects the cost centre by its id in the picker (-9 Zwischenablage), as
    // a click there does.
    void ChooseCostCentre(std::int32_t kst);
    // Cancel: the apportionment use counts go back.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    enum NodeKind { kNodeEntry = 1, kNodeGroup = 2, kNodeAsset = 3 };

    // Builders, one per part of the window, named after its caption.
    void BuildCostCentreRow(QVBoxLayout* layout);
    void BuildAnlagendatenBox(QVBoxLayout* layout);
    void BuildZugangPage();
    void BuildAbgangPage();
    void BuildKapitalPages();
    void BuildButtons(QVBoxLayout* layout);
    void ConnectControls();

    void BuildTree();
    void NodeSelected();
    void ShowAsset();
    void UpdateButtons();
    void UpdateCaptions();
    void GridChanged(int row, int column);
    void ToggleLifeUnit();
    void ShowResidualValue();
    void RefreshKapital();
    void ShowPicker();
    void PickerChosen(const QModelIndex& index);
    void NewAsset();
    void DeleteAsset();
    void NewGroup();
    void ChangeGroup();
    void DeleteGroup();
    void ItemRenamed(QTreeWidgetItem* item, int column);
    void OkClick();
    // Remembers a group's apportionment before a group dialog changes it.
    void RememberUmlage(TAbuGroupe& group);
    void RestoreUmlage();

    QString Cell(int row) const;
    void SetCell(int row, const QString& text);
    int MonthOfRow(int row, int fallback) const;
    QString MonthText(int month) const;
    bool WriteAllowed() const;

    TAbus& m_abus;
    structure::TPlanModel& m_model;
    bool m_pickMode = false;
    bool m_years = false;
    bool m_filling = false;
    std::int32_t m_chosen = -1;
    std::int32_t m_context = -9;
    TAbuKST* m_entry = nullptr;
    TAbuGroupe* m_group = nullptr;
    TAbuItem* m_asset = nullptr;
    struct TSavedUmlage;
    std::vector<TSavedUmlage> m_savedUmlage;

    QLineEdit* m_edtKST = nullptr;
    QPushButton* m_btnTreeView = nullptr;
    // The cost centres with "Zwischenablage" on top.
    structure::TStruktModel* m_pickItems = nullptr;
    QTreeView* m_picker = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_chkIsRBW = nullptr;
    QTableWidget* m_grid = nullptr;
    QWidget* m_sbRBW = nullptr;
    QRadioButton* m_rbKapital = nullptr;
    QRadioButton* m_rbErtrag = nullptr;
    QLabel* m_lblInfo = nullptr;
    QLabel* m_lblUmbuchInfo = nullptr;
    QCheckBox* m_chkAbgang = nullptr;
    QLineEdit* m_edtDate = nullptr;
    QLineEdit* m_edtAbgang = nullptr;
    QLabel* m_lblRBW = nullptr;
    QTableWidget* m_lvwKapital = nullptr;
    QPushButton* m_btnKapital = nullptr;
    QTableWidget* m_dbgUmbuchung = nullptr;
    QPushButton* m_btnNewInvest = nullptr;
    QPushButton* m_btnDelInvest = nullptr;
    QPushButton* m_btnNewGrp = nullptr;
    QPushButton* m_btnChangeGrp = nullptr;
    QPushButton* m_btnDelGrp = nullptr;
    QPushButton* m_btnOK = nullptr;
};

// TAbus.ShowDialog: the dialog on the register, context kst (-9 when none
// is given); on OK the register writes its changes. Answers whether OK was
// pressed; pickedAsset receives the asset chosen in pick mode (-1 none).
bool ShowAbuDialog(TAbus& abus, QWidget* parent, std::int32_t kst = -9, bool pickMode = false,
                   const QString& caption = QString(), std::int32_t* pickedAsset = nullptr);

// The subsidies and loans linked to the asset, each section under its
// heading row ("Fördermittel", "Kredite") that shows the section's sum; a
// subsidy given as a percentage shows it of invest.
void FillAbzugskapital(TAbus& abus, QTableWidget& list, std::int32_t assetId, platform::Extended invest);

// A list of whole rows that the user reads but does not edit; the last
// column takes the room left.
QTableWidget* ReadOnlyTable(QWidget* parent, const char* name, const QStringList& headers, const QList<int>& widths);
// A cell of such a list; numbers stand right.
QTableWidgetItem* ReadOnlyCell(const QString& text, bool right);

// Registers the asset picker (kAbuPickEditorKind): the dialog in pick mode,
// opened on the cost centre of the request's asset.
void RegisterAbuPick(platform::UiServices& ui);

} // namespace finance
