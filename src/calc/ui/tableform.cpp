/*
 * Runs the window around a table's grid: menus, commands, file form, derived views and drill-down,
 * plus the container object that stores such a table and reopens it. The table given to the window
 * is the original. When a coarser period kind, hidden variants or hidden empty rows call for
 * another view, the grid gets a derived copy and the original moves to m_kept; Rebuild starts from
 * that original each time, so views do not build on each other. A window with a registry reports
 * its closing there; free windows have no registry and delete themselves on close.
 */
#include "calc/ui/tableform.h"

#include "calc/chartfeed.h"
#include "calc/printrequest.h"
#include "calc/reportlayouts.h"
#include "calc/kumufeld.h"
#include "calc/tableexport.h"
#include "calc/run/calctable.h"
#include "calc/tabledrilldown.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/rowruledlg.h"
#include "calc/ui/seldialogs.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/mnemonics.h"
#include "platform/uiservices.h"
#include "shell/settings.h"
#include "structure/planmodel.h"

#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace calc {

namespace {

// The local static is created on the first call, whatever the order of initialisation elsewhere.
// All windows share this one hook.
TTableForm::TDrillDown& DrillDownHook()
{
    static TTableForm::TDrillDown hook;
    return hook;
}

// Shared by the window's and the container's readers, so that both fail with the same error.
[[noreturn]] void RaiseBadFile()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// The calculation columns of a period block as the table's own titles tell
// them: c = columns / periods, the first block's titles, and the deviation
// by the title of its last column.
TColumnSet ColumnSetOfTable(const TKumuFeld& table, int periods)
{
    TColumnSet set;
    // 12 columns over 4 periods give 3 per period. The division drops a remainder, and fewer
    // columns than periods still count as 1. Without periods the set keeps its default.
    if (periods > 0)
        set.columnsPerPeriod = std::max(1, table.GetColumnCount() / periods);
    if (set.columnsPerPeriod > 1) {
        // Row 0 holds the column titles and column 0 the row labels, so the titles start at column
        // 1.
        for (int k = 1; k <= set.columnsPerPeriod; ++k)
            set.titles << table.GetText(0, k);
        const QString last = set.titles.back();
        // The comparison is exact, so these texts have to match the titles in the tables; with
        // another last title the deviation keeps its default.
        if (last == QStringLiteral("Abweichung [%]"))
            set.deviation = TDeviationMode::Percent;
        else if (last == QStringLiteral("Abweichung"))
            set.deviation = TDeviationMode::Amount;
    }
    return set;
}

} // namespace

// ------------------------------------------------------------ TTableForm

TPeriodFrame TTableForm::FrameOf(const model::TTime& horizon)
{
    return {horizon.GetPeriodType(), horizon.GetPeriodCount(), horizon.GetBeginMonth()};
}

TTableForm::TTableForm(int number, TCalcTable* registry, const TPeriodFrame& frame, shell::TContainerList* containers,
                       QWidget* parent)
    : TKumuForm(parent)
    , m_number(std::uint8_t(std::clamp(number, 0, 255)))
    , m_registry(registry)
    , m_containers(containers)
{
    setObjectName(QStringLiteral("TableForm"));
    // Calls the base class directly, because the function of this class would also record the
    // blank as the base caption.
    TKumuForm::SetCaption(QStringLiteral(" "));
    setMinimumSize(0, 0);
    resize(500, 406);
    m_frame = frame;
    m_shownKind = m_frame.calcKind;
    // Needs m_number and m_containers, which decide about the enabled commands.
    BuildMenus();
    TKumuGrid* grid = Grid();
    // Depends on the number, so CreateFromStream sets it again once the file's number is known,
    // together with the two menu items that also depend on it.
    grid->SetAcceptDrop(m_number == kFreeTableNumber);
    grid->SetOnDblClick([this](TKumuGrid*, int column, int row) { GridRowDblClick(column, row); });
    connect(grid, &TKumuGrid::popupRequested, this, [this](QPoint globalPos) {
        if (QMenu* menu = PreparePopup())
            menu->popup(globalPos);
    });
    // With this window as the context object, the connection ends with the window even when the
    // container list lives longer.
    if (m_containers)
        connect(m_containers, &shell::TContainerList::changed, this, [this] { UpdateContainItem(); });
}

TTableForm::~TTableForm()
{
    // An owner that deletes the window through FreeByOwner gets no report. After Close the report
    // was already made, and ReportClosed does nothing.
    if (!m_freedByOwner)
        ReportClosed();
    // The grid shows the kept table again, so that the copy goes first and
    // the table given goes with the grid.
    if (m_kept)
        Grid()->GiveFeld(std::move(m_kept));
}

