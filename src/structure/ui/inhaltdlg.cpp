/*
 * Dialogs for the contents of one cost centre or cost unit: a base with name, notes, cell view and
 * command buttons, and a smaller dialog that picks the parameters and types in use. The base works
 * on m_cellValues, taken from the contents at construction; cell edits and configuration change
 * these values and set m_changed, and closing with OK goes through Apply first. BuildCellView
 * derives m_cells, the used rows and columns, from them, so positions in the view have to be
 * translated through m_cells before they index parameters or cells. A new configuration therefore
 * rebuilds the view, while a cell edit refreshes one text.
 */
#include "structure/ui/inhaltdlg.h"

#include "model/timedynamics.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "platform/ui/grids.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/ktinhalt.h"
#include "structure/nodereports.h"
#include "structure/notes.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/tabinhalt.h"
#include "structure/ui/bookkadlg.h"
#include "structure/ui/picklists.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace structure {

namespace {

// The row title of a parameter in the grid: its name, with " [unit]" when it
// has a unit.
QString GridRowTitle(const TParam& param)
{
    if (param.GetUnitName().isEmpty())
        return param.GetName();
    return param.GetName() + QStringLiteral(" [") + param.GetUnitName() + QLatin1Char(']');
}

} // namespace

// ------------------------------------------------------------ configuration

TfrmConfigInhalt::TfrmConfigInhalt(QWidget* parent, const QString& contextKey, bool typesMode)
    : platform::ui::TUserWin(parent, contextKey), m_typesMode(typesMode)
{
    setWindowTitle(QStringLiteral("Kostenträger konfigurieren"));

    // Builds one captioned check list with its two buttons. The panel is the return value; the
    // list itself is handed back through the reference parameter, so that m_paramList and
    // m_propList are set by the calls below.
    auto makeList = [this](const QString& caption, const char* listName, const char* onName, const char* offName,
                           QListWidget*& list) {
        auto* panel = new QWidget(this);
        auto* label = new QLabel(caption, panel);
        list = new QListWidget(panel);
        list->setObjectName(QLatin1String(listName));
        label->setBuddy(list);
        QPushButton* on = platform::ui::MakeButton(QStringLiteral("alle ein"), onName, panel);
        QPushButton* off = platform::ui::MakeButton(QStringLiteral("alle aus"), offName, panel);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(on);
        buttons->addSpacing(4);
        buttons->addWidget(off);
        buttons->addStretch(1);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->addWidget(list, 1);
        layout->addLayout(buttons);
        // The handlers run long after this call has returned, so they keep their own copy of the
        // pointer.
        QListWidget* target = list;
        connect(on, &QPushButton::clicked, this, [this, target] { btnOnClick(target); });
        connect(off, &QPushButton::clicked, this, [this, target] { btnOffClick(target); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, target] { cbxDblClick(target); });
        return panel;
    };
    QWidget* paramPanel =
        makeList(QStringLiteral("verwendete Parameter :"), "cbxParams", "btnParamsOn", "btnParamsOff", m_paramList);
    m_propPanel =
        makeList(QStringLiteral("verwendete Typen :"), "cbxPropertys", "btnPropsOn", "btnPropsOff", m_propList);

    const TButtonRow buttons = MakeButtonRow();
    // The permission is asked again at the click, since the button below is enabled just once,
    // when the dialog is built.
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        if (IsEditable())
            accept();
    });
    buttons.ok->setEnabled(OpenProjectWriteAllowed());

    auto* lists = new QHBoxLayout;
    lists->addWidget(paramPanel, 1);
    lists->addWidget(m_propPanel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons.layout);

    // Outside the types mode only the parameters are chosen: the dialog is
    // narrow and the types stay hidden.
    m_propPanel->setVisible(m_typesMode);
    if (m_typesMode)
        setMinimumSize(520, 320);
    else {
        setMinimumSize(380, 320);
        resize(380, 360);
    }
}

TfrmConfigInhalt::~TfrmConfigInhalt() = default;

void TfrmConfigInhalt::SetKind(StructureKind kind)
{
    // Must run before SetNodeName and SetItems: the first takes its wording from m_kind, the
    // second its rows from m_params.
    m_kind = kind;
    TPlanModel& model = CurrentModel();
    // The casts bring the two different list classes to their common base, which the conditional
    // needs as one type.
    m_params = kind == StructureKind::KT ? static_cast<TParamList*>(&model.KTParams())
                                         : static_cast<TParamList*>(&model.KSTParams());
}

