/*
 * Shows a parameter table in one of two views and changes it in place, so closing has nothing to
 * save. The ordinary mode lists the parameters with the status of their first cell; the types mode
 * shows a grid of parameters by columns. SetList has to come before the commands do anything.
 * Adding, deleting and moving run as one watched change, after which Fill rebuilds the view and
 * the buttons; editing a single parameter or cell refreshes just its own texts. The registered
 * editor runs the dialog and switches the mode afterwards.
 */
#include "structure/ui/paramtabdlg.h"

#include "platform/uiservices.h"
#include "shell/project.h"
#include "platform/ui/grids.h"
#include "shell/watchit.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/ui/paramdlg.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace structure {

namespace {

// The list's columns.
constexpr int kStatusColumn = 3;
constexpr int kFixedColumnWidth = 80;

QPushButton* PictureButton(const QIcon& icon, const QString& hint, const char* name, QWidget* parent)
{
    QPushButton* button = platform::ui::MakeButton(QString(), name, parent);
    button->setIcon(icon);
    button->setToolTip(hint);
    return button;
}

// A small time course: the picture of the button that edits one.
QIcon TimeCourseIcon()
{
    // A new pixmap has undefined content, hence the fill. y grows downwards, so the course climbs
    // from (3, 12) to (15, 3), with a small dip at (9, 10).
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(2, 1, 2, 14);
    painter.drawLine(2, 14, 15, 14);
    painter.setPen(QPen(QColor(0, 0, 160), 2));
    const QPoint points[] = {{3, 12}, {6, 9}, {9, 10}, {12, 5}, {15, 3}};
    painter.drawPolyline(points, 5);
    return QIcon(pixmap);
}

} // namespace