void TTableForm::BuildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("mmuTable"));
    QMenu* table = m_menuBar->addMenu(QStringLiteral("&Tabelle"));
    table->menuAction()->setObjectName(QStringLiteral("meiTable"));
    table->setObjectName(QStringLiteral("meiTableMenu"));
    // Takes member functions without arguments; VariMenuClick needs one and is connected by a
    // lambda further down.
    auto item = [this](QMenu* menu, const char* name, const QString& text, void (TTableForm::*slot)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Printing goes through the print preview registered for the program;
    // without one the command stays disabled.
    item(table, "meiPrint", QStringLiteral("&Drucken..."), &TTableForm::PrintMenuClick)
        ->setEnabled(platform::Ui().HasEditor(kPrintPreviewKind));
    QMenu* exportMenu = table->addMenu(QStringLiteral("&Export"));
    exportMenu->menuAction()->setObjectName(QStringLiteral("meiExport"));
    item(exportMenu, "meiFileExport", QStringLiteral("In &Datei..."), &TTableForm::ExportMenuClick);
    item(exportMenu, "meiClipExport", QStringLiteral("In &Zwischenablage"), &TTableForm::CopyClick);
    // The chart command needs the chart window registered on the services.
    item(table, "meiGrafic", QStringLiteral("&Grafik"), &TTableForm::GrafMenuClick)
        ->setEnabled(platform::Ui().HasWindow(QString::fromLatin1(kChartWindowKind)));
    item(table, "meiFont", QStringLiteral("&Schriftart ändern..."), &TTableForm::FontMenuClick);
    table->addSeparator();
    m_meiPeri = item(table, "meiPeri", QStringLiteral("Periodenart ändern..."), &TTableForm::PeriMenuClick);
    // The state of the menu bar's items is set here and in CreateFromStream, while PreparePopup
    // works out the popup's state at each opening.
    m_meiPeri->setEnabled(m_number != kNodeTableNumber && m_number != kFreeTableNumber);
    table->addSeparator();
    m_meiRows = item(table, "meiRows", QStringLiteral("Reihenbezeichnungen ändern..."), &TTableForm::RowsMenuClick);
    m_meiRows->setEnabled(m_number == kFreeTableNumber);
    table->addSeparator();
    item(table, "meiDelRows", QStringLiteral("Markierte Zeilen &löschen"), &TTableForm::DelRowsMenuClick);
    table->addSeparator();
    m_meiContain = item(table, "meiContain", QStringLiteral("zu Container hinzufügen"), &TTableForm::ContainMenuClick);
    table->addSeparator();
    QAction* vari = table->addAction(QStringLiteral("Varianten ein-/ausblenden..."));
    vari->setObjectName(QStringLiteral("meiVari"));
    // True opens the dialog; false would only apply the stored visibility.
    connect(vari, &QAction::triggered, this, [this] { VariMenuClick(true); });
    if (QLayout* l = layout())
        l->setMenuBar(m_menuBar);
    // Has to follow the creation of m_meiContain, since UpdateContainItem skips a null item.
    UpdateContainItem();

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popTable"));
    auto popItem = [this](QMenu* menu, const QString& text, std::function<void()> slot) {
        QAction* action = menu->addAction(text);
        if (slot)
            connect(action, &QAction::triggered, this, std::move(slot));
        return action;
    };
    // The numbers at the line ends are positions in actions(), separators included. PreparePopup
    // finds the entries by them, so an entry added or moved here changes the indexes there. This
    // first entry gets its text, the caption, only when the popup opens.
    popItem(m_popup, QString(), [this] { RenameTable(); });                                   // 0
    m_popup->addSeparator();                                                                  // 1
    popItem(m_popup, QStringLiteral("Drucken"), [this] { PrintMenuClick(); });                // 2
    QMenu* popExport = m_popup->addMenu(QStringLiteral("Export"));                            // 3
    popItem(popExport, QStringLiteral("In &Datei..."), [this] { ExportMenuClick(); });
    popItem(popExport, QStringLiteral("In &Zwischenablage"), [this] { CopyClick(); });
    popItem(popExport, QStringLiteral("In &HTML Datei"), [this] { HTMLMenuClick(); });
    popItem(m_popup, QStringLiteral("Grafik"), [this] { GrafMenuClick(); });                 // 4
    popItem(m_popup, QStringLiteral("&Schriftart"), [this] { FontMenuClick(); });             // 5
    m_popup->addSeparator();                                                                  // 6
    popItem(m_popup, QStringLiteral("Periodenart ändern..."), [this] { PeriMenuClick(); });   // 7
    m_popup->addSeparator();                                                                  // 8
    popItem(m_popup, QStringLiteral("Reihenbezeichnungen ändern..."), [this] { RowsMenuClick(); }); // 9
    m_popup->addSeparator();                                                                  // 10
    popItem(m_popup, QStringLiteral("markierte Zeilen &löschen"), [this] { DelRowsMenuClick(); }); // 11
    m_popup->addSeparator();                                                                  // 12
    popItem(m_popup, QStringLiteral("zu Container hinzufügen"), [this] { ContainMenuClick(); }); // 13
    m_popup->addSeparator();                                                                  // 14
    popItem(m_popup, QStringLiteral("Varianten ein-/ausblenden..."), [this] { VariMenuClick(true); }); // 15
}