void TfrmConfigInhalt::SetNodeName(const QString& name)
{
    // Gives, for example, Kostenstelle "Lager" konfigurieren.
    const QString what = m_kind == StructureKind::KT ? QStringLiteral("Kostenträger ") : QStringLiteral("Kostenstelle ");
    SetCaption(what + QLatin1Char('"') + name + QStringLiteral("\" konfigurieren"));
}

void TfrmConfigInhalt::SetItems(const TCellConfig& config)
{
    // Cleared first, so a second call replaces the entries instead of appending to them.
    m_paramList->clear();
    m_propList->clear();
    auto add = [](QListWidget* list, const QString& text, bool checked) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    if (m_params) {
        // The list row equals the parameter index, and GetItems relies on that, so the list must
        // not be sorted. A configuration shorter than the parameter list is allowed: with 3 flags
        // for 5 parameters the last two start unchecked.
        for (int i = 0; i < m_params->Count(); ++i)
            add(m_paramList, m_params->GetParam(i)->GetName(), i < int(config.params.size()) && config.params[std::size_t(i)]);
        // Filled outside the types mode too, although the panel is hidden then, so GetItems gives
        // the column flags back as they came in.
        for (int i = 0; i < m_params->GetPropertyCount(); ++i)
            add(m_propList, m_params->GetProperty(i)->columnName,
                i < int(config.columns.size()) && config.columns[std::size_t(i)]);
    }
}

TCellConfig TfrmConfigInhalt::GetItems() const
{
    TCellConfig config;
    // The flags are returned by position, one per list row, in the same order SetItems used.
    for (int i = 0; i < m_paramList->count(); ++i)
        config.params.push_back(m_paramList->item(i)->checkState() == Qt::Checked);
    for (int i = 0; i < m_propList->count(); ++i)
        config.columns.push_back(m_propList->item(i)->checkState() == Qt::Checked);
    return config;
}

