#pragma once
// The dialogs of the key figures:
// - TfrmKZList "Kennzahlen": the key figures and their groups, import and
//   export of "*.knz" and the command that computes the key-figure table;
// - TfrmKZ "Kennzahl": one key figure with its formula panel and the
//   catalogue of everything a formula may name (calc/run/kzlst.h);
// - TfrmMoreKZ "Werte der Kostenträger" / "Werte der Kostenstellen": picks a
//   value of one cost unit or cost centre, named as the catalogue names it.
// On a protected project every command that changes something is disabled;
// the editor shows read-only and closes as cancelled.
//
// Moving a key figure or a group up or down reports a data change: the order
// is saved with the project.

#include "platform/ui/userwin.h"

#include "calc/run/kzlst.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace model {
class TParser;
}

namespace platform {
class UiServices;
}

namespace calc {

class TKZ;
class TKZGroupeList;
class TKZList;

class TfrmKZList : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmKZList(TKZList& keyFigures, QWidget* parent = nullptr);
    ~TfrmKZList() override;

    // The dialog closed with the calculate button.
    bool CalculateChosen() const { return m_calculate; }
    QString Title() const;

    void NewKZClick();
    void DeleteKZClick();
    void DefineKZClick();
    void MoveKZ(int delta);
    void CalcClick();
    void NewGroupeClick();
    void DeleteGroupeClick();
    void RenameGroupeClick();
    void MoveGroupe(int delta);
    void LoadClick();
    void SaveClick();

private:
    QWidget* BuildKZPage();
    QWidget* BuildGroupePage();
    void FillKZ(int select);
    void FillGroupes(int select);
    void UpdateButtons();
    int CurrentKZ() const;
    int CurrentGroupe() const;

    TKZList& m_list;
    TKZGroupeList* m_groups;
    bool m_calculate = false;
    QLineEdit* m_titleEdit = nullptr;
    QTabWidget* m_pages = nullptr;
    QTreeWidget* m_kzView = nullptr;
    QPushButton *m_newKZ = nullptr, *m_deleteKZ = nullptr, *m_defineKZ = nullptr;
    QToolButton *m_kzUp = nullptr, *m_kzDown = nullptr, *m_calc = nullptr;
    QListWidget* m_groupeBox = nullptr;
    QPushButton *m_newGroupe = nullptr, *m_deleteGroupe = nullptr, *m_renameGroupe = nullptr;
    QToolButton *m_groupeUp = nullptr, *m_groupeDown = nullptr;
    QPushButton *m_load = nullptr, *m_save = nullptr;
};

class TfrmKZ : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Reads "KZ.LST": a missing file raises platform::EInOutError before
    // anything shows.
    explicit TfrmKZ(TKZ& keyFigure, QWidget* parent = nullptr);
    ~TfrmKZ() override;

    const TKZCatalogue& Catalogue() const { return m_catalogue; }
    model::TParser* Parser() const { return m_parser; }

    // "<<  übernehmen": the selected catalogue entry at the caret.
    void TakeClick();
    // "KT..." / "KST...": a value picked from single nodes at the caret.
    void MoreClick(bool costCentres);
    void OkClick();

private:
    void FillTree();
    void UpdateTake();

    TKZ& m_kz;
    TKZList& m_list;
    TKZCatalogue m_catalogue;
    QLineEdit *m_nameEdit = nullptr, *m_shortNameEdit = nullptr, *m_unitEdit = nullptr;
    QComboBox* m_groupeBox = nullptr;
    model::TParser* m_parser = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton *m_take = nullptr, *m_kt = nullptr, *m_kst = nullptr, *m_ok = nullptr;
};

class TfrmMoreKZ : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmMoreKZ(TKZList& keyFigures, bool costCentres, QWidget* parent = nullptr);
    ~TfrmMoreKZ() override;

    // "KT : " / "KST : " + the node's text + ", " + the value's text; empty
    // while the right selection is no leaf.
    QString Result() const;

private:
    void UpdateTake();

    bool m_costCentres;
    QTreeView* m_nodeTree = nullptr;
    QTreeWidget* m_valueTree = nullptr;
    QPushButton* m_take = nullptr;
};

// The list dialog; after the calculate button the key-figure table is shown
// with the title (positions renewed first). True when it closed with
// "Schließen" or the calculate button.
bool EditKZList(TKZList& keyFigures, QWidget* parent = nullptr);

// Registers "TfrmKZList" (TKZList) and "TfrmKZ" (TKZ).
void RegisterKZDialogs(platform::UiServices& ui);

} // namespace calc