QMenu* TTableForm::PreparePopup()
{
    const QList<QAction*> items = m_popup->actions();
    // Index 15 is the highest one used below; a shorter menu yields no popup instead of an access
    // past the end.
    if (items.size() < 16)
        return nullptr;
    // Escaping keeps an ampersand in the caption from being taken as the mark of a shortcut
    // letter.
    items[0]->setText(platform::EscapeMnemonics(Caption()));
    items[2]->setEnabled(platform::Ui().HasEditor(kPrintPreviewKind));
    const QList<QAction*> exports = items[3]->menu()->actions();
    // Entry 2 of the export submenu is the HTML file.
    exports[2]->setEnabled(CanExportHTML());
    items[4]->setEnabled(platform::Ui().HasWindow(QString::fromLatin1(kChartWindowKind)));
    items[7]->setEnabled(m_number != kNodeTableNumber);
    items[9]->setEnabled(m_number == kFreeTableNumber);
    items[13]->setEnabled(m_containers && !m_containers->IsEmpty());
    items[15]->setEnabled(m_variants.has_value());
    return m_popup;
}

void TTableForm::UpdateContainItem()
{
    if (m_meiContain)
        m_meiContain->setEnabled(m_containers && !m_containers->IsEmpty());
}

bool TTableForm::event(QEvent* e)
{
    // Refreshes the container command on activation as well, in addition to the list's changed
    // signal.
    if (e->type() == QEvent::WindowActivate)
        UpdateContainItem();
    return TKumuForm::event(e);
}

// Only stores the values; nothing is converted or redrawn before the next Rebuild.
void TTableForm::SetPeriodFrame(const TPeriodFrame& frame, int shownKind)
{
    m_frame = frame;
    m_shownKind = shownKind;
}

// Replaces the hook for all windows. An empty function brings back the built-in drill-down in
// GridRowDblClick.
void TTableForm::SetDrillDown(TDrillDown drillDown)
{
    DrillDownHook() = std::move(drillDown);
}

void TTableForm::InitVariantColumns(const TVari& vari)
{
    const QStringList names = vari.GetColumnNames();
    // With one column or none there is nothing to choose, so m_variants is not set and the variant
    // commands return at once.
    if (names.size() <= 1)
        return;
    std::vector<TVariRecord> records;
    for (const QString& name : names)
        records.push_back({name, 1});
    m_variants = std::move(records);
}

TKumuFeld* TTableForm::ShownTable() const
{
    return Grid()->Feld();
}

// The original, also while the grid shows a derived copy; its rows and columns may then differ
// from those of ShownTable.
TKumuFeld* TTableForm::Table() const
{
    return m_kept ? m_kept.get() : Grid()->Feld();
}

// Hands the original to the caller and leaves the window without a table. While a copy is shown,
// the copy is destroyed and the kept table is returned with all its rows and columns; moving it
// out leaves m_kept null.
std::unique_ptr<TKumuFeld> TTableForm::TakeTable()
{
    if (m_kept) {
        Grid()->TakeFeld();          // the shown copy goes here
        Grid()->SetFeld(nullptr);
        return std::move(m_kept);
    }
    std::unique_ptr<TKumuFeld> table = Grid()->TakeFeld();
    Grid()->SetFeld(nullptr);
    return table;
}

// Makes the table the new original. Frame and variants are renewed before the steps that depend on
// them.
void TTableForm::GiveTable(std::unique_ptr<TKumuFeld> table)
{
    // HideZeroRows stores the original only while m_kept is null. A table left here from the
    // former result would be taken for the original of the new one.
    m_kept.reset();
    if (m_registry && m_number < kReportCount) {
        // A report's window that shows a new result (also a window the
        // registry reuses) takes the horizon and the variant columns that
        // result was calculated with, and says when the variant the program
        // shows is not among them.
        structure::TPlanModel& model = m_registry->Model();
        m_frame = FrameOf(model.Time());
        m_variants.reset();
        InitVariantColumns(model.Vari());
        m_calcSet = model.Vari().GetCalcSet();
        ShowVariantNote();
    }
    // The new table comes in the calculated period kind, so a coarser view chosen earlier ends
    // here.
    m_shownKind = m_frame.calcKind;
    // A new table shows every column.
    if (m_variants)
        for (TVariRecord& record : *m_variants)
            record.visible = 1;
    Grid()->GiveFeld(std::move(table));
    // Works on the grid's table and so follows GiveFeld; it precedes the sizing so that cells are
    // measured on the rows that stay.
    HideZeroRows();
    Grid()->AutoSizeCells();
}

// Applies to reports only, and only when the grid has settings that ask for it.
bool TTableForm::HidesZeroRows() const
{
    const shell::TPropertyObject* settings = Grid()->Settings();
    return m_number < kReportCount && settings && settings->IsSuppressZeroRows();
}