TfrmVorgTab::TfrmVorgTab(bool costCentres, bool typesMode, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmVorgTab")), m_costCentres(costCentres),
      m_typesMode(typesMode)
{
    setObjectName(QStringLiteral("frmVorgTab"));

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("pnlGrid"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setFrameShadow(QFrame::Sunken);
    m_emptyLabel = new QLabel(QStringLiteral("keine Parameter angelegt"), m_panel);
    m_emptyLabel->setObjectName(QStringLiteral("lblEmpty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_emptyLabel);

    m_newRowButton = platform::ui::MakeButton(QStringLiteral("Neuer Parameter..."), "btnNewRow", this);
    m_newColButton = platform::ui::MakeButton(QStringLiteral("Neuer Typ"), "btnNewCol", this);
    m_changeRowButton = platform::ui::MakeButton(QStringLiteral("Parameter ändern..."), "btnChangeRow", this);
    m_changeColButton = platform::ui::MakeButton(QStringLiteral("Typ ändern..."), "btnChangeCol", this);
    m_delRowButton = platform::ui::MakeButton(QStringLiteral("Parameter löschen"), "btnDelRow", this);
    m_delColButton = platform::ui::MakeButton(QStringLiteral("Typ löschen"), "btnDelCol", this);
    m_ftButton = PictureButton(TimeCourseIcon(), QStringLiteral("Zeitverlauf des Parameters"), "btnFT", this);
    m_upButton = PictureButton(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("nach oben"), "bbnUp", this);
    m_downButton =
        PictureButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("nach unten"), "bbnDown", this);
    m_okButton = platform::ui::MakeButton(QStringLiteral("Schließen"), "btnOK", this);
    m_okButton->setDefault(true);
    QPushButton* help = platform::ui::MakeButton(QStringLiteral("&Hilfe"), "btnHelp", this);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(m_ftButton);
    pictures->addWidget(m_upButton);
    pictures->addWidget(m_downButton);
    pictures->addStretch(1);
    auto* commands = new QVBoxLayout;
    for (QPushButton* button : {m_newRowButton, m_newColButton, m_changeRowButton, m_changeColButton,
                                m_delRowButton, m_delColButton})
        commands->addWidget(button);
    commands->addLayout(pictures);
    commands->addStretch(1);
    commands->addWidget(m_okButton);
    commands->addWidget(help);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(commands);
    setMinimumSize(560, 300);

    // Each mode hides the other's commands.
    const std::vector<QPushButton*> otherMode =
        m_typesMode ? std::vector<QPushButton*>{m_ftButton, m_upButton, m_downButton}
                    : std::vector<QPushButton*>{m_newColButton, m_changeColButton, m_delColButton};
    // Hiding alone would leave them enabled. UpdateButtons touches only the buttons of its own
    // mode, so it does not enable these again.
    for (QPushButton* button : otherMode) {
        button->hide();
        button->setEnabled(false);
    }

    connect(m_newRowButton, &QPushButton::clicked, this, &TfrmVorgTab::NewRowClick);
    connect(m_changeRowButton, &QPushButton::clicked, this, &TfrmVorgTab::ChangeRowClick);
    connect(m_delRowButton, &QPushButton::clicked, this, &TfrmVorgTab::DelRowClick);
    connect(m_ftButton, &QPushButton::clicked, this, &TfrmVorgTab::FTClick);
    connect(m_upButton, &QPushButton::clicked, this, &TfrmVorgTab::UpClick);
    connect(m_downButton, &QPushButton::clicked, this, &TfrmVorgTab::DownClick);
    connect(m_newColButton, &QPushButton::clicked, this, &TfrmVorgTab::NewColClick);
    connect(m_changeColButton, &QPushButton::clicked, this, &TfrmVorgTab::ChangeColClick);
    connect(m_delColButton, &QPushButton::clicked, this, &TfrmVorgTab::DelColClick);
    // The keys held while the button is pressed (mouse or keyboard) arrive
    // with that input event.
    connect(m_okButton, &QPushButton::clicked, this,
            [this] { CloseClick(QGuiApplication::keyboardModifiers()); });

    QString caption = m_costCentres ? QStringLiteral("Kostenstellenparameter") : QStringLiteral("Kostenträgerparameter");
    if (m_typesMode)
        caption += QStringLiteral(" und -typen");
    SetCaption(caption);
    FinishSetup();
    m_editable = IsEditable();
}

TfrmVorgTab::~TfrmVorgTab() = default;

// Keeps only a pointer, so the table must outlive the dialog. The permission is taken first
// because Fill already uses it for the titles and the buttons.
void TfrmVorgTab::SetList(TParamList& table)
{
    m_table = &table;
    m_editable = table.Watcher().IsWriteAllowed();
    SetEditable(m_editable);
    Fill(0, 0);
}

// ------------------------------------------------------------ the view

int TfrmVorgTab::SelectedParam() const
{
    if (!m_table)
        return -1;
    // Both views are turned into the table's row, counted from 0. A list without a current item
    // gives -1. In the grid, row 0 holds the headings, so grid row 1 is parameter 0 and the
    // headings give -1. With 3 parameters a result of 3 is refused as well.
    int row = -1;
    if (m_list)
        row = m_list->indexOfTopLevelItem(m_list->currentItem());
    else if (m_grid)
        row = m_grid->SelectedRow() - 1;
    return row >= 0 && row < m_table->Count() ? row : -1;
}

int TfrmVorgTab::SelectedColumn() const
{
    if (!m_table || !m_grid)
        return -1;
    const int column = m_grid->SelectedCol() - 1;
    return column >= 0 && column < m_table->GetPropertyCount() ? column : -1;
}

void TfrmVorgTab::RemoveViews()
{
    // Deleting a widget also takes it out of the panel's layout. The pointers must be cleared with
    // it: other methods tell from them which view exists, and the next fill builds a new one where
    // it finds null.
    delete m_list;
    m_list = nullptr;
    delete m_grid;
    m_grid = nullptr;
}

void TfrmVorgTab::Fill(int row, int column)
{
    if (!m_table)
        return;
    // FillList and FillGrid clamp the selection to 0..Count-1, a range that would be upside down
    // for an empty table, so they are called only with rows present. UpdateButtons comes last
    // because the fill blocks the view's selection signals.
    const bool any = m_table->Count() > 0;
    m_emptyLabel->setVisible(!any);
    if (!any)
        RemoveViews();
    else if (m_typesMode)
        FillGrid(row, column);
    else
        FillList(row);
    UpdateButtons();
}

QString TfrmVorgTab::RowTitle(int row) const
{
    const TParam* param = m_table->GetParam(row);
    if (!param)
        return {};
    QString title = param->GetName();
    if (!param->GetUnitName().isEmpty())
        title += QStringLiteral(" [") + param->GetUnitName() + QLatin1Char(']');
    return title;
}

void TfrmVorgTab::FillList(int row)
{
    if (!m_list) {
        m_list = new QTreeWidget(m_panel);
        m_list->setObjectName(QStringLiteral("lvParams"));
        m_list->setRootIsDecorated(false);
        m_list->setItemsExpandable(false);
        m_list->setUniformRowHeights(true);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Abkürzung"), QStringLiteral("Einheit"),
                                 QStringLiteral("Status")});
        QHeaderView* header = m_list->header();
        header->setStretchLastSection(false);
        // Without this the header sends no sectionClicked, and a click on the "Status" heading
        // could not open the time course of the selected parameter.
        header->setSectionsClickable(true);
        header->setSectionsMovable(false);
        // The name takes what the three narrow columns leave.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c <= kStatusColumn; ++c) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, kFixedColumnWidth);
        }
        static_cast<QVBoxLayout*>(m_panel->layout())->addWidget(m_list);
        connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
        // A click opens the parameter's dialog except in the status column. There a click only
        // selects, and the double click below opens the time course.
        connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int column) {
            if (column != kStatusColumn)
                ChangeRowClick();
        });
        connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
            if (column == kStatusColumn)
                FTClick();
        });
        connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
            if (section == kStatusColumn)
                FTClick();
        });
    }
    // clear and setCurrentItem would otherwise run UpdateButtons on a half-filled list through
    // currentItemChanged.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (int i = 0; i < m_table->Count(); ++i) {
        // The constructor appends the item to the list, which owns it. It has to exist before the
        // two calls below, which look it up by its index and skip a missing one.
        new QTreeWidgetItem(m_list);
        ShowParam(i);
        ShowStatus(i, 0);
    }
    // A narrow column widens to its longest text ("Stück/Monat"), never
    // below its usual width.
    for (int c = 1; c <= kStatusColumn; ++c) {
        // A heading of 60 pixels and a longest text of 95 give 95 + 12 = 107; with a text of 40
        // the heading's 60 stays and the usual 80 wins. Starting from the heading lets a column
        // shrink again.
        int width = m_list->header()->sectionSizeHint(c);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            width = std::max(width, m_list->fontMetrics().horizontalAdvance(m_list->topLevelItem(i)->text(c)) + 12);
        m_list->header()->resizeSection(c, std::max(kFixedColumnWidth, width));
    }
    // After the last of 3 parameters was deleted, row 2 comes in with Count 2 and is clamped to 1,
    // the new last line.
    const int selected = std::clamp(row, 0, m_table->Count() - 1);
    m_list->setCurrentItem(m_list->topLevelItem(selected));
    m_list->scrollToItem(m_list->currentItem());
}

