#pragma once
// The asset register dialog "Anlagenbuchhaltung" (TAnlagenDlg). It works on
// the three asset adapters only (TAssetAdapters): the cost-centre tree with
// the groups of every leaf cost centre on the left, below it a list of a
// cost centre's groups or of a group's assets, and on the right the pages on
// which the selected group or asset is edited.
//
// Edits go into the adapters' items, the values the dialog edits; "Übernehmen"
// and OK apply the marked ones to the register's groups and assets through
// their own edits, as one change marked once, after every one has been held
// to its rules; "Abbruch" leaves the register as it was and marks nothing.
// The caller (ShowAnlagenDialog) loads the adapters fresh for every opening,
// so what was not applied is gone with the dialog.
//
// On a protected project the dialog shows the data; the fields, the check
// lists, label editing, OK and "Übernehmen" are disabled and nothing is
// written.
//
// Only the user-interface thread uses it.

#include "platform/ui/userwin.h"

#include "finance/abuadapter.h"

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace model {
class TRealEdit;
}

namespace structure {
class TPlanModel;
}

namespace finance {

class TCostCentreItems;
class TUmlageControl;

class TAnlagenDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // What the right side shows.
    enum PageMode { kPageNone = 0, kPageGroup = 1, kPageAsset = 2, kPageLeaf = 3, kPageInner = 4 };
    // What the list shows.
    enum ListMode { kListGroups = 0, kListAssets = 1 };

    TAnlagenDlg(TAssetAdapters& adapters, QWidget* parent = nullptr);
    ~TAnlagenDlg() override;

    int PageModeNow() const { return m_pageMode; }
    int ListModeNow() const { return m_listMode; }
    bool HasPendingChanges() const { return m_pending; }
    // The record the asset pages edit: an adapter item after a click on an
    // asset, else the dialog's own buffer.
    const TAnlageItem& EditedAsset() const { return *m_asset; }
    const TAnlageGruppeItem& CurrentGroup() const { return *m_group; }

    // "Übernehmen": the marked groups and assets into the register, as one
    // change. An entry that breaks a rule of the register comes to the
    // front with the message at its field, and nothing is written; false
    // then, and on a protected project.
    bool Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    // Builders, one per part of the window, named after its caption.
    void BuildNameRow(QVBoxLayout* layout);
    void BuildTreeAndList(QSplitter* body);
    void BuildZugangPage();
    void BuildAbschreibungPage();
    void BuildAbzugPages();
    void BuildGruppendatenPage();
    void BuildUmlagePage();
    void BuildButtons(QVBoxLayout* layout);
    void ConnectFields();

    void BuildTree();
    void TreeSelected();
    void ListSelected();
    void ListDoubleClicked(QTreeWidgetItem* item);
    // "Ansicht": 0 large icons, 1 small icons, 2 list, 3 report.
    void SetViewStyle(int style);
    void SetPageMode(int mode);
    void SetListMode(int mode);
    void FillGroupList();
    void FillAssetList();
    void ShowData();
    void ClearFields();
    void Aenderung();

    // Field handlers.
    // Whether the asset's rules allow the change of the field; if not, the
    // field says why and the asset keeps its value.
    bool AssetAllowed(QWidget* field, const std::function<void(TAnlageItem&)>& change);
    // Whether every changed group and asset keeps its rules; else the first
    // that does not is shown with the message at its field.
    bool ChangesKeepRules();
    void ShowBrokenRule(const TAnlageGruppeItem* group, const TAnlageItem* asset, const QString& message,
                        QWidget* field);
    QWidget* AssetFieldWidget(TAssetField field) const;
    void InvestLeft();
    void ErloesLeft();
    void MonthLeft(QLineEdit* field);
    void OhneZahlungClicked();
    void AbgangClicked();
    void PreissteigerungLeft();
    void NutzungLeft(bool group);
    void PreissteigerungGruppeLeft();
    void NameLeft();
    void ListRenamed(QTreeWidgetItem* item, int column);
    // A group's caption typed in the tree; false leaves the group as it was.
    bool TreeRenamed(TAnlageGruppeItem& group, const QString& text);
    void ToggleLifeUnit();
    // The allocation control's record into the group or asset.
    void UmlageChanged();
    void VariantsClicked();
    void SelectAllCostCentres(bool check);
    void CreateGroupCopies();
    void OkClick();

