#pragma once
// TfrmKTGroupes: the dialog "Kostenträgergruppen" over the project's
// cost-unit groups (TKTGroupes::EditGroupes). It works on the groups
// themselves: new, renamed and deleted groups and assigned distribution
// parameters take effect at once, and EditGroupes puts the groups from before
// the dialog back when it is cancelled.
//
// The combo box's choice belongs to the group shown, the one selected when it
// was last refreshed: Refresh first stores the choice into that group, then
// shows the group now selected. Refresh runs when the dialog opens, when the
// selection moves and when the choice changes.
//
// Without edit permission OK, "&Neu", "&Umbenennen", "&Löschen" and the combo
// box are disabled; "&Löschen" is also disabled for a group that cannot be
// deleted ("Standard", a group with cost units).
//
// RegisterKTGroupesDlg installs the dialog as the editor of
// TKTGroupes::EditGroupes (kKTGroupesEditorKind).

#include "platform/ui/userwin.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace platform {
class UiServices;
}

namespace structure {

class TKTGroupe;
class TKTGroupes;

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

    TKTGroupes& m_groups;
    bool m_editable = true;
    // The group whose parameter the combo box shows, and the entry it showed.
    TKTGroupe* m_shown = nullptr;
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