void TfrmVorgTab::FillGrid(int row, int column)
{
    if (!m_grid) {
        m_grid = new platform::ui::TClickGrid(m_panel);
        m_grid->setObjectName(QStringLiteral("grdParams"));
        m_grid->SetHeaderColor(QColor(0xFF, 0xFF, 0xC0));
        static_cast<QVBoxLayout*>(m_panel->layout())->addWidget(m_grid);
        // The grid reports the column before the row and counts its headings, while EditCell takes
        // the row first and counts from 0: column 2, row 3 becomes EditCell(2, 1).
        connect(m_grid, &platform::ui::TClickGrid::OnCellActivate, this,
                [this](platform::ui::TClickGrid*, int col, int r) { EditCell(r - 1, col - 1); });
        connect(m_grid, &platform::ui::TClickGrid::OnColumnHeaderClick, this,
                [this](platform::ui::TClickGrid*, int col) { RenameColumn(col - 1); });
        connect(m_grid, &platform::ui::TClickGrid::OnRowHeaderClick, this,
                [this](platform::ui::TClickGrid*, int r) { EditParam(r - 1); });
        connect(m_grid, &platform::ui::TClickGrid::OnSelectionChange, this, [this] { UpdateButtons(); });
    }
    // Title clicks only come while titles may change.
    m_grid->SetRenameAllowed(m_editable);
    const QSignalBlocker blocker(m_grid);
    m_grid->Clear();
    // One extra column and row hold the titles: 3 parameters with 2 types make a grid of 3 columns
    // and 4 rows, and the table's cell (r, c) sits at grid column c + 1, row r + 1.
    m_grid->SetColCount(m_table->GetPropertyCount() + 1);
    m_grid->SetRowCount(m_table->Count() + 1);
    for (int c = 0; c < m_table->GetPropertyCount(); ++c)
        m_grid->SetCellText(c + 1, 0, m_table->GetProperty(c)->columnName, false);
    for (int r = 0; r < m_table->Count(); ++r) {
        ShowParam(r);
        for (int c = 0; c < m_table->GetPropertyCount(); ++c)
            ShowStatus(r, c);
    }
    m_grid->AutoSizeColumns();
    // Clamped in the table's own counting first, then shifted past the headings: a column of -1,
    // when none was selected, becomes 0 and then grid column 1. The clamp needs at least one
    // column in the table.
    const int selectedRow = std::clamp(row, 0, m_table->Count() - 1) + 1;
    const int selectedCol = std::clamp(column, 0, m_table->GetPropertyCount() - 1) + 1;
    m_grid->SelectCellAt(selectedCol, selectedRow);
    m_grid->MakeVisible(selectedCol, selectedRow);
}

