#pragma once
// The dialogs of a cost centre ("Kostenstelle definieren", TfrmKSTInhalt)
// and of a cost unit ("Kostenträger definieren", TfrmKTInhalt), both built on
// TfrmTabInhalt, and the configuration of the cells a node uses
// (TfrmConfigInhalt with TfrmConfigKST and TfrmConfigKT).
//
// TfrmTabInhalt shows the parameter cells the node uses (a list in the
// normal mode, a click grid of parameters and types in the types mode) and
// lets the user set a cell's time dynamics, configure the cells, book the
// node's accounts, write notes and show the node's tables. What needs no
// widget lives in structure/inhaltedit.h.
//
// The dialogs edit the node's value (TKSTInhalt::TValue, TKTInhalt::TValue),
// read when they open, and apply it on OK: one change of the project, marked
// once. Cell and configuration edits change only the dialog's copy of the
// node's cells, which is part of the value; the use counts of the parameter
// table move when the Apply stores them. Cancel therefore leaves the node,
// the table and the project's flags as they were. Without edit permission
// nothing can be changed: the fields and OK are disabled, and the cell edit
// keeps nothing. A booking is an edit of its own, written by the booking
// dialog's OK.
//
// RegisterInhaltDialogs installs both dialogs as the editors of
// TKSTInhalt::Edit and TKTInhalt::Edit.

#include "platform/ui/userwin.h"
#include "structure/inhaltedit.h"
#include "structure/strukt.h"

#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QGridLayout;

namespace model {
class TIntEdit;
}

namespace platform {
class UiServices;
}

namespace platform::ui {
class TClickGrid;
}

namespace structure {

class TfrmBookKA;
class TKSTInhalt;
class TKTInhalt;
class TParamAccess;
class TParamList;
class TTabInhalt;

// ------------------------------------------------------------ configuration

class TfrmConfigInhalt : public platform::ui::TUserWin {
    Q_OBJECT

public:
    ~TfrmConfigInhalt() override;

    // KSTParamList (kind KST) or KTParamList (kind KT).
    void SetKind(StructureKind kind);
    // "Kostenstelle " or "Kostenträger " + "\"name\" konfigurieren".
    void SetNodeName(const QString& name);
    // Lists every parameter and every column of the table, checked as the
    // configuration says; outside the types mode without the column list.
    void SetItems(const TCellConfig& config);
    TCellConfig GetItems() const;

    // "alle ein" / "alle aus" of a list (the parameters or the types).
    void btnOnClick(QListWidget* list);
    void btnOffClick(QListWidget* list);

protected:
    TfrmConfigInhalt(QWidget* parent, const QString& contextKey, bool typesMode);

private:
    void cbxDblClick(QListWidget* list);
    void SetAll(QListWidget* list, bool on);

    TParamList* m_params = nullptr;
    StructureKind m_kind = StructureKind::KST;
    bool m_typesMode = false;

    QListWidget* m_paramList = nullptr;
    QListWidget* m_propList = nullptr;
    QWidget* m_propPanel = nullptr;
};

class TfrmConfigKST : public TfrmConfigInhalt {
    Q_OBJECT
public:
    explicit TfrmConfigKST(QWidget* parent = nullptr, bool typesMode = false);
};

class TfrmConfigKT : public TfrmConfigInhalt {
    Q_OBJECT
public:
    explicit TfrmConfigKT(QWidget* parent = nullptr, bool typesMode = false);
};

// ------------------------------------------------------------ node dialog base

class TfrmTabInhalt : public platform::ui::TUserWin {
    Q_OBJECT

public:
    ~TfrmTabInhalt() override;

    // Builds the cell view from the contents and sets the dialog editable
    // when the project may be changed.
    void FillFromContents();

    // The cell at a visible row and column of the view: the time-dynamics
    // dialog of its cell. Positions outside the view do nothing.
    void EditCell(int row, int column);

    void btnBookClick();
    void btnConfigClick();
    // tag 0 the parameter table, 1 the cost report.
    void bbnTabClick(int tag);
    void spbEditClick();

