#pragma once
// The two dialogs of the global parameters.
//
// TfrmGlobalParams, "Globale Parameter" (TGlobalParamList::EditParams): the
// list of the parameters with new, delete, define and move. It acts on the
// list at once; there is nothing to cancel. "Schließen" and "Parameter" close
// it with true, "Parameter" also asks for the parameters' table. Without edit
// permission "&Neuer Parameter", "Parameter &löschen", bbnUp and bbnDown are
// disabled; "Parameter &definieren..." still opens the parameter to look at.
// "Parameter" needs a parameter and a table window to show it in
// (structure::CanShowTables).
//
// TfrmGlobalParam, "Globalen Parameter definieren" (TGlobalParam::Edit): edits
// the parameter's value in its TGlobalParamEditRequest. btnFT edits the time
// dynamics, the calculation rule and the mode in the time-dynamics dialog; OK
// writes the fields into the value and applies it to the parameter (a broken
// rule keeps the dialog open at its field), so Cancel changes nothing.
// The unit box offers the request's units and the parameter's own unit,
// added to the box when the list lacks it. Without
// edit permission OK and the name, short-name and unit fields are disabled.
//
// RegisterGlobalParamsDlg installs both as the editors of their kinds
// (kGlobalParamsEditorKind, kGlobalParamEditorKind).

#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/ui/userwin.h"

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace platform {
class UiServices;
}

namespace structure {

class TGlobalParamListModel;
struct TGlobalParamEditRequest;
struct TGlobalParamsEditRequest;

class TfrmGlobalParams : public platform::ui::TUserWin {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 990;

    explicit TfrmGlobalParams(TGlobalParamsEditRequest& request, QWidget* parent = nullptr);
    ~TfrmGlobalParams() override;

    // The selected line, -1 for none.
    int Selected() const;
    void Select(int row);

protected:
    bool event(QEvent* e) override;

private:
    void UpdateButtons();
    void NewClick();
    void DeleteClick();
    void DefineClick();
    void Move(int delta);
    void ParamTabClick();

    TGlobalParamsEditRequest& m_request;
    TGlobalParamListModel* m_model = nullptr;

    QTreeView* m_list = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_defineButton = nullptr;
    QPushButton* m_upButton = nullptr;
    QPushButton* m_downButton = nullptr;
    QPushButton* m_paramTabButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

class TfrmGlobalParam : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmGlobalParam(TGlobalParamEditRequest& request, QWidget* parent = nullptr);
    ~TfrmGlobalParam() override;

private:
    void FTClick();
    void OkClick();

    TGlobalParamEditRequest& m_request;

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_shortNameEdit = nullptr;
    QComboBox* m_unitBox = nullptr;
    QPushButton* m_ftButton = nullptr;
    QPushButton* m_okButton = nullptr;
};

void RegisterGlobalParamsDlg(platform::UiServices& ui);

} // namespace structure
