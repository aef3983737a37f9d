#pragma once
// The dialog "Anlagendaten" (TfrmAbu) in which the user keeps the fixed
// assets of one cost centre: a tree of the cost centre's groups and assets
// on the left, the selected asset's data on pages on the right.
//
// The dialog edits a value of the register (TAbusValues), never its groups
// and assets: it reads the cost centre it opens on, and each cost centre
// chosen later, into that value, and every edit (an asset's data, a name, a
// new or deleted asset or group, a group's data in the group dialog) goes
// into the value. OK holds the value to the rules of the groups and assets
// and applies it with TAbus::Apply as one change; a broken rule keeps the
// dialog open at the asset it is about. A grid cell whose text cannot be
// read is refused with its message and shows the asset's value again; OK,
// and whatever else ends the asset's edit, first commits a cell still being
// edited and stops at a refusal the user has not been told of yet, so no
// refused text closes the dialog unheard. "Abbrechen" leaves the register as
// it was. In pick mode the OK button reads "Übernehmen" and the dialog
// answers the selected asset.
//
// On a protected project the dialog shows the data, every change button,
// OK and the grid are disabled and nothing is written.
//
// Only the user-interface thread uses it.

#include "finance/abus.h"
#include "platform/realformats.h"
#include "platform/ui/userwin.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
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
class QVBoxLayout;
class QWidget;

namespace platform {
class UiServices;
}

namespace model {
class TNode;
}

namespace structure {
class TPlanModel;
class TStruktModel;
} // namespace structure

namespace finance {

class TRegisterTree;
class TRegisterTreeModel;

class TfrmAbu : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Item grid rows.
    enum Row { kRowInvest = 0, kRowEigen = 1, kRowZugang = 2, kRowInbetrieb = 3, kRowLife = 4, kRowHeading = 5,
               kRowFirstPayment = 6, kRowCount = 31 };

    TfrmAbu(TAbus& abus, QWidget* parent = nullptr);
    ~TfrmAbu() override;

    // Reads the cost centres of the context (-9 Zwischenablage, -10 all)
    // into the edit, as far as it does not hold them yet, and shows them.
    void SetContext(std::int32_t kst);
    void SetPickMode(bool on);
    // The asset chosen in pick mode, -1 none.
    std::int32_t ChosenAsset() const { return m_chosen; }
    std::int32_t Context() const { return m_context; }
    // The edit as it stands.
    const TAbusValues& Value() const { return m_value; }

    // The grid and the pages taken into the edit as the selected asset's
    // value; false, with the message of the broken rule, when the asset's
    // rules refuse it or the grid refused a typed text (the edit keeps what
    // it had).
    bool StoreCurrentAsset();
    // Selects the cost centre by its id in the picker (-9 Zwischenablage), as
    // a click there does.
    void ChooseCostCentre(std::int32_t kst);

protected:
    bool event(QEvent* event) override;

private:
    // Builders, one per part of the window, named after its caption.
    void BuildCostCentreRow(QVBoxLayout* layout);
    void BuildAnlagendatenBox(QVBoxLayout* layout);
    void BuildZugangPage();
    void BuildAbgangPage();
    void BuildKapitalPages();
    void BuildButtons(QVBoxLayout* layout);
    void ConnectControls();

    // The tree anew from the edit; the node of the ids given (an asset, a
    // group or a cost centre, whichever is given last) becomes current.
    void BuildTree(std::optional<std::int32_t> kst = {}, std::optional<std::int32_t> group = {},
                   std::optional<std::int32_t> asset = {});
    void Select(const model::TNode* node);
    void NodeSelected();
    void ShowAsset();
    void UpdateButtons();
    void UpdateCaptions();
    void GridChanged(int row, int column);
    // Commits a cell editor that is still open, so that its text is checked
    // now; false, after the message, while the grid holds a refusal the user
    // has not heard yet. Whatever ends the edit of an asset asks it first.
    bool EndCellEdit();
    // The text the row shows for the selected asset's value.
    QString ValueText(int row) const;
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
    bool Rename(const model::TNode& node, const QString& name);
    void OkClick();
    // The dialog at the place of a broken rule, and the user told.
    void ShowBroken(const TAbusField& place, const QString& message);

    // What is selected, looked up in the edit by its ids.
    TRegisterCostCentre* Entry();
    TRegisterGroup* Group();
    TRegisterAsset* Asset();

    QString Cell(int row) const;
    void SetCell(int row, const QString& text);
    int MonthOfRow(int row, int fallback) const;
    QString MonthText(int month) const;
    bool WriteAllowed() const;

    TAbus& m_abus;
    structure::TPlanModel& m_model;
    TAbusValues m_value;
    bool m_pickMode = false;
    bool m_years = false;
    bool m_filling = false;
    bool m_building = false;
    // The grid's last refusal, until the user has been told.
    QString m_refusal;
    std::int32_t m_chosen = -1;
    std::int32_t m_context = -9;
    std::optional<std::int32_t> m_entryKst;
    std::optional<std::int32_t> m_groupId;
    std::optional<std::int32_t> m_assetId;

    QLineEdit* m_edtKST = nullptr;
    QPushButton* m_btnTreeView = nullptr;
    // The cost centres with "Zwischenablage" on top.
    structure::TStruktModel* m_pickItems = nullptr;
    QTreeView* m_picker = nullptr;
    TRegisterTree* m_registerTree = nullptr;
    TRegisterTreeModel* m_treeItems = nullptr;
    QTreeView* m_tree = nullptr;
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

// The dialog on the register, context kst (-9 when none is given); its OK
// applies the edit. Answers whether OK was pressed; pickedAsset receives the
// asset chosen in pick mode (-1 none).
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
// opened on the cost centre of the request's asset; and the dialog itself
// for TAbus::ShowDialog (kAbusEditorKind).
void RegisterAbuPick(platform::UiServices& ui);

} // namespace finance