void TfrmVorgTab::ShowParam(int row)
{
    const TParam* param = m_table->GetParam(row);
    if (!param)
        return;
    if (m_list) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
            item->setText(0, param->GetName());
            item->setText(1, param->GetShortName());
            item->setText(2, param->GetUnitName());
        }
    } else if (m_grid) {
        m_grid->SetCellText(0, row + 1, RowTitle(row), true);
    }
}

void TfrmVorgTab::ShowStatus(int row, int column)
{
    // Showing a status makes the cell: every shown cell exists afterwards.
    const TTabObject* cell = m_table->GetCell(row, column);
    const QString status = cell ? cell->GetStatusText() : QStringLiteral("leer");
    if (m_list) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setText(kStatusColumn, status);
    } else if (m_grid) {
        m_grid->SetCellText(column + 1, row + 1, status, false);
    }
}

void TfrmVorgTab::UpdateButtons()
{
    // Activating the window can lead here through event before SetList has run.
    if (!m_table)
        return;
    const int selected = SelectedParam();
    const TParam* param = m_table->GetParam(selected);
    const bool deletable = m_editable && param && param->GetUseCount() == 0;
    m_newRowButton->setEnabled(m_editable);
    if (m_typesMode) {
        const bool grid = m_editable && m_grid;
        m_newColButton->setEnabled(grid);
        m_changeRowButton->setEnabled(grid);
        m_changeColButton->setEnabled(grid);
        m_delRowButton->setEnabled(grid && deletable);
        m_delColButton->setEnabled(grid && m_table->GetPropertyCount() > 1);
    } else {
        // Changing and the time course ask for no edit permission, because their dialogs also
        // serve for looking. Moving stops at the ends: with 3 parameters row 0 cannot go up and
        // row 2 cannot go down.
        const bool line = m_list && param;
        m_changeRowButton->setEnabled(line);
        m_ftButton->setEnabled(line);
        m_delRowButton->setEnabled(line && deletable);
        m_upButton->setEnabled(line && m_editable && selected > 0);
        m_downButton->setEnabled(line && m_editable && selected < m_table->Count() - 1);
    }
}

