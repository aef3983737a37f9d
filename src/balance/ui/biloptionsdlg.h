#pragma once
// TfrmBilOptions, "Werte für Anfangsbilanz": the four item lists of the
// opening balance (old-asset groups, subsidies, contributions, existing
// loans), one page each, chosen in "Parameter :". The dialog reads the items'
// value (TBilanzOptions::TValue) when they are handed over and edits only
// that; OK applies it as one change (a broken rule keeps the dialog open at
// its item and field), Cancel changes nothing. Deleting asks first.
//
// A write-protected project shows the items with OK and every new, delete
// and rename button disabled; what is typed reaches no list.

#include "balance/bilanzoptions.h"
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


class TfrmBilOptions final : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Page order: 0 old assets, 1 subsidies, 2 contributions, 3 loans.
    enum Page { kAfa = 0, kFM = 1, kBE = 2, kKredit = 3 };

    TfrmBilOptions(structure::TPlanModel& model, QWidget* parent = nullptr);
    ~TfrmBilOptions() override;

    // Hands over the items; the dialog edits their value.
    void SetItems(TBilanzOptions& items);
    // The selected item of a page in the edited value; nullptr when none.
    TBilanzItemValue* Selected(int page);
    int WorkCount(int page) { return int(Work(page).size()); }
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
    // Shows the page, item and field a broken rule is about.
    void ShowBroken(const TBilanzItemAt& at);
    // The edited items of a page's list.
    std::vector<TBilanzItemValue>& Work(int page);

    structure::TPlanModel& m_model;
    bool m_writeAllowed;
    TBilanzOptions* m_items = nullptr;
    TBilanzOptions::TValue m_value;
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