    void DrawPaymentGrid(bool toFirstRow = true);
    void PaymentEdited(int row, int column);
    void RefreshDisposal();
    void UpdateLifeCaptions();
    void FillUmlagePage();
    void FillAbzug();
    void FillUmbuchung();
    void Rename(const QString& name);

    // The allocation the page edits: the group's in page mode 1, else the
    // edited asset's.
    TAdapterUmlage& UmlageOwner();
    bool WriteAllowed() const;
    QString MonthText(const QDate& date) const;
    QString Money(platform::Extended value) const;

    TAssetAdapters& m_adapters;
    structure::TPlanModel& m_model;

    TAnlageItem m_ownAsset;
    TAnlageGruppeItem m_ownGroup;
    TAnlageItem* m_asset = &m_ownAsset;
    TAnlageGruppeItem* m_group = &m_ownGroup;
    std::int32_t m_kstId = -1;
    std::int32_t m_groupId = -1;
    std::int32_t m_assetId = -1;
    int m_listMode = kListGroups;
    int m_pageMode = kPageNone;
    bool m_years = false;
    bool m_tracking = false;
    bool m_pending = false;
    bool m_filling = false;
    // While the tree's group rows are brought up to date.
    bool m_buildingTree = false;

    QLabel* m_lblName = nullptr;
    QLineEdit* m_edtName = nullptr;
    TCostCentreItems* m_kstItems = nullptr;
    QTreeView* m_tvKST = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QTreeWidget* m_lvAnlagen = nullptr;
    QListView* m_lvSymbole = nullptr;
    QTabWidget* m_pages = nullptr;

    // "Zugang"
    QCheckBox* m_cbOhneZahlung = nullptr;
    QLabel* m_lblInvest = nullptr;
    model::TRealEdit* m_redtInvest = nullptr;
    model::TRealEdit* m_redtEigenleistung = nullptr;
    QLineEdit* m_teZugang = nullptr;
    QLineEdit* m_teInbetriebnahme = nullptr;
    QLabel* m_lblAbzug = nullptr;
    QLabel* m_lblUmbuchung = nullptr;
    QLabel* m_lblZahlung = nullptr;
    QTableWidget* m_sgZahlung = nullptr;
    QLabel* m_lblOffen = nullptr;

    // "Abschreibungen und Abgang"
    QComboBox* m_cbAbschreibungsart = nullptr;
    QToolButton* m_lblNutzungsdauer = nullptr;
    QLineEdit* m_edtNutzung = nullptr;
    QLabel* m_lblNutzungEinheit = nullptr;
    QLineEdit* m_edtPreissteigerung = nullptr;
    QWidget* m_panelAbgang = nullptr;
    QCheckBox* m_cbAbgang = nullptr;
    QLineEdit* m_teAbgang = nullptr;
    model::TRealEdit* m_redtErloes = nullptr;
    QLabel* m_lblRestDatum = nullptr;

    QTableWidget* m_lvAbzug = nullptr;
    QTableWidget* m_lvUmbuchung = nullptr;

    // "Gruppendaten"
    QComboBox* m_cbAbschreibungsartGruppe = nullptr;
    QToolButton* m_lblNutzungsdauerGruppe = nullptr;
    QLineEdit* m_edtNutzungGruppe = nullptr;
    QLabel* m_lblNutzungEinheitGruppe = nullptr;
    QLineEdit* m_edtPreissteigerungGruppe = nullptr;
    QListWidget* m_cblVarianten = nullptr;
    QListWidget* m_cblKostenstellen = nullptr;
    QPushButton* m_btnAlleAuswaehlen = nullptr;
    QPushButton* m_btnAlleLoeschen = nullptr;
    QPushButton* m_btnAnlegen = nullptr;

    // "Umlage kalk. Kosten"
    TUmlageControl* m_umlage = nullptr;

    QPushButton* m_btnUebernehmen = nullptr;
    QPushButton* m_btnOK = nullptr;
};

// The asset adapters' ShowDialog: loads the cost centres, groups and assets
// of the register and shows "Anlagenbuchhaltung" modally. True when it
// closed with OK.
bool ShowAnlagenDialog(TAbus& abus, QWidget* parent = nullptr);

} // namespace finance
