#pragma once
// TfrmVorgTab: the dialog over one parameter table, registered as
// "TfrmKTTab" (cost units) and "TfrmKSTTab" (cost centres) for the table's
// EditTable (a TEditTableRequest&).
//
// It shows the table in one of two modes (the types mode, paramaccess.h):
// - normal mode: a read-only list, one line per parameter with its name,
//   short name, unit and the status of its cell in the first column;
// - types mode: a click grid (platform::ui::TClickGrid) with the columns ("types")
//   as column titles, the parameters as row titles and every cell's status.
// While the table has no parameters the panel says "keine Parameter
// angelegt" and only "Neuer Parameter..." is offered.
//
// The commands change the table at once: new, changed, deleted and moved
// parameters, cells, new, renamed and deleted columns. Each change of the
// table's contents sets its Changed byte; EditTable reports it when the
// dialog closes. Renaming a column also marks the project changed right away.
// Without edit permission (taken when the dialog opens) every changing
// command is disabled; the parameter dialog and the cell editor still open
// to show, and change nothing.
//
// "Schließen" closes with OK, and so do Escape and the window's close
// button. Pressed with Shift and Ctrl held, it asks for
// the access code of the types mode through the password prompt; the right
// code switches the types mode and closes so that EditTable opens the dialog
// again in the other mode (request.modeChange). A wrong or cancelled code
// closes normally.
//
// Commands that come from the list or grid (a click on a line, a cell or a
// title) update the line or cell in place; the buttons' commands that add,
// delete or move rebuild the view.

#include "platform/ui/userwin.h"

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class UiServices;
}

namespace platform::ui {
class TClickGrid;
}

namespace structure {

class TParamAccess;
class TParamList;

class TfrmVorgTab : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // costCentres: the captions of the cost-centre table; typesMode: the
    // mode the table is shown in.
    explicit TfrmVorgTab(bool costCentres, bool typesMode = false, QWidget* parent = nullptr);
    ~TfrmVorgTab() override;

    // Shows the table; call once before showing the dialog.
    void SetList(TParamList& table);
    // Whether the dialog closed with the change of the types mode.
    bool ModeChanged() const { return m_modeChanged; }
    bool TypesMode() const { return m_typesMode; }

    // The position of the selected parameter, -1 when none.
    int SelectedParam() const;
    // The position of the table column selected in the grid, -1 when none.
    int SelectedColumn() const;

    void UpdateButtons();

    // The commands.
    void NewRowClick();
    void ChangeRowClick();
    void DelRowClick();
    void FTClick();
    void UpClick();
    void DownClick();
    void NewColClick();
    void ChangeColClick();
    void DelColClick();
    // "Schließen" with the keyboard modifiers held while it was pressed.
    void CloseClick(Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* e) override;
    void reject() override;

private:
    // Builds the list or grid from the table anew and selects the parameter
    // row (and the column), kept inside the table.
    void Fill(int row, int column = 0);
    void FillList(int row);
    void FillGrid(int row, int column);
    void RemoveViews();
    QString RowTitle(int row) const;
    void ShowStatus(int row, int column);
    void ShowParam(int row);

    void EditParam(int row);
    void EditCell(int row, int column);
    void RenameColumn(int column);
    void MoveParam(int delta);
    // One step of the dialog on the table: applied and marked as one change
    // of the project (recalculation and data); false on a protected project.
    bool ChangeTable(const std::function<void()>& step);

    TParamList* m_table = nullptr;
    bool m_costCentres = false;
    bool m_typesMode = false;
    bool m_editable = true;
    bool m_modeChanged = false;

    QFrame* m_panel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::ui::TClickGrid* m_grid = nullptr;

    QPushButton* m_newRowButton = nullptr;
    QPushButton* m_newColButton = nullptr;
    QPushButton* m_changeRowButton = nullptr;
    QPushButton* m_changeColButton = nullptr;
    QPushButton* m_delRowButton = nullptr;
    QPushButton* m_delColButton = nullptr;
    QPushButton* m_ftButton = nullptr;
    QPushButton* m_upButton = nullptr;
    QPushButton* m_downButton = nullptr;
    QPushButton* m_okButton = nullptr;
};

// The dialogs show the table in the session's types mode and switch it.
void RegisterParamTableDialogs(platform::UiServices& ui, TParamAccess& access);

} // namespace structure