// Puts a clone without empty rows in place of the grid's table. When the removal reports nothing
// done, the clone is dropped and the grid keeps what it shows.
void TTableForm::HideZeroRows()
{
    TKumuGrid* grid = Grid();
    const TKumuFeld* shown = grid->Feld();
    if (!shown || !HidesZeroRows())
        return;
    std::unique_ptr<TKumuFeld> copy = shown->CloneTable();
    // Set explicitly, here and at the other clones, so that the copy has the factor of its source.
    copy->SetFactor(shown->GetFactor());
    // The ids of the remaining rows have to survive, because GridRowDblClick chooses its target by
    // them.
    if (!copy->RemoveEmptyRowsKeepingIds())
        return;
    // The table given stays kept; a copy made from it before goes.
    if (!m_kept) {
        // The order matters: ownership passes to m_kept first, then the grid is detached from the
        // table it no longer owns.
        m_kept = grid->TakeFeld();
        grid->SetFeld(nullptr);
    }
    grid->GiveFeld(std::move(copy));
}

void TTableForm::ShowVariantNote()
{
    if (m_registry && m_calcSet)
        SetStatusText(m_registry->Model().Vari().UncalculatedNote(*m_calcSet));
}

// Read from the original, so the value does not depend on whether a derived copy is shown; -1
// without a table.
std::int32_t TTableForm::Serial() const
{
    const TKumuFeld* table = Table();
    return table ? table->GetSerial() : -1;
}

// Keeps the text without the variants' addition in m_baseCaption, from which Rebuild composes the
// title again when the visibility changes.
void TTableForm::SetCaption(const QString& caption)
{
    m_baseCaption = caption;
    TKumuForm::SetCaption(m_variants ? VariantCaption(caption, *m_variants) : caption);
}

void TTableForm::BringToFront()
{
    QWidget* frame = Frame();
    // A maximised window stays so; a minimised one comes back as it was.
    if (frame->isMinimized())
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->show();
    frame->raise();
    frame->activateWindow();
}

void TTableForm::Minimize()
{
    Frame()->showMinimized();
}

// Both Close and the destructor come here, and the flag lets the registry hear of it once. It is
// set before the call, so that a registry calling back into Close causes no second report.
void TTableForm::ReportClosed()
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_registry)
        m_registry->TableWindowClosed(this, m_number);
}

// Reports while the object is still whole and leaves the deletion to the event loop, so the window
// may be closed from one of its own handlers.
void TTableForm::Close()
{
    ReportClosed();
    QWidget* frame = Frame();
    frame->hide();
    frame->deleteLater();
}

// Deletes at once, so the caller's pointer is dead afterwards. The flag keeps the destructor from
// reporting to an owner that started the deletion itself.
void TTableForm::FreeByOwner()
{
    m_freedByOwner = true;
    QWidget* frame = Frame();
    if (frame != this) {
        // The sub-window goes with this window in it.
        delete frame;
        return;
    }
    delete this;
}

void TTableForm::SetGroupTitles(bool on)
{
    Grid()->SetGroupTitles(on);
}

void TTableForm::AddGroupTitle(int first, int last, const QString& caption)
{
    Grid()->AddGroupTitle(first, last, caption);
}

// ------------------------------------------------------------ file form

void TTableForm::SaveToStream(platform::BinaryWriter& writer)
{
    // The cast selects the const overload; without it this function would call itself.
    static_cast<const TTableForm&>(*this).SaveToStream(writer);
}

// The order and width of these fields are the file format, and CreateFromStream reads the same
// sequence. A change here needs the same change there.
void TTableForm::SaveToStream(platform::BinaryWriter& writer) const
{
    TKumuForm::SaveToStream(writer);
    // A minimised or maximised window keeps the rectangle it comes back to.
    const QRect rect = NormalFrameRect();
    writer.WriteI32(rect.left());
    writer.WriteI32(rect.top());
    // Written as left plus width because QRect::right() is one less: left 10 and width 500 give
    // 510, not 509.
    writer.WriteI32(rect.left() + rect.width());
    writer.WriteI32(rect.top() + rect.height());
    const Qt::WindowStates state = Frame()->windowState();
    // Minimised is tested first, so a window that is both minimised and maximised is stored as
    // minimised.
    writer.WriteU8(state & Qt::WindowMinimized ? wsMinimized : state & Qt::WindowMaximized ? wsMaximized : wsNormal);
    writer.WriteU8(std::uint8_t(m_shownKind));
    writer.WriteU8(std::uint8_t(m_frame.calcKind));
    writer.WriteI32(m_frame.periodCount);
    writer.WriteI16(std::int16_t(m_frame.beginMonth));
    writer.WriteU8(m_number);
    writer.WriteLongString(Caption());
    // Tells the reader whether an original follows, which is the case only while the grid shows a
    // derived copy.
    writer.WriteU8(m_kept ? 1 : 0);
    if (m_kept)
        m_kept->SaveToFile(writer);
}

