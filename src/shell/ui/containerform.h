#pragma once
// The window "verfügbare Container": the containers of the store as a tree on
// the left, the objects of the shown container on the right. Containers are
// made, renamed (by editing the tree node), deleted, restored and made the
// default here; container files are opened, saved and added.
//   TContainerForm form;  form.Attach(&containers);  form.exec();

#include <QDialog>

class QAction;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

class TContainerList;

class TContainerForm : public QDialog {
    Q_OBJECT

public:
    explicit TContainerForm(QWidget* parent = nullptr);
    ~TContainerForm() override;

    // Remembers the list, lists its containers and shows container 0.
    void Attach(TContainerList* list);
    // Shows the objects of container index (-1: none).
    void ShowContainer(int index);
    int ShownIndex() const { return m_shown; }

    // The commands, as the menu and the tool bar run them.
    void LoadMenuClick();
    void SaveMenuClick();
    void AddMenuClick();
    void NewMenuClick();
    void DelMenuClick();
    void RestoreMenuClick();
    void DefMenuClick();
    void DelItemMenuClick();
    void RestoreItemMenuClick();

private:
    void TreeViewChange();
    void TreeViewEdited(QTreeWidgetItem* item);
    int SelectedObject() const;
    // Asks for a ".con" file, reads it with read (LoadFromFile, AddFromFile)
    // and lists the containers again; a bad file gets its message.
    void ReadFile(void (TContainerList::*read)(const QString&));

    TContainerList* m_list = nullptr;
    int m_shown = -1;
    bool m_filling = false;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_objects = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_defMenu = nullptr;
};

// Creates the window on the list, shows it modally and frees it.
void ShowContainers(TContainerList& list, QWidget* parent = nullptr);

} // namespace shell
