#pragma once
// TfrmRHB: the stock dialog "Lagerhaltung Roh-, Hilfs- und Betriebsstoffe"
// (TRHBList::EditArticles). It edits the list's value, read when it opens:
// "Neu...", "Ändern..." and "Löschen" change the value, leaving the opening
// stock field stores the value into the article shown; OK and "Zuweisen"
// apply it (a broken rule keeps the dialog open), Cancel changes nothing.
//
// In pick mode (the account dialog) the list starts with " - keiner - " and
// "Zuweisen" closes the dialog with the chosen entry in the request.
//
// Without edit permission OK, "Neu...", "Ändern..." and "Löschen" are
// disabled and the opening stock is read-only; "Zuweisen" stays, since
// choosing an article changes nothing here.
//
// "Werte für Zuführung eingeben..." stays disabled: the value-series dialog
// of the opening balance lives in a layer above the structure. "Tabelle" is
// enabled only while the model can show result tables (CanShowTables).
//
// RegisterRHBDlg installs the dialog for kRHBEditorKind.

#include "platform/ui/userwin.h"
#include "structure/stock.h"

class QComboBox;
class QGroupBox;
class QPushButton;

namespace model {
class TRealEdit;
}

namespace platform {
class UiServices;
}

namespace structure {


class TfrmRHB : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmRHB(TRHBEditRequest& request, QWidget* parent = nullptr);
    ~TfrmRHB() override;

    // The article of the chosen entry; nullptr for " - keiner - " or none.
    TRHBList::TArticleValue* ChosenArticle();

private:
    void FillList(int entry);
    void ShowChosen();
    // The list entry of an article position, and back.
    int EntryOf(int position) const;
    int PositionOf(int entry) const;
    // Stores the opening stock field into the article shown.
    void StoreStart();
    // Leaves the opening stock field when it has the focus; false when its
    // text was refused.
    bool LeaveStart();
    void NewClick();
    void ChangeClick();
    void DeleteClick();
    // "Werte für Zuführung eingeben...": the additions in the period-series
    // dialog, kept when it is confirmed.
    void AdditionsClick();
    void TableClick();
    void OkClick();
    void AssignClick();
    // Applies the value; false (with the message, at the field) when a rule
    // refused it.
    bool ApplyValue();
    // The value's article at a position; nullptr outside.
    TRHBList::TArticleValue* Article(int position);

    TRHBEditRequest& m_request;
    TRHBList& m_list;
    bool m_editable = true;
    TRHBList::TValue m_value;
    // The position of the article whose opening stock the field shows; -1.
    int m_shown = -1;

    QComboBox* m_articles = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_changeButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QGroupBox* m_values = nullptr;
    model::TRealEdit* m_start = nullptr;
    QPushButton* m_additionsButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_assignButton = nullptr;
    QPushButton* m_tableButton = nullptr;
};

void RegisterRHBDlg(platform::UiServices& ui);

} // namespace structure