// ------------------------------------------------------------ commands

bool TfrmVorgTab::ChangeTable(const std::function<void()>& step)
{
    // Runs step as one watched change of the table. On false the calling command stops without
    // refreshing the view, so a new command has to test the result too.
    return m_table->Watcher().Change(step);
}

void TfrmVorgTab::NewRowClick()
{
    // The watcher is asked again at each changing command; m_editable only holds what it answered
    // when SetList ran.
    if (!m_table || !m_table->Watcher().IsWriteAllowed())
        return;
    // The dialog edits the new parameter's value only; the parameter joins
    // the table with it as one change, marked once.
    std::unique_ptr<TParam> param = m_table->NewParam();
    TParam::TValue value;
    if (!EditNewParam(*param, value, m_costCentres, this))
        return;
    // The table takes over the parameter inside the step; until then the local pointer owns it,
    // and cancelling the dialog frees it. The value is stored first because param is empty after
    // the move.
    if (!ChangeTable([&] {
            param->StoreValues(value);
            m_table->AddParam(std::move(param));
        }))
        return;
    Fill(m_table->Count() - 1, SelectedColumn());
}

void TfrmVorgTab::ChangeRowClick()
{
    EditParam(SelectedParam());
}

void TfrmVorgTab::EditParam(int row)
{
    if (!m_table)
        return;
    // ChangeRowClick passes SelectedParam's -1 on unchecked, so the null test is what handles a
    // missing selection.
    TParam* param = m_table->GetParam(row);
    if (!param)
        return;
    // The dialog opens without edit permission too, to show the parameter;
    // its OK is then disabled.
    if (param->Edit())
        ShowParam(row);
    if (m_grid)
        m_grid->AutoSizeColumns();
    UpdateButtons();
}

void TfrmVorgTab::DelRowClick()
{
    const int row = SelectedParam();
    if (!m_table || row < 0 || !m_table->Watcher().IsWriteAllowed())
        return;
    // A parameter in use stays, and its refusal changes nothing.
    const TParam* param = m_table->GetParam(row);
    if (!param || param->GetUseCount() > 0 || !ChangeTable([&] { m_table->DeleteParam(row); }))
        return;
    Fill(row, SelectedColumn());
}

void TfrmVorgTab::FTClick()
{
    const int row = SelectedParam();
    if (row >= 0)
        EditCell(row, 0);
}

void TfrmVorgTab::EditCell(int row, int column)
{
    if (!m_table)
        return;
    // No permission is asked, since a cell may also be opened just for viewing. The status is
    // written anew only when Edit returns true.
    TTabObject* cell = m_table->GetCell(row, column);
    if (!cell)
        return;
    if (cell->Edit())
        ShowStatus(row, column);
}

void TfrmVorgTab::UpClick()
{
    MoveParam(-1);
}

void TfrmVorgTab::DownClick()
{
    MoveParam(1);
}

void TfrmVorgTab::MoveParam(int delta)
{
    const int row = SelectedParam();
    const int target = row + delta;
    // row and target are checked apart: without a selection row is -1, and moving down gives
    // target 0, which may well exist. At the ends target is -1 or Count, for which GetParam has to
    // give null.
    if (!m_table || row < 0 || !m_table->GetParam(target) || !m_table->Watcher().IsWriteAllowed())
        return;
    if (!ChangeTable([&] { m_table->ExchangeParams(row, target); }))
        return;
    Fill(target);
}