    // Whether the configuration or a cell was edited since the dialog opened.
    bool Changed() const { return m_changed; }
    bool IsBranch() const;
    TTabInhalt& Contents() const { return m_contents; }
    // The view of the cells: a list in the normal mode, a grid in the types
    // mode; nullptr while there is none.
    QTreeWidget* CellList() const { return m_list; }
    platform::ui::TClickGrid* CellGrid() const { return m_grid; }
    const TCellsInUse& Cells() const { return m_cells; }
    // The dialog's copy of the node's cells, as edited so far.
    const TCellValues& CellValues() const { return m_cellValues; }

protected:
    TfrmTabInhalt(QWidget* parent, TTabInhalt& contents, StructureKind kind, const QString& contextKey,
                  bool typesMode);

    // The pre-booking event: whether the booking dialog shows its
    // apportionment controls.
    virtual bool BookingApportionment() const = 0;
    // The OK handler: applies the dialog's value to the contents; false when
    // it was refused (the dialog stays, at the field a rule names).
    virtual bool Apply() = 0;

    // Parts of the window the descendants fill in.
    QGridLayout* Fields() const { return m_fields; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* BookButton() const { return m_book; }
    QPushButton* ConfigButton() const { return m_config; }
    StructureKind Kind() const { return m_kind; }
    bool Editable() const { return m_editable; }
    // Reads the number field; a text that is no whole number shows a message
    // and answers false.
    static bool ReadNumber(model::TIntEdit* edit, std::int32_t& number);

    void done(int result) override;

private:
    void BuildCellView();
    void ClearCellView();
    void RefreshCellText(int row, int column);
    void OkClick();
    void ShowNoteSign();
    QString NodeKindText() const;

    TTabInhalt& m_contents;
    StructureKind m_kind;
    bool m_typesMode;
    bool m_changed = false;
    bool m_editable = true;
    TCellValues m_cellValues;
    TCellsInUse m_cells;

    QGridLayout* m_fields = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_notes = nullptr;
    QLabel* m_noteSign = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    QLabel* m_info = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::ui::TClickGrid* m_grid = nullptr;
    QPushButton* m_config = nullptr;
    QPushButton* m_book = nullptr;
    QPushButton* m_paramTab = nullptr;
    QPushButton* m_costTab = nullptr;
    QPushButton* m_ok = nullptr;
};

// ------------------------------------------------------------ cost centre

class TfrmKSTInhalt : public TfrmTabInhalt {
    Q_OBJECT

public:
    // typesMode: the cells are shown and configured by column.
    TfrmKSTInhalt(QWidget* parent, TKSTInhalt& contents, bool typesMode = false);
    ~TfrmKSTInhalt() override;

    void cboArtChange();
    void cboUmlageChange();
    void btnUmlageClick();
    const TUmlageEdit& Umlage() const { return *m_umlage; }

protected:
    bool BookingApportionment() const override;
    bool Apply() override;

private:
    void ShowUmlage();

    TKSTInhalt& m_kst;
    std::unique_ptr<TUmlageEdit> m_umlage;
    bool m_showing = false;

    model::TIntEdit* m_nr = nullptr;
    QComboBox* m_art = nullptr;
    QLabel* m_umlageLabel = nullptr;
    QComboBox* m_umlageBox = nullptr;
    QPushButton* m_umlageButton = nullptr;
    QLabel* m_paramLabel = nullptr;
};

// ------------------------------------------------------------ cost unit

class TfrmKTInhalt : public TfrmTabInhalt {
    Q_OBJECT

public:
    TfrmKTInhalt(QWidget* parent, TKTInhalt& contents, bool typesMode = false);
    ~TfrmKTInhalt() override;

protected:
    bool BookingApportionment() const override { return true; }
    bool Apply() override;

private:
    TKTInhalt& m_kt;
    model::TIntEdit* m_nr = nullptr;
    QComboBox* m_group = nullptr;
};

// The dialogs follow the session's types mode.
void RegisterInhaltDialogs(platform::UiServices& ui, const TParamAccess& access);

} // namespace structure
