#pragma once
// TfrmKTGroupes: the dialog "Kostenträgergruppen" over the project's
// cost-unit groups (TKTGroupes::EditGroupes). It edits the groups' value,
// read when it opens: new, renamed and deleted groups and assigned
// distribution parameters change the value only, which OK applies (a broken
// rule keeps the dialog open); Cancel changes nothing.
//
// The combo box's choice belongs to the group shown, the one selected when it
// was last refreshed: Refresh first stores the choice into that group's
// value, then shows the group now selected. Refresh runs when the dialog
// opens, when the selection moves and when the choice changes.
//
// Without edit permission OK, "&Neu", "&Umbenennen", "&Löschen" and the combo
// box are disabled; "&Löschen" is also disabled for a group that cannot be
// deleted ("Standard", a group with cost units).
//
// RegisterKTGroupesDlg installs the dialog as the editor of
// TKTGroupes::EditGroupes (kKTGroupesEditorKind).

#include "platform/ui/userwin.h"
#include "structure/ktgroups.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace platform {
class UiServices;
}

namespace structure {

class TfrmKTGroupes : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // The combo box offers the parameters of the groups' parameter table
    // (TKTGroupes::GetParamList); without one only " - keiner - ".
    explicit TfrmKTGroupes(TKTGroupes& groups, QWidget* parent = nullptr);
    ~TfrmKTGroupes() override;

    void Refresh();

private:
    void NewClick();
    void DeleteClick();
    void RenameClick();
    void OkClick();

    // Whether the group at a position of the value may be deleted: a new one,
    // or a stored one that can.
    bool CanDelete(int position) const;

    TKTGroupes& m_groups;
    bool m_editable = true;
    TKTGroupes::TValue m_value;
    // The position of the group whose parameter the combo box shows, and the
    // entry it showed.
    int m_shown = -1;
    int m_shownEntry = 0;

    QListWidget* m_list = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_renameButton = nullptr;
    QComboBox* m_paramBox = nullptr;
    QPushButton* m_okButton = nullptr;
};

void RegisterKTGroupesDlg(platform::UiServices& ui);

} // namespace structure