// Reads into locals and checks them before any field of this class changes, so a rejected file
// leaves these fields as they were. The base class has read its own part by then.
void TTableForm::CreateFromStream(platform::BinaryReader& file)
{
    TKumuForm::CreateFromStream(file);
    const std::int32_t left = file.ReadI32();
    const std::int32_t top = file.ReadI32();
    const std::int32_t right = file.ReadI32();
    const std::int32_t bottom = file.ReadI32();
    const std::uint8_t state = file.ReadU8();
    const std::uint8_t shownKind = file.ReadU8();
    const std::uint8_t calcKind = file.ReadU8();
    const std::int32_t periodCount = file.ReadI32();
    const std::int16_t beginMonth = file.ReadI16();
    const std::uint8_t number = file.ReadU8();
    // A caption is shorter than what remains of the file.
    if (state > wsMaximized || calcKind >= model::kPeriodKindCount || shownKind > calcKind || periodCount < 0
        || periodCount > model::kMaxPeriodCount || beginMonth < 0 || number >= kTableCount)
        RaiseBadFile();
    const QString caption = file.ReadLongString();
    const std::uint8_t hasKept = file.ReadU8();
    if (hasKept > 1)
        RaiseBadFile();
    std::unique_ptr<TKumuFeld> kept;
    if (hasKept)
        kept = TKumuFeld::CreateFromFile(file);

    m_shownKind = shownKind;
    m_frame = {calcKind, periodCount, beginMonth};
    m_number = number;
    m_kept = std::move(kept);
    m_baseCaption = caption;
    TKumuForm::SetCaption(caption);
    // Repeats what the constructor and BuildMenus derived from the number they were given, now
    // with the number from the file.
    Grid()->SetAcceptDrop(m_number == kFreeTableNumber);
    m_meiPeri->setEnabled(m_number != kNodeTableNumber && m_number != kFreeTableNumber);
    m_meiRows->setEnabled(m_number == kFreeTableNumber);
    SetRestoredPlace(left, top, right, bottom, state);
}

// ------------------------------------------------------------ new windows

TTableForm* TTableForm::NewFreeWindow(std::unique_ptr<TKumuFeld> table, const QString& caption, bool withGroupTitles)
{
    // Without a registry the window reports to nobody and takes no variant columns in GiveTable.
    // It borrows settings, area, containers and frame from this window, and the attribute makes it
    // delete itself on close. It is returned hidden, so the caller has to show it.
    auto* window = new TTableForm(kFreeTableNumber, nullptr, m_frame, m_containers);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Grid()->SetSettings(Grid()->Settings());
    window->SetArea(Area());
    window->m_shownKind = m_frame.calcKind;
    if (withGroupTitles && Grid()->HasGroupTitles()) {
        window->Grid()->SetGroupTitles(true);
        window->Grid()->CopyGroupTitles(*Grid());
    }
    window->Grid()->GiveFeld(std::move(table));
    window->SetCaption(caption);
    window->Grid()->AutoSizeCells();
    return window;
}

// A null table or one without rows opens no window; the table passed in is then freed on return.
void TTableForm::NewTable(TKumuGrid*, std::unique_ptr<TKumuFeld> table)
{
    if (!table || table->GetRowCount() == 0)
        return;
    TTableForm* window = NewFreeWindow(std::move(table), QStringLiteral("Neue Tabelle"), true);
    window->ShowFitted();
}

// ------------------------------------------------------------ commands

void TTableForm::PrintMenuClick()
{
    Grid()->Print(ShownCaption());
}

void TTableForm::ExportMenuClick()
{
    // Exports the view in the grid, not the original, so hidden rows and variants are missing from
    // the file too.
    if (const TKumuFeld* table = ShownTable())
        table->ExportXLS(ShownCaption(), Grid()->Decimals(), Grid()->State().GroupTitles());
}

void TTableForm::CopyClick()
{
    // Stale numbers go out under the marked title, as on paper.
    Grid()->CopyToClipboard(true, IsStale() ? ShownCaption() : QString());
}

void TTableForm::HTMLMenuClick()
{
    // The main window carries the project's file path (QWidget's
    // windowFilePath); the page names the project after it.
    if (const TKumuFeld* table = ShownTable())
        table->ExportHTML(ShownCaption(), Grid()->Decimals(), window()->windowFilePath());
}

void TTableForm::GrafMenuClick()
{
    TKumuFeld* table = ShownTable();
    if (!table)
        return;
    // With group titles every group holds one column per calculation column
    // (variant), all groups the same width.
    int span = 1;
    QStringList groupTitles;
    if (Grid()->HasGroupTitles() && Grid()->GetGroupTitleCount() > 0) {
        const TTitleObject* first = Grid()->GetGroupTitle(0);
        // First and Last are both included: columns 1 to 3 give a span of 3.
        span = std::max(1, int(first->Last - first->First + 1));
        for (int n = 0; n < Grid()->GetGroupTitleCount(); ++n)
            groupTitles << Grid()->GetGroupTitle(n)->Text;
    }
    // Without a feed no chart window opens.
    if (std::optional<TChartFeed> feed = ChartFeedOf(*table, span, groupTitles))
        platform::Ui().ShowWindow(QString::fromLatin1(kChartWindowKind), *feed);
}

void TTableForm::FontMenuClick()
{
    Grid()->ChooseFont();
}

// The popup offers this entry for all tables, since its text also serves as a heading, so the
// restriction to free tables has to be made here.
void TTableForm::RenameTable()
{
    if (m_number != kFreeTableNumber)
        return;
    const std::optional<QString> text =
        platform::Ui().InputText(QStringLiteral("TIVARO Control"), QStringLiteral("Neue Bezeichnung der Tabelle : "),
                                 Caption());
    if (text)
        SetCaption(*text);
}