void TfrmVorgTab::NewColClick()
{
    if (!m_table || !m_grid || !m_table->Watcher().IsWriteAllowed())
        return;
    QString name;
    // The name comes back through the argument; on false the table stays untouched. Fill later
    // rebuilds the grid from the table, so the table decides which columns are shown.
    if (!m_grid->AddColumn(name, true, true))
        return;
    if (!ChangeTable([&] { m_table->AddColumn(name); }))
        return;
    Fill(SelectedParam(), m_table->GetPropertyCount() - 1);
}

void TfrmVorgTab::ChangeColClick()
{
    RenameColumn(SelectedColumn());
}

void TfrmVorgTab::RenameColumn(int column)
{
    if (!m_table || !m_table->Watcher().IsWriteAllowed())
        return;
    TProperty* property = m_table->GetProperty(column);
    if (!property)
        return;
    // A cancelled input gives no value, and a name left as it was counts the same: neither reaches
    // ChangeTable, so nothing is marked as changed.
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("Eigenschaft ändern"), QStringLiteral("Neue Bezeichnung der Eigenschaft :"), property->columnName);
    // A new name is a change of the project like any other: it is saved.
    if (!name || *name == property->columnName || !ChangeTable([&] { property->columnName = *name; }))
        return;
    if (m_grid)
        m_grid->SetCellText(column + 1, 0, *name, true);
}

void TfrmVorgTab::DelColClick()
{
    const int column = SelectedColumn();
    // One column has to remain, since the list mode works on column 0 and the grid needs a cell to
    // select.
    if (!m_table || column < 0 || m_table->GetPropertyCount() <= 1 || !m_table->Watcher().IsWriteAllowed())
        return;
    const int row = SelectedParam();
    if (!ChangeTable([&] { m_table->DeleteColumn(column); }))
        return;
    Fill(row, column);
}

void TfrmVorgTab::CloseClick(Qt::KeyboardModifiers modifiers)
{
    // Both keys have to be held; others such as Alt do not matter. Without the two no password is
    // asked, and a refused one still closes the dialog, with the mode unchanged.
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    if ((modifiers & both) == both && shell::AskPassword(TypesModeCodeHash()))
        m_modeChanged = true;
    accept();
}

// ------------------------------------------------------------ events

bool TfrmVorgTab::event(QEvent* e)
{
    // The base has to come first; otherwise its restoring would overwrite what UpdateButtons sets.
    const bool result = platform::ui::TUserWin::event(e);
    // Coming back from a dialog the base puts back the buttons as they were
    // when it left; what that dialog changed decides them now.
    if (e->type() == QEvent::WindowActivate)
        UpdateButtons();
    return result;
}

// With no modifiers passed, Escape leads to no password question even while Shift and Control are
// held. The dialog ends with accept here too, so exec reports Accepted.
void TfrmVorgTab::reject()
{
    // "Schließen" is the cancel button as well: Escape and the window's close
    // button close as it does. The table was changed in place; there is
    // nothing to take back.
    CloseClick(Qt::NoModifier);
}

// ------------------------------------------------------------ wiring

void RegisterParamTableDialogs(platform::UiServices& ui, TParamAccess& access)
{
    // access is captured by reference and has to outlive the registered editors; costCentres is
    // copied, since it is gone when tableEditor returns.
    const auto tableEditor = [&access](bool costCentres) {
        return [costCentres, &access](TEditTableRequest& request) {
            if (!request.table)
                return false;
            TfrmVorgTab dialog(costCentres, access.TypesMode(), QApplication::activeWindow());
            dialog.SetList(*request.table);
            const bool ok = dialog.exec() == QDialog::Accepted;
            // Read after exec, when CloseClick has decided. The mode is turned over, not set, so
            // the same keys lead into the types mode and out of it, from the next dialog on.
            request.modeChange = dialog.ModeChanged();
            if (request.modeChange)
                access.SetTypesMode(!access.TypesMode());
            return ok;
        };
    };
    ui.RegisterEditor(QStringLiteral("TfrmKTTab"), tableEditor(false));
    ui.RegisterEditor(QStringLiteral("TfrmKSTTab"), tableEditor(true));
}

} // namespace structure
