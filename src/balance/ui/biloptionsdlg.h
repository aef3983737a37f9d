#pragma once
// TfrmBilOptions, "Werte für Anfangsbilanz": the four item lists of the
// opening balance (old-asset groups, subsidies, contributions, existing
// loans), one page each, chosen in "Parameter :". The dialog works on clones
// of the items; the handed-in lists change only on OK, which commits the
// clones' apportionment uses, gives back those of deleted items and reports
// the change to the watcher. Cancel changes nothing. Deleting asks first.
//
// A write-protected project shows the items with OK and every new, delete
// and rename button disabled; what is typed reaches no list.

#include "platform/ui/userwin.h"

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QWidget;

namespace model {
class TRealEdit;
}

namespace structure {
class TPlanModel;
}

namespace finance {
class TUmlageControl;
}

namespace balance {

class TBilanzList;
class TBilanzObjectEx;

class TfrmBilOptions final : public shell::TUserWin {
    Q_OBJECT

public:
    // Page order: 0 old assets, 1 subsidies, 2 contributions, 3 loans.
    enum Page { kAfa = 0, kFM = 1, kBE = 2, kKredit = 3 };

    TfrmBilOptions(structure::TPlanModel& model, QWidget* parent = nullptr);
    ~TfrmBilOptions() override;

    // Hands over the lists in this order: old-asset groups, contributions,
    // subsidies, loans. Each item is cloned for the dialog.
    void SetLists(TBilanzList& afa, TBilanzList& be, TBilanzList& fm, TBilanzList& kredit);
    // The selected clone of a page; nullptr when none.
    TBilanzObjectEx* Selected(int page) const;
    int WorkCount(int page) const { return int(m_work[std::size_t(page)].size()); }
    QLabel* Warning() const { return m_warning; }
    QTimer* Timer() const { return m_timer; }
    int WarningState() const { return m_warningState; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPageControls {
        QWidget* page = nullptr;
        QComboBox* items = nullptr;
        QPushButton* newButton = nullptr;
        QPushButton* delButton = nullptr;
        QPushButton* renameButton = nullptr;
        QTabWidget* tabs = nullptr;
        QWidget* umlageTab = nullptr;
        QWidget* warningHost = nullptr;
        std::vector<model::TRealEdit*> fields;
    };

    void BuildPage(int page);
    void ChoosePage(int page);
    void ShowItem(int page);
    void FieldLeft(int page, int field);
    void NewClick(int page);
    void DeleteClick(int page);
    void RenameClick(int page);
    void SeriesClick(int page);
    void UmlageChanged();
    void TimerTick();
    void OkClick();

    structure::TPlanModel& m_model;
    bool m_writeAllowed;
    // The handed-in lists by page, and the working clones.
    std::array<TBilanzList*, 4> m_lists{};
    std::array<std::vector<std::unique_ptr<TBilanzObjectEx>>, 4> m_work;
    std::vector<std::unique_ptr<TBilanzObjectEx>> m_deleted;
    bool m_recalc = false;
    bool m_dataChanged = false;
    int m_page = -1;

    QComboBox* m_paramBox = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<TPageControls, 4> m_controls;
    finance::TUmlageControl* m_umlage = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_warning = nullptr;
    QTimer* m_timer = nullptr;
    int m_warningState = 0;
    QPushButton* m_ok = nullptr;
};

} // namespace balance