void TTableForm::RowsMenuClick()
{
    if (m_number != kFreeTableNumber || !ShownTable())
        return;
    TfrmTabRows dialog(this);
    dialog.SetTable(ShownTable());
    // On OK the dialog has written the labels into the table itself, so only the cell sizes need
    // to follow.
    if (dialog.exec() == QDialog::Accepted)
        Grid()->AutoSizeCells();
}

// The menu items stay enabled for all tables; this test limits the deletion to free ones.
void TTableForm::DelRowsMenuClick()
{
    if (m_number == kFreeTableNumber)
        Grid()->DeleteMarkedRows();
}

void TTableForm::ContainMenuClick()
{
    if (!m_containers || m_containers->IsEmpty())
        return;
    m_containers->AddObject(m_containers->DefaultContainer(), TableContainerClass(*m_containers, Area()), Caption(),
                            this);
}

void TTableForm::PeriMenuClick()
{
    TfrmSelPeri dialog(this);
    // The limit goes in before the selection, because SetPeriodKind cuts the selection down to it.
    dialog.SetFinestKind(m_frame.calcKind);
    dialog.SetPeriodKind(m_shownKind);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyPeriodKind(dialog.GetPeriodKind());
}

// Kinds run from 0, the coarsest, up to the calculated one, so a view can only get coarser: a
// table in quarters (2) accepts 0 to 2 but not months (3). Without m_canConvert the choice is
// recorded and the table stays as it is.
void TTableForm::ApplyPeriodKind(int kind)
{
    if (kind == m_shownKind || kind < 0 || kind > m_frame.calcKind)
        return;
    m_shownKind = kind;
    if (!m_canConvert)
        return;
    Rebuild();
}

// With a sender the dialog asks for the visibility. Without one the stored records are applied as
// they stand, which is how a container restores its table.
void TTableForm::VariMenuClick(bool withSender)
{
    if (!m_variants)
        return;
    if (withSender) {
        TfrmVariCheck dialog(this);
        for (const TVariRecord& record : *m_variants)
            dialog.AddVariant(record.name, record.visible != 0);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Entry i of the dialog is record i, because the records were added in their order.
        std::vector<bool> visible;
        for (int i = 0; i < int(m_variants->size()); ++i)
            visible.push_back(dialog.IsChecked(i));
        ApplyVariantVisibility(visible);
        return;
    }
    EnsureOneVisible(*m_variants);
    Rebuild();
}

// Flags beyond the records are ignored, and records without a flag keep their visibility.
void TTableForm::ApplyVariantVisibility(const std::vector<bool>& visible)
{
    if (!m_variants)
        return;
    for (std::size_t i = 0; i < m_variants->size() && i < visible.size(); ++i)
        (*m_variants)[i].visible = visible[i] ? 1 : 0;
    // Has to come before Rebuild, which picks the columns and the caption from these records.
    EnsureOneVisible(*m_variants);
    Rebuild();
}

// Derives the view again from the original: first the period conversion, then the removal of
// hidden variants, at last the removal of empty rows. The grid then gets the result, or the
// original itself when neither of the first two steps made a table.
void TTableForm::Rebuild()
{
    TKumuFeld* source = m_kept ? m_kept.get() : ShownTable();
    if (!source)
        return;
    TPeriodFrame frame = m_frame;
    // Uses the period count the original was calculated with, since its columns are divided by it;
    // the shown kind may have fewer periods.
    const TColumnSet columns = ColumnSetOfTable(*source, m_frame.periodCount);
    std::unique_ptr<TKumuFeld> work;
    // When no conversion is wanted, or none comes back, work stays null and the following steps
    // use the original and its frame.
    if (m_canConvert && m_shownKind != m_frame.calcKind) {
        work = ConvertPeriodKind(m_number, *source, m_shownKind, m_frame, columns);
        if (work) {
            frame.calcKind = m_shownKind;
            // Example: quarters over 3 years with 3 columns each are 36 columns. By year they
            // become 9 columns, and 9 / 3 gives 3 periods.
            frame.periodCount = work->GetColumnCount() / std::max(1, columns.columnsPerPeriod);
        }
    }
    // Group titles as the registry gives them: one per period over its block.
    std::vector<TGroupTitle> titles;
    bool groupTitles = false;
    const int c = std::max(1, columns.columnsPerPeriod);
    const bool hidden = m_variants && std::any_of(m_variants->begin(), m_variants->end(),
                                                  [](const TVariRecord& v) { return v.visible == 0; });
    // Columns can be dropped by variant only when each column of a block has its record. If the
    // counts differ, say 2 records for 3 columns, the block stays whole.
    if (hidden && int(m_variants->size()) == c) {
        TReducedTable reduced = ReduceVariantColumns(work ? *work : *source, *m_variants, frame);
        work = std::move(reduced.table);
        groupTitles = reduced.groupTitles;
        titles = std::move(reduced.titles);
    } else if (c > 1) {
        groupTitles = true;
        // Columns count from 1: with c = 3, period 0 covers columns 1 to 3 and period 1 covers 4
        // to 6.
        for (int p = 0; p < frame.periodCount; ++p)
            titles.push_back({p * c + 1, (p + 1) * c, PeriodCaption(frame.calcKind, frame.beginMonth, p)});
    }

    TKumuGrid* grid = Grid();
    if (!work) {
        // Nothing differs from the table given: show it again.
        if (m_kept) {
            // Read before GiveFeld replaces the shown copy, so that the original returns with the
            // factor the copy had.
            const Extended factor = ShownTable() ? ShownTable()->GetFactor() : m_kept->GetFactor();
            m_kept->SetFactor(factor);
            grid->GiveFeld(std::move(m_kept));
        }
    } else {
        // For the first derived view the original has to leave the grid before the new table comes
        // in. On later runs m_kept holds it already, and only the former copy is replaced. The
        // source pointer stays valid, as the table merely changes its owner.
        if (!m_kept) {
            m_kept = grid->TakeFeld();
            grid->SetFeld(nullptr);
        }
        work->SetFactor(m_kept->GetFactor());
        grid->GiveFeld(std::move(work));
    }
    // Looks at what the grid shows now. An original that was just put back loses its empty rows
    // again here and moves into m_kept once more.
    HideZeroRows();
    // Switched off first, so that titles of the former view do not stay on when this one has none.
    grid->SetGroupTitles(false);
    if (groupTitles) {
        grid->SetGroupTitles(true);
        for (const TGroupTitle& title : titles)
            grid->AddGroupTitle(title.first, title.last, title.caption);
    }
    grid->AutoSizeCells();
    // Goes to the base class, so that m_baseCaption keeps the text without the variants' addition.
    TKumuForm::SetCaption(m_variants ? VariantCaption(m_baseCaption, *m_variants) : m_baseCaption);
}