void TfrmConfigInhalt::SetAll(QListWidget* list, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfrmConfigInhalt::btnOnClick(QListWidget* list) { SetAll(list, true); }

void TfrmConfigInhalt::btnOffClick(QListWidget* list) { SetAll(list, false); }

void TfrmConfigInhalt::cbxDblClick(QListWidget* list)
{
    // The double click has already made its item the current one, so the list is enough to find
    // it.
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

TfrmConfigKST::TfrmConfigKST(QWidget* parent, bool typesMode)
    : TfrmConfigInhalt(parent, QStringLiteral("TfrmConfigKST"), typesMode)
{
    setObjectName(QStringLiteral("frmConfigKST"));
    // Called by the derived constructors, not by the base, so it runs once the shared widgets
    // exist and the object name is set.
    FinishSetup();
}

TfrmConfigKT::TfrmConfigKT(QWidget* parent, bool typesMode)
    : TfrmConfigInhalt(parent, QStringLiteral("TfrmConfigKT"), typesMode)
{
    setObjectName(QStringLiteral("frmConfigKT"));
    FinishSetup();
}

// ------------------------------------------------------------ node dialog base

TfrmTabInhalt::TfrmTabInhalt(QWidget* parent, TTabInhalt& contents, StructureKind kind, const QString& contextKey,
                             bool typesMode)
    : platform::ui::TUserWin(parent, contextKey), m_contents(contents), m_kind(kind), m_typesMode(typesMode),
      m_cellValues(contents.CellValues())
{
    const bool costCentre = kind == StructureKind::KST;

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_name->setMaxLength(255);
    auto* nameLabel = new QLabel(QStringLiteral("&Bezeichnung :"), this);
    nameLabel->setBuddy(m_name);

    m_notes = new QToolButton(this);
    m_notes->setObjectName(QStringLiteral("spbEdit"));
    m_notes->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_notes->setToolTip(costCentre ? QStringLiteral("Anmerkungen zur Kostenstelle eingeben")
                                   : QStringLiteral("Anmerkungen zum Kostenträger eingeben"));
    m_noteSign = new QLabel(this);
    m_noteSign->setObjectName(QStringLiteral("postimg"));
    m_noteSign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    // Hidden until FillFromContents has asked whether the node has a note.
    m_noteSign->setVisible(false);

    m_fields = new QGridLayout;
    // The name field spans columns 1 to 3. Columns 1 and 3 share the spare width equally, and the
    // notes button keeps its own size in column 4.
    m_fields->addWidget(nameLabel, 0, 0);
    m_fields->addWidget(m_name, 0, 1, 1, 3);
    auto* noteBox = new QHBoxLayout;
    noteBox->addWidget(m_notes);
    noteBox->addWidget(m_noteSign);
    noteBox->addStretch(1);
    m_fields->addLayout(noteBox, 0, 4);
    m_fields->setColumnStretch(1, 1);
    m_fields->setColumnStretch(3, 1);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnlGrid"));
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(m_panel);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFrameShape(QFrame::StyledPanel);
    // The label stays in the panel for good. BuildCellView shows it or hides it and puts a grid or
    // a list beside it in the same layout.
    m_panelLayout->addWidget(m_info, 1);

    m_config = platform::ui::MakeButton(QStringLiteral("&konfigurieren"), "bbnConfig", this);
    m_book = platform::ui::MakeButton(QStringLiteral("&bebuchen"), "bbnBook", this);
    m_paramTab = platform::ui::MakeButton(QStringLiteral("Parameter"), "bbnParamTab", this);
    m_paramTab->setToolTip(QStringLiteral("Tabelle für Parameter erzeugen"));
    m_costTab = platform::ui::MakeButton(QStringLiteral("Kostenarten"), "bbnKATab", this);
    m_costTab->setToolTip(QStringLiteral("Tabelle für Kostenarten erzeugen"));

    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;

    auto* commands = new QHBoxLayout;
    commands->addWidget(m_config);
    commands->addWidget(m_book);
    commands->addSpacing(12);
    commands->addWidget(m_paramTab);
    commands->addWidget(m_costTab);
    commands->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_fields);
    layout->addWidget(m_panel, 1);
    layout->addLayout(commands);
    layout->addLayout(buttons.layout);
    setMinimumSize(560, 400);

    connect(m_ok, &QPushButton::clicked, this, &TfrmTabInhalt::OkClick);
    connect(m_config, &QPushButton::clicked, this, &TfrmTabInhalt::btnConfigClick);
    connect(m_book, &QPushButton::clicked, this, &TfrmTabInhalt::btnBookClick);
    // The number tells bbnTabClick which table is wanted: 0 for the parameters, 1 for the cost
    // types.
    connect(m_paramTab, &QPushButton::clicked, this, [this] { bbnTabClick(0); });
    connect(m_costTab, &QPushButton::clicked, this, [this] { bbnTabClick(1); });
    connect(m_notes, &QToolButton::clicked, this, &TfrmTabInhalt::spbEditClick);
}

TfrmTabInhalt::~TfrmTabInhalt() = default;

bool TfrmTabInhalt::IsBranch() const
{
    // Contents without a node count as a leaf, so their cells are shown.
    return m_contents.Node() && m_contents.Node()->HasChildren();
}

QString TfrmTabInhalt::NodeKindText() const
{
    return m_kind == StructureKind::KT ? QStringLiteral("Kostenträger") : QStringLiteral("Kostenstelle");
}

void TfrmTabInhalt::FillFromContents()
{
    BuildCellView();
    // The permission is taken once here; the handlers test m_editable and do not ask the watcher
    // again.
    m_editable = m_contents.Watcher().IsWriteAllowed();
    SetEditable(m_editable);
    m_name->setReadOnly(!m_editable);
    m_ok->setEnabled(m_editable);
    // Does not depend on the write permission: a protected project can show its tables too.
    const bool tables = CanShowTables();
    m_paramTab->setEnabled(tables);
    m_costTab->setEnabled(tables);
    ShowNoteSign();
}

void TfrmTabInhalt::ShowNoteSign()
{
    bool sign = false;
    try {
        sign = m_contents.Node() && StruktNotes().HasNote(m_kind, m_contents.Node());
    } catch (const platform::Exception&) {
        // A notes table that cannot be read shows no sign; opening the notes
        // says why.
    }
    m_noteSign->setVisible(sign);
}

void TfrmTabInhalt::ClearCellView()
{
    // Deleting the widget also takes it out of the panel layout and cuts its connections. The
    // pointers must become null, because RefreshCellText uses them to tell which view exists.
    delete m_list;
    m_list = nullptr;
    delete m_grid;
    m_grid = nullptr;
}

void TfrmTabInhalt::BuildCellView()
{
    ClearCellView();
    // Emptied before the early return below, so that EditCell rejects every position while no view
    // is shown.
    m_cells = {};
    const TParamList* params = m_contents.ParamList();
    const bool branch = IsBranch();
    if (!branch && params)
        m_cells = CellsInUse(m_cellValues);
    // Three cases have no cells to show: a branch, contents without a parameter list, and a node
    // with nothing in use. The label explains which one it is, and both view pointers stay null.
    if (branch || !params || m_cells.Empty()) {
        m_info->setText(CellViewInfoText(m_kind == StructureKind::KST, branch, params && params->Count() > 0));
        m_info->setVisible(true);
        return;
    }
    m_info->setVisible(false);

    if (m_typesMode) {
        m_grid = new platform::ui::TClickGrid(m_panel);
        m_grid->setObjectName(QStringLiteral("grdInhalt"));
        m_grid->SetRenameAllowed(false);
        // Column 0 and row 0 hold the titles, hence the extra one. With used columns {0, 2} the
        // grid has three columns, and property 2 stands in grid column 2.
        m_grid->SetColCount(int(m_cells.columns.size()) + 1);
        m_grid->SetRowCount(int(m_cells.rows.size()) + 1);
        for (int c = 0; c < int(m_cells.columns.size()); ++c)
            m_grid->SetCellText(c + 1, 0, params->GetProperty(m_cells.columns[std::size_t(c)])->columnName, false);
        for (int r = 0; r < int(m_cells.rows.size()); ++r) {
            const int row = m_cells.rows[std::size_t(r)];
            m_grid->SetCellText(0, r + 1, GridRowTitle(*params->GetParam(row)), false);
            for (int c = 0; c < int(m_cells.columns.size()); ++c)
                m_grid->SetCellText(c + 1, r + 1, CellText(m_cellValues, params, row, m_cells.columns[std::size_t(c)]),
                                    false);
        }
        m_grid->AutoSizeColumns();
        // The signal counts the title row and column, so both positions are shifted by one. An
        // activated title becomes -1, which EditCell turns away.
        connect(m_grid, &platform::ui::TClickGrid::OnCellActivate, this,
                [this](platform::ui::TClickGrid*, int col, int row) { EditCell(row - 1, col - 1); });
        m_panelLayout->addWidget(m_grid, 1);
        return;
    }

    m_list = new QTreeWidget(m_panel);
    m_list->setObjectName(QStringLiteral("lvwInhalt"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers{QStringLiteral("Bezeichnung"), QStringLiteral("Abkürzung"), QStringLiteral("Einheit")};
    // The status columns follow the three fixed ones, which is why RefreshCellText writes to
    // column 3 + c.
    for (std::size_t c = 0; c < m_cells.columns.size(); ++c)
        headers << QStringLiteral("Status");
    m_list->setHeaderLabels(headers);
    // The items are added in the order of m_cells.rows, so an item's index is its position r
    // there. Sorting the list would break that link.
    for (int row : m_cells.rows) {
        const TParam* param = params->GetParam(row);
        QStringList texts{param->GetName(), param->GetShortName(), param->GetUnitName()};
        for (int column : m_cells.columns)
            texts << CellText(m_cellValues, params, row, column);
        new QTreeWidgetItem(m_list, texts);
    }
    // The panel may not have its final width yet, so at least 520 is assumed. The 240 taken off
    // are three columns of 80, for short name, unit and one status, which leaves the name 280 at
    // that width.
    const int width = std::max(m_panel->width(), 520);
    m_list->setColumnWidth(0, std::max(width - 240, 120));
    for (int c = 1; c < headers.size(); ++c)
        m_list->setColumnWidth(c, 80);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const int r = m_list->indexOfTopLevelItem(item);
        if (r < 0)
            return;
        // The row's first used column, which need not be the view's first.
        int first = 0;
        // Looks for a position in the view, not a property index. With used columns {0, 2} and a
        // row that uses just property 2, first becomes 1, and EditCell maps it back to 2. The size
        // test covers rows with fewer cells; without a match position 0 is kept.
        const auto& cells = m_cellValues[std::size_t(m_cells.rows[std::size_t(r)])];
        for (int c = 0; c < int(m_cells.columns.size()); ++c) {
            const std::size_t column = std::size_t(m_cells.columns[std::size_t(c)]);
            if (column < cells.size() && cells[column].exists && cells[column].used) {
                first = c;
                break;
            }
        }
        EditCell(r, first);
    });
    m_panelLayout->addWidget(m_list, 1);
}

void TfrmTabInhalt::RefreshCellText(int r, int c)
{
    // r and c are positions in the view; the parameter and property indices come from m_cells.
    const int row = m_cells.rows[std::size_t(r)];
    const int column = m_cells.columns[std::size_t(c)];
    const QString text = CellText(m_cellValues, m_contents.ParamList(), row, column);
    if (m_grid)
        m_grid->SetCellText(c + 1, r + 1, text, false);
    if (m_list)
        if (QTreeWidgetItem* item = m_list->topLevelItem(r))
            item->setText(3 + c, text);
}

void TfrmTabInhalt::EditCell(int r, int c)
{
    // Takes positions in the view. Title cells arrive as -1, and after an emptied m_cells no
    // position passes.
    if (r < 0 || c < 0 || r >= int(m_cells.rows.size()) || c >= int(m_cells.columns.size()))
        return;
    const int row = m_cells.rows[std::size_t(r)];
    const int column = m_cells.columns[std::size_t(c)];
    TParamList* params = m_contents.ParamList();
    if (!params || row >= int(m_cellValues.size()) || column >= int(m_cellValues[std::size_t(row)].size()))
        return;
    TCellValue& cell = m_cellValues[std::size_t(row)][std::size_t(column)];
    // Not every combination of parameter and type has a cell behind it; there is nothing to edit
    // then.
    if (!cell.exists)
        return;

    const TParam* param = params->GetParam(row);
    const TTabObject* tableCell = params->PeekCell(row, column);
    const model::TTime& horizon = m_contents.Model().Time();
    // Stands in when the table has no cell here: a time dynamics with as many periods as the
    // model's horizon. It is declared before the form, which is given a pointer to it and must not
    // outlive it.
    const model::TZD defaultZD(horizon.GetPeriodCount());
    const model::TZD& global = tableCell ? tableCell->GetZD() : defaultZD;
    // The mode set in the table. It goes into both CellZDMode and ApplyCellEdit, so the mode shown
    // and the mode stored are worked out against the same base.
    const bool tableMode = TableZDMode(params, row, column);

    model::TZDForm form(horizon, this);
    QString caption = param->GetCaption();
    if (m_typesMode)
        caption = params->GetProperty(column)->columnName + QStringLiteral(" -- ") + caption;
    form.SetCaption(caption);
    form.SetGlobalZD(&global);
    // The list of the global parameters is passed on to the structure's own parameter list, and
    // the form is given the outcome of both calls.
    TReferenceList operands = CurrentModel().GlobalParams().GetReferenceList(-1);
    operands = params->GetReferenceList(-1, std::move(operands));
    form.SetParamList(operands);
    // A null pointer means that the cell has no time dynamics of its own.
    form.SetZD(cell.zd ? &*cell.zd : nullptr);
    form.SetZDMode(CellZDMode(cell, tableMode));
    // The rule comes from the table's cell and is switched off for editing below; the result
    // collected after exec() carries no rule back.
    form.SetSourceRec(tableCell ? tableCell->GetFormula() : model::TSourceRec());
    form.SetRuleEnabled(false);
    // The form also opens without write permission, to look at the values; what it returns is
    // dropped then.
    if (form.exec() != QDialog::Accepted || !m_editable)
        return;
    TCellEditResult result;
    result.usesGlobal = form.UsesGlobalZD();
    result.edited = form.EditedZD();
    result.zdMode = form.IsZDMode();
    // m_changed is set when the edit made a difference and is not taken back by an edit that made
    // none.
    if (ApplyCellEdit(cell, tableMode, result))
        m_changed = true;
    // One text is refreshed instead of rebuilding the view: this runs inside a signal of the grid
    // or list, and BuildCellView would delete that widget while it is still sending.
    RefreshCellText(r, c);
}

void TfrmTabInhalt::btnConfigClick()
{
    TParamList* params = m_contents.ParamList();
    if (!m_editable || !params)
        return;
    std::unique_ptr<TfrmConfigInhalt> config;
    if (m_kind == StructureKind::KT)
        config = std::make_unique<TfrmConfigKT>(this, m_typesMode);
    else
        config = std::make_unique<TfrmConfigKST>(this, m_typesMode);
    // The kind has to be set first, because the name and the items depend on it.
    config->SetKind(m_kind);
    config->SetNodeName(m_name->text());
    // Built from m_cellValues, so edits made in this dialog but not yet applied are included.
    config->SetItems(ConfigFromCells(m_cellValues, params->Count(), params->GetPropertyCount()));
    if (config->exec() != QDialog::Accepted || !m_editable)
        return;
    if (ApplyConfig(m_cellValues, config->GetItems(), m_typesMode))
        m_changed = true;
    // Rows and columns may have come into use or dropped out, so m_cells and the view are built
    // anew.
    BuildCellView();
}

void TfrmTabInhalt::btnBookClick()
{
    // Booking is for leaves; a node with children is left out.
    if (IsBranch())
        return;
    // Cleared before the booking dialog opens, so a mark found afterwards was set since then.
    m_contents.Watcher().ResetChangeMark();
    const QString caption = NodeKindText() + QStringLiteral(" \"") + m_name->text() + QStringLiteral("\" bebuchen");
    {
        // The block destroys the booking dialog before the opening balance is brought up to date.
        // That update follows whatever result exec() gave.
        std::unique_ptr<TfrmBookKA> dialog;
        if (m_kind == StructureKind::KT)
            dialog = std::make_unique<TfrmBookKT>(this, m_contents, caption);
        else
            dialog = std::make_unique<TfrmBookKST>(this, m_contents, caption);
        dialog->SetApportionmentVisible(BookingApportionment());
        dialog->FillForNode();
        dialog->exec();
    }
    UpdateOpeningBalanceAfterBooking(m_contents.Model(), this);
}

void TfrmTabInhalt::bbnTabClick(int tag)
{
    if (!CanShowTables())
        return;
    int scope = 0;
    if (IsBranch()) {
        // A branch can be evaluated in two ways, so the user is asked. A negative answer stops
        // here and leaves the dialog open; a leaf keeps scope 0.
        scope = AskEvaluationScope(this);
        if (scope < 0)
            return;
    }
    // A protected project has nothing to write: its tables are shown all the
    // same, and the dialog closes as cancelled.
    if (m_editable) {
        // When Apply refuses, the dialog stays open and no table appears.
        if (!Apply())
            return;
        accept();
    } else {
        reject();
    }
    // The table and the scope make one number: parameters give 1, or 2 with scope 1; cost types
    // give 3, or 4 with scope 1.
    const int mode = (tag == 0 ? 1 : 3) + (scope == 1 ? 1 : 0);
    try {
        // Comes after accept() or reject(), so the dialog is already hidden when the table shows.
        // The object still exists, as exec() returns to its caller only after this handler ends.
        m_contents.ShowTable(mode);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

void TfrmTabInhalt::spbEditClick()
{
    try {
        // The node is selected before the window is shown, so the notes open at this node.
        StruktNotes().SelectNode(m_kind, m_contents.Node());
        StruktNotes().ShowWindow();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

bool TfrmTabInhalt::ReadNumber(model::TIntEdit* edit, std::int32_t& number)
{
    try {
        // A failed GetValue() throws before the assignment, so number keeps its old value. The
        // text at fault is shown, the field gets the focus, and false tells the caller to stop.
        number = edit->GetValue();
        return true;
    } catch (const platform::Exception&) {
        platform::ShowError(QStringLiteral("\"%1\" ist keine gültige Nummer.").arg(edit->text()));
        edit->setFocus();
        return false;
    }
}

void TfrmTabInhalt::OkClick()
{
    if (!m_editable)
        return;
    // When Apply returns false the dialog stays open with the input as it is.
    if (Apply())
        accept();
}

// Accept, reject and the window's close button all end here, so an open note is closed on each of
// these ways. A failure is reported but does not keep the dialog open.
void TfrmTabInhalt::done(int result)
{
    try {
        StruktNotes().CloseNote();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    platform::ui::TUserWin::done(result);
}

// ------------------------------------------------------------ registration

void RegisterInhaltDialogs(platform::UiServices& ui, const TParamAccess& access)
{
    // access is held by reference and must outlive the registration. Its types mode is read at
    // each opening, so a change takes effect with the next dialog.
    ui.RegisterEditor(TKSTInhalt::kEditorKind, [&access](TKSTInhalt& contents) {
        TfrmKSTInhalt dialog(QApplication::activeWindow(), contents, access.TypesMode());
        return dialog.exec() == QDialog::Accepted;
    });
    // The contents are passed by reference and must stay alive until exec() returns, since the
    // dialog refers to them the whole time.
    ui.RegisterEditor(TKTInhalt::kEditorKind, [&access](TKTInhalt& contents) {
        TfrmKTInhalt dialog(QApplication::activeWindow(), contents, access.TypesMode());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