// A window without a registry has no way to another report, and the call does nothing.
void TTableForm::OpenReport(int number)
{
    if (m_registry)
        m_registry->ShowTable(number);
}

// Chooses by table number and row what a double click on a row label opens: the row dialog in a
// free table, another report, or a new window with the drill-down of the row.
void TTableForm::GridRowDblClick(int column, int gridRow)
{
    if (column != 0)
        return;
    const int row = Grid()->TableRowOfGrid(gridRow);
    TKumuFeld* table = ShownTable();
    // A result below 1 is no table row; such a place, or a row without a node, opens nothing.
    if (row < 1 || !table || !table->GetRowNode(row))
        return;
    if (m_number == kFreeTableNumber) {
        TfrmTabCalc dialog(this);
        dialog.SetKumuFeld(table);
        dialog.SetRow(row);
        if (dialog.exec() == QDialog::Accepted) {
            // The dialog may have added a row, so the same table is set again for the grid to take
            // up its new size.
            Grid()->SetFeld(table);
            Grid()->AutoSizeCells();
        }
        return;
    }
    const QString text = QStringLiteral("Tabelle : ") + Caption() + QStringLiteral(", Zeile : ") + table->GetText(row, 0);
    // The id in the report's layout, also where empty rows are hidden.
    const int id = table->SourceRowId(row);
    int drillReport = -1;
    // Three rows lead straight to another report: ids 3 and 11 of the Planbilanz and id 3 of the
    // Kapitalfluss. The other rows of the six reports listed are drilled into, and other table
    // numbers end here.
    switch (m_number) {
    case kReportBetriebsergebnis:
        drillReport = kReportBetriebsergebnis;
        break;
    case kReportPlanbilanz:
        if (id == 3)
            return OpenReport(kReportAnlagevermoegen);
        if (id == 11)
            return OpenReport(kReportLiquiditaet);
        drillReport = kReportPlanbilanz;
        break;
    case kReportGuV:
        drillReport = kReportGuV;
        break;
    case kReportKostenarten:
        drillReport = kReportKostenarten;
        break;
    case kReportKapitalfluss:
        if (id == 3)
            return OpenReport(kReportGuV);
        drillReport = kReportKapitalfluss;
        break;
    case kReportLiquiditaet:
        drillReport = kReportLiquiditaet;
        break;
    default:
        return;
    }
    std::unique_ptr<TKumuFeld> result;
    // A registered hook takes precedence over the built-in drill-down; what either returns is
    // treated alike, and null opens no window.
    if (DrillDownHook()) {
        result = DrillDownHook()(drillReport, id, text);
    } else {
        // A window without a registry falls back on the model of the open project.
        structure::TPlanModel& model = m_registry ? m_registry->Model() : structure::CurrentModel();
        result = TTableDrillDown(model.Vari(), model.DrillDown()).DrillReport(drillReport, id, text);
    }
    if (!result)
        return;
    // The drill-down's window belongs to itself: no registry lists it, so it
    // leaves nothing behind on table object 18.
    TTableForm* window = NewFreeWindow(std::move(result), text, true);
    // Prepares the new window for a change of period kind, which windows made by NewTable are not
    // given.
    window->SetPeriodConversion(true);
    window->ShowFitted();
}

// ------------------------------------------------------------ TTableContainer

void TTableContainer::SetContent(QObject* source)
{
    // A source of another class is ignored, and the container keeps what it had.
    auto* window = qobject_cast<TTableForm*>(source);
    if (!window)
        return;
    m_number = std::uint8_t(window->Number());
    m_variants = window->VariantColumns();
    // With variant records the whole table is kept, so that the stored
    // visibility can be applied to it again; otherwise what is shown.
    const TKumuFeld* table = m_variants ? window->Table() : window->ShownTable();
    if (table) {
        // A clone, because the window and its table may go while the container stays.
        m_table = table->CloneTable();
        m_table->SetFactor(table->GetFactor());
    }
}

// Reads the sequence written by SaveToFile into locals, so that number, records and table are
// taken over together or not at all.
void TTableContainer::ReadFromFile(platform::BinaryReader& file)
{
    TContainerObject::ReadFromFile(file);
    const std::uint8_t number = file.ReadU8();
    if (number >= kTableCount)
        RaiseBadFile();
    // The count is checked against the remaining bytes before any record is read. The product is
    // formed in 64 bits, so a large count cannot wrap round and pass.
    const std::int32_t count = file.ReadI32();
    // Every record takes at least 5 bytes.
    if (count < 0 || qint64(count) * 5 > file.Remaining())
        RaiseBadFile();
    std::optional<std::vector<TVariRecord>> variants;
    // A count of 0 means no variant records and leaves the list unset, matching what SaveToFile
    // writes for an unset list.
    if (count >= 1) {
        variants.emplace();
        for (std::int32_t i = 0; i < count; ++i) {
            TVariRecord record;
            record.visible = file.ReadU8();
            record.name = file.ReadLongString();
            variants->push_back(std::move(record));
        }
    }
    std::unique_ptr<TKumuFeld> table = TKumuFeld::CreateFromFile(file);
    m_number = number;
    m_variants = std::move(variants);
    m_table = std::move(table);
}

QString TTableContainer::GetTag() const
{
    return QStringLiteral("TTableContainer");
}

void TTableContainer::SaveToFile(platform::BinaryWriter& file) const
{
    TContainerObject::SaveToFile(file);
    file.WriteU8(m_number);
    file.WriteI32(m_variants ? std::int32_t(m_variants->size()) : 0);
    if (m_variants) {
        for (const TVariRecord& record : *m_variants) {
            file.WriteU8(record.visible);
            file.WriteLongString(record.name);
        }
    }
    // The reader expects a table in each file, so an empty one is written when there is none.
    if (m_table)
        m_table->SaveToFile(file);
    else
        TKumuFeld().SaveToFile(file);
}

// Reopens the stored table in a free window, whichever table number it was taken from; m_number is
// not used here.
void TTableContainer::Restore()
{
    // A container holds no model: the table goes into the open project.
    auto* window = new TTableForm(kFreeTableNumber, nullptr, TTableForm::FrameOf(structure::CurrentModel().Time()),
                                  m_containers);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (structure::HasCurrentModel())
        window->Grid()->SetSettings(&structure::CurrentModel().PropertyObject());
    window->SetArea(m_area);
    window->SetVariantColumns(m_variants);
    if (m_table) {
        // The container keeps its own table and gives the window a clone, so it can be restored
        // repeatedly.
        std::unique_ptr<TKumuFeld> copy = m_table->CloneTable();
        copy->SetFactor(m_table->GetFactor());
        window->Grid()->GiveFeld(std::move(copy));
    }
    // The caption was taken with the variant shown alone behind it; applying
    // the visibility adds that again.
    QString caption = Caption();
    if (m_variants) {
        // Works on a copy, so that the container's records stay as stored. EnsureOneVisible is
        // applied here as in VariMenuClick, so both work from the same visibility.
        std::vector<TVariRecord> records = *m_variants;
        EnsureOneVisible(records);
        // Composing with an empty caption yields the bare addition. It is cut only where the
        // stored caption really ends with it.
        const QString suffix = VariantCaption(QString(), records);
        if (!suffix.isEmpty() && caption.endsWith(suffix))
            caption.chop(suffix.size());
    }
    window->SetCaption(caption);
    // Comes after table and caption are set, since Rebuild uses both. Rebuild sizes the cells
    // itself, so only the other branch has to.
    if (m_variants)
        window->VariMenuClick(false);
    else
        window->Grid()->AutoSizeCells();
    window->ShowFitted();
}

// The factory holds the area through a QPointer, which turns null when the area is destroyed. The
// list is held by reference and has to outlive the factory.
shell::TContainerObjectClass TableContainerClass(shell::TContainerList& containers, QMdiArea* area)
{
    return [&containers, area = QPointer<QMdiArea>(area)] {
        return std::unique_ptr<shell::TContainerObject>(std::make_unique<TTableContainer>(area.data(), &containers));
    };
}

// Registers the same kind of factory that ContainMenuClick passes to AddObject, so both make the
// same container objects.
void RegisterTableContainer(shell::TContainerList& containers, QMdiArea* area)
{
    containers.RegisterObjectClass(TableContainerClass(containers, area));
}

} // namespace calc
