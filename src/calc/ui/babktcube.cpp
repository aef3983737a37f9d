/*
 * Shows a calculated cube as a table in a window, with one subclass for each of the two reports. A
 * cube enters through SetCube; the subclass then derives the dimensions from it, and the callback
 * given to SetBuildTable fills the table from the cube's cells whenever the base form asks for it.
 * The window owns the cube, while the cube keeps a pointer back to the window that must be cleared
 * before either of them goes. Closing is reported to the registry once, unless the registry itself
 * frees the window. Saving writes the window form first and the cube after it, and reading follows
 * the same order.
 */
#include "calc/ui/babktcube.h"

#include "calc/babcube.h"
#include "calc/chartfeed.h"
#include "calc/kumufeld.h"
#include "calc/printrequest.h"
#include "calc/run/calctable.h"
#include "calc/tabledrilldown.h"
#include "calc/tableexport.h"
#include "calc/vari.h"
#include "calc/ui/kumuform.h"
#include "model/currency.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/mnemonics.h"
#include "platform/uiservices.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMdiSubWindow>
#include <QMenu>

namespace calc {

namespace {

// Inside an MDI area the subwindow is what is moved, minimised and deleted, so geometry, state and
// lifetime calls go through this; a window standing alone is its own frame.
QWidget* Frame(QWidget* window)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    return sub ? static_cast<QWidget*>(sub) : window;
}

} // namespace

// ------------------------------------------------------------- the base

TfrmBAB_KT_Cube::TfrmBAB_KT_Cube(int number, TCalcTable& registry, QWidget* parent)
    : TfrmAlea(parent), m_registry(registry), m_unit(registry.Model().CurrencyTab().Symbol()), m_number(number)
{
    setObjectName(number == kBABReport ? QStringLiteral("frmBABCube") : QStringLiteral("frmKTCube"));
    Grid()->SetSettings(&registry.Model().PropertyObject());
    // Printing goes through the print preview registered for the program,
    // as in the table windows; the caption carries the page selections. The
    // chart command needs the chart window registered.
    actPrint->setEnabled(platform::Ui().HasEditor(kPrintPreviewKind));
    connect(actPrint, &QAction::triggered, this, [this] { Grid()->Print(ShownTitle()); });
    actChart->setEnabled(platform::Ui().HasWindow(QString::fromLatin1(kChartWindowKind)));
    connect(actChart, &QAction::triggered, this, [this] { ShowChart(); });
    connect(actExportFile, &QAction::triggered, this, [this] {
        if (TKumuFeld* table = ShownTable())
            table->ExportXLS(ShownTitle(), Grid()->Decimals(), Grid()->State().GroupTitles());
    });
    // The title is handed over only while the table is marked stale; otherwise the grid gets an
    // empty string.
    connect(actExportClipboard, &QAction::triggered, this,
            [this] { Grid()->CopyToClipboard(true, IsStale() ? ShownTitle() : QString()); });
    connect(actFont, &QAction::triggered, this, [this] { Grid()->ChooseFont(); });
    // Has to follow the setEnabled calls above: the popup copies the enabled state of the print
    // and chart actions once, when its entries are made.
    AddPopupItems();
    connect(Grid(), &TKumuGrid::popupRequested, this, [this](QPoint at) {
        m_popupCaption->setText(platform::EscapeMnemonics(Title()));
        m_popup->popup(at);
    });
}

// ReportClosed comes first so that the registry can still take the cube back. The grid then lets
// go of the table before the members are destroyed, and a cube that is still here loses its
// pointer to this window. The subclass part is already gone at this point, so virtual calls made
// from here end in this class or its bases.
TfrmBAB_KT_Cube::~TfrmBAB_KT_Cube()
{
    ReportClosed();
    Grid()->SetFeld(nullptr);
    if (m_cube)
        m_cube->SetWindow(nullptr);
}

// The entries trigger the form's own actions, so each command has one implementation for both ways
// in. The first entry is a disabled one that serves as a heading; its text is set again each time
// the popup opens, because the title changes with the page selections.
void TfrmBAB_KT_Cube::AddPopupItems()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popTable"));
    m_popupCaption = m_popup->addAction(platform::EscapeMnemonics(Title()));
    m_popupCaption->setEnabled(false);
    m_popup->addSeparator();
    QAction* print = m_popup->addAction(QStringLiteral("&Drucken..."), actPrint, &QAction::trigger);
    print->setObjectName(QStringLiteral("popPrint"));
    print->setEnabled(actPrint->isEnabled());
    QMenu* exportMenu = m_popup->addMenu(QStringLiteral("&Export"));
    exportMenu->addAction(QStringLiteral("In &Datei..."), actExportFile, &QAction::trigger);
    exportMenu->addAction(QStringLiteral("In &Zwischenablage"), actExportClipboard, &QAction::trigger);
    QAction* html = exportMenu->addAction(QStringLiteral("In &HTML Datei"));
    html->setObjectName(QStringLiteral("popHTML"));
    html->setEnabled(CanExportHTML());
    connect(html, &QAction::triggered, this, [this] {
        if (TKumuFeld* table = ShownTable())
            table->ExportHTML(ShownTitle(), Grid()->Decimals(), window()->windowFilePath());
    });
    QAction* chart = m_popup->addAction(QStringLiteral("&Grafik"), actChart, &QAction::trigger);
    chart->setEnabled(actChart->isEnabled());
    m_popup->addAction(QStringLiteral("&Schriftart ändern..."), actFont, &QAction::trigger);
}

void TfrmBAB_KT_Cube::ShowChart()
{
    // Both steps may yield nothing, no table shown or no rows left for a chart, and then no window
    // opens.
    if (TKumuFeld* table = ShownTable())
        if (std::optional<TChartFeed> feed = ChartFeedOf(*table))
            platform::Ui().ShowWindow(QString::fromLatin1(kChartWindowKind), *feed);
}

void TfrmBAB_KT_Cube::contextMenuEvent(QContextMenuEvent* event)
{
    m_popupCaption->setText(platform::EscapeMnemonics(Title()));
    m_popup->popup(event->globalPos());
}

// The old cube's window pointer is cleared before the assignment destroys that cube. Giving a null
// cube is allowed: the rebuild returns at once and the table shown stays.
void TfrmBAB_KT_Cube::SetCube(std::unique_ptr<TBAB_KT> cube)
{
    if (cube.get() != m_cube.get()) {
        if (m_cube)
            m_cube->SetWindow(nullptr);
        m_cube = std::move(cube);
        if (m_cube)
            m_cube->SetWindow(this);
    }
    RebuildDescriptors();
    // The set is remembered here and not cleared when the cube is taken away, so ShowVariantNote
    // still works for a table that remains on screen without its cube.
    if (m_cube)
        m_calcSet = m_registry.Model().Vari().GetCalcSet();
    ShowVariantNote();
}

void TfrmBAB_KT_Cube::ShowVariantNote()
{
    if (m_calcSet)
        SetStatusText(m_registry.Model().Vari().UncalculatedNote(*m_calcSet));
}

std::unique_ptr<TBAB_KT> TfrmBAB_KT_Cube::TakeCube()
{
    // The table stays on screen; only the cube goes back. Without a cube the
    // builders leave the table as it is, and a cube given later (the
    // registry reusing the window) builds it anew.
    if (m_cube)
        m_cube->SetWindow(nullptr);
    // Moving out of the member leaves m_cube null, which is the state the builders, Serial and
    // SaveToStream test for.
    return std::move(m_cube);
}

std::int32_t TfrmBAB_KT_Cube::Serial() const
{
    return m_cube ? m_cube->GetSerial() : -1;
}

// Builds the title from the base caption each time instead of extending the title shown, so
// repeated calls do not pile up selections. Dimensions from key 2 on are the pages, and the loop
// ends at the first key that is not found. With the base "X" and the selections "A" and "B" the
// title becomes "X - A, B".
void TfrmBAB_KT_Cube::UpdatePageCaption()
{
    if (m_baseCaption.isEmpty())
        return;
    QString caption = m_baseCaption;
    bool first = true;
    for (int key = 2; const TDimObject* root = FindDimension(key); ++key) {
        const TDimObject* e = SelectedElement(*root);
        caption += (first ? QStringLiteral(" - ") : QStringLiteral(", ")) + (e ? e->name : QString());
        first = false;
    }
    SetTitle(caption);
}

void TfrmBAB_KT_Cube::SetCaption(const QString& caption)
{
    // A caption made from the one shown (Caption() with a word replaced)
    // still ends with the page selections: they are not appended twice.
    const QString shown = Title();
    // Example: base "X" and title "X - A, B" give the pages " - A, B". A new caption "Y - A, B"
    // then leaves the base "Y", while a plain "Y" is taken whole; both end up as "Y - A, B".
    const QString pages = !m_baseCaption.isEmpty() && shown.startsWith(m_baseCaption) ? shown.mid(m_baseCaption.size())
                                                                                      : QString();
    m_baseCaption = !pages.isEmpty() && caption.endsWith(pages) ? caption.chopped(pages.size()) : caption;
    SetTitle(caption);
    UpdatePageCaption();
}

void TfrmBAB_KT_Cube::ShowFitted()
{
    // A window that was never given a caption takes its present title as the base, as
    // UpdatePageCaption does nothing without one.
    if (m_baseCaption.isEmpty())
        m_baseCaption = Title();
    UpdatePageCaption();
    // A window read from its file form goes back where it was; the fit then
    // snaps its size to the grid.
    const bool restored = m_restoreRect.isValid();
    RestoreFrame();
    TfrmAlea::ShowFitted(!restored);
    // Comes last, so that the normal size is in place before the window is minimised or maximised
    // and can be returned to.
    RestoreState();
}

void TfrmBAB_KT_Cube::BringToFront()
{
    Frame(this)->show();
    Frame(this)->raise();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setFocus();
}

void TfrmBAB_KT_Cube::Minimize()
{
    Frame(this)->showMinimized();
}

// A window can pass here up to three times, from Close, closeEvent and the destructor. The flag is
// set before the registry is called, so a call coming back in from there does not report again.
void TfrmBAB_KT_Cube::ReportClosed()
{
    if (m_reported || m_freedByRegistry)
        return;
    m_reported = true;
    // The registry takes the cube back (TakeCube) before the window goes.
    m_registry.TableWindowClosed(this, m_number);
}

void TfrmBAB_KT_Cube::closeEvent(QCloseEvent* event)
{
    ReportClosed();
    event->accept();
}

// Reports while the window is still whole, then closes the frame. With an MDI frame the
// delete-on-close attribute makes the subwindow go and take this window, its child, along.
void TfrmBAB_KT_Cube::Close()
{
    ReportClosed();
    QWidget* frame = Frame(this);
    if (frame != this) {
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->close();
    } else {
        close();
    }
}

void TfrmBAB_KT_Cube::FreeByOwner()
{
    // Must be set before the delete, because the destructor calls ReportClosed and the registry is
    // not to be told of a window it frees itself. The delete destroys this object too, so nothing
    // may touch a member afterwards.
    m_freedByRegistry = true;
    delete Frame(this);
}

void TfrmBAB_KT_Cube::SaveToStream(platform::BinaryWriter& writer)
{
    // Thrown before the first write, so the stream is left untouched when there is no cube.
    if (!m_cube)
        throw platform::EInOutError(QStringLiteral("Die Tabelle enthält keine Daten."));
    TCubeWindowForm form;
    form.unit = m_unit;
    form.freedByRegistry = m_freedByRegistry;
    form.dimensionCount = std::int32_t(Dimensions().size());
    WriteOwnForm(form);
    const QWidget* frame = Frame(this);
    // A minimised or maximised window keeps the rectangle it comes back to.
    QRect r = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
    if (!r.isValid())
        r = frame->geometry();
    // The right and bottom edges are exclusive, unlike QRect::right(), which is one less. Left 10
    // and width 300 are stored as 10 and 310, and ReadFromStream gets the width back as 310 - 10 =
    // 300.
    form.rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    // The numbers are those RestoreState expects: 1 minimised, 2 maximised, 0 normal.
    form.windowState = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
    form.caption = Title();
    WriteCubeWindowForm(writer, m_number, form);
    m_cube->SaveToStream(writer);
}

void TfrmBAB_KT_Cube::ReadFromStream(platform::BinaryReader& reader)
{
    const TCubeWindowForm form = ReadCubeWindowForm(reader, m_number);
    const ICubeStructure& structure = m_registry.Model().CubeStructure();
    std::unique_ptr<TBAB_KT> cube;
    if (m_number == kBABReport)
        cube = TBABCube::CreateFromStream(structure, reader);
    else
        cube = TKTCube::CreateFromStream(structure, reader);
    RaiseCubeSerialCounter(cube->GetSerial());
    // The unit and the subclass's own settings must be in place before SetCube, because SetCube
    // rebuilds the dimensions and that rebuild reads them. The caption has to wait until after it,
    // since restoring the page selections needs the dimensions.
    m_unit = form.unit;
    ReadOwnForm(form);
    SetCube(std::move(cube));
    // The saved caption names the page selections the window had; they come
    // back with it, and the caption is not extended a second time.
    m_baseCaption = RestorePagesFromCaption(Dimensions(), form.caption);
    RefreshAll();
    UpdatePageCaption();
    const auto [left, top, right, bottom] = form.rect;
    // A rectangle without area (a damaged or foreign form) keeps the size
    // the window has; the window is placed when it is shown.
    if (right > left && bottom > top)
        m_restoreRect = QRect(left, top, right - left, bottom - top);
    // Kept for RestoreState, because the window may get its MDI frame only after it has been read.
    m_restoreState = form.windowState;
    if (m_restoreRect.isValid())
        setGeometry(m_restoreRect);
}

void TfrmBAB_KT_Cube::RestoreFrame()
{
    QWidget* frame = Frame(this);
    if (m_restoreRect.isValid() && frame != this)
        frame->setGeometry(m_restoreRect);
    // Cleared whether or not it was applied, so a later ShowFitted leaves the window where the
    // user has put it. A window without an MDI frame already got this rectangle in ReadFromStream.
    m_restoreRect = QRect();
}

void TfrmBAB_KT_Cube::RestoreState()
{
    QWidget* frame = Frame(this);
    if (m_restoreState == 1)
        frame->showMinimized();
    else if (m_restoreState == 2)
        frame->showMaximized();
    m_restoreState = 0;
}

// ------------------------------------------------------------------ BAB

TfrmBABCube::TfrmBABCube(TCalcTable& registry, QWidget* parent) : TfrmBAB_KT_Cube(kBABReport, registry, parent)
{
    m_popup->addSeparator();
    m_direct = m_popup->addAction(QStringLiteral("Direkte Kosten/Erlöse anzeigen"));
    m_direct->setObjectName(QStringLiteral("popDirect"));
    m_direct->setCheckable(true);
    connect(m_direct, &QAction::triggered, this, &TfrmBABCube::ToggleDirect);
    // Only installs the callback; the cube arrives later, so it is looked up at each build. The
    // caption is refreshed afterwards because a build may follow a change of page.
    SetBuildTable([this](TfrmAlea&, std::unique_ptr<TKumuFeld>& table, bool full, TDimList& dims) {
        if (!m_cube)
            return;
        BuildCubeTable(table, full, dims, [&](int r, int c) { return BABCellValue(*m_cube, dims, r, c); });
        UpdatePageCaption();
    });
}

// Flips the window's own flag and sets the check mark to match, so it works from the menu and from
// code alike. setChecked does not emit triggered, so this does not call itself.
void TfrmBABCube::ToggleDirect()
{
    m_showDirect = !m_showDirect;
    m_direct->setChecked(m_showDirect);
    RebuildDescriptors();
}

void TfrmBABCube::RebuildDescriptors()
{
    if (!m_cube)
        return;
    const bool direct = HasMembers(*m_cube, TBABDim::DK) || HasMembers(*m_cube, TBABDim::DE);
    m_direct->setEnabled(direct);
    // A cube without DK and DE members cannot show them, so the setting falls back to off, even
    // one just read from a file. This has to happen before the dimensions are built from the flag
    // below.
    if (!direct) {
        m_direct->setChecked(false);
        m_showDirect = false;
    }
    if (!m_cube->GetWindow())
        m_cube->SetWindow(this);
    SetDimensions(BuildBABDimensions(*m_cube, m_showDirect, m_unit));
}

void TfrmBABCube::WriteOwnForm(TCubeWindowForm& form) const
{
    form.showDirect = m_showDirect;
}

void TfrmBABCube::ReadOwnForm(const TCubeWindowForm& form)
{
    m_showDirect = form.showDirect;
    m_direct->setChecked(m_showDirect);
}

// ----------------------------------------------------------- cost units

TfrmKTCube::TfrmKTCube(TCalcTable& registry, QWidget* parent) : TfrmBAB_KT_Cube(kCostUnitReport, registry, parent)
{
    m_popup->addSeparator();
    // The group is exclusive by default: checking one of the two actions unchecks the other, so
    // the code below and elsewhere sets just the one that applies.
    auto* group = new QActionGroup(this);
    m_specific = m_popup->addAction(QStringLiteral("spezifische Werte anzeigen"));
    m_specific->setObjectName(QStringLiteral("popSpecific"));
    m_amounts = m_popup->addAction(QStringLiteral("nur Beträge anzeigen"));
    m_amounts->setObjectName(QStringLiteral("popAmounts"));
    for (QAction* a : {m_specific, m_amounts}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_amounts->setChecked(true);
    connect(m_specific, &QAction::triggered, this, [this] { SetSpecific(true); });
    connect(m_amounts, &QAction::triggered, this, [this] { SetSpecific(false); });

    // Default lookup, replaceable through SetGroupUnit. An unknown group, a group without a
    // parameter and a parameter without a unit name all give "-".
    m_groupUnit = [this](std::int32_t id) {
        const structure::TKTGroupe* g = m_registry.Model().KTGroups().FindGroupeById(id);
        const structure::TParam* p = g ? g->GetParam() : nullptr;
        return p && !p->GetUnitName().isEmpty() ? p->GetUnitName() : QStringLiteral("-");
    };
    m_drill = [this](std::int32_t node, const QString& text) {
        structure::TPlanModel& model = m_registry.Model();
        return TTableDrillDown(model.Vari(), model.DrillDown()).DrillKostentraeger(node, text);
    };
    SetBuildTable([this](TfrmAlea&, std::unique_ptr<TKumuFeld>& table, bool full, TDimList& dims) {
        if (!m_cube)
            return;
        BuildCubeTable(table, full, dims,
                       [&](int r, int c) { return KTCellValue(*m_cube, dims, r, c, m_perUnit); });
        Grid()->SetOnDblClick([this](TKumuGrid*, int column, int row) { RowDoubleClick(column, row); });
        UpdatePageCaption();
    });
}

// Switches between values per unit and plain amounts. The choice reaches the table in two ways:
// the cell callback reads m_perUnit, and the groups dimension is marked dependent or not. Choosing
// the mode already shown costs no refresh.
void TfrmKTCube::SetSpecific(bool perUnit)
{
    if (perUnit == m_perUnit)
        return;
    m_perUnit = perUnit;
    (perUnit ? m_specific : m_amounts)->setChecked(true);
    for (const auto& root : Dimensions()) {
        if (root->kind == TKTKind::Groups)
            root->SetDependent(perUnit);
    }
    RefreshAll();
}

void TfrmKTCube::UpdateUnitText()
{
    const std::int32_t group = SelectedGroup(Dimensions());
    // The total is not a single group and has no parameter of its own, so it shows "-". The check
    // below covers a lookup set from outside that returns an empty text.
    m_parameterUnit = group > kTotal && m_groupUnit ? m_groupUnit(group) : QStringLiteral("-");
    if (m_parameterUnit.isEmpty())
        m_parameterUnit = QStringLiteral("-");
}

void TfrmKTCube::RefreshPages()
{
    // Order matters: the parameter unit follows the selected group, the account names are made
    // from that unit, and the base class refreshes the pages after the names are right.
    UpdateUnitText();
    for (const auto& root : Dimensions()) {
        if (root->kind == TKTKind::Accounts)
            RenameAccounts(*root, m_unit, m_perUnit, m_parameterUnit);
    }
    TfrmAlea::RefreshPages();
}

void TfrmKTCube::RowDoubleClick(int column, int row)
{
    const TDimObject* rows = FindDimension(0);
    // Reacts only to the title column, and only while cost units are on the rows; without a cube
    // there are no nodes to look up.
    if (column != 0 || !rows || rows->kind != TKTKind::CostUnits || !m_cube || !m_drill)
        return;
    // Table rows count from 1 here and list positions from 0, so table row 3 is position 2. The
    // root itself can be listed too, and it has no drill-down.
    const TDimObject* e = rows->ListedAt(Grid()->TableRowOfGrid(row) - 1);
    if (!e || e == rows)
        return;
    const model::TNode* node = m_cube->MemberNode(TCubeTree::CostUnits, e->id);
    if (!node)
        return;
    const QString text = QStringLiteral("Kostenträger : ") + e->name;
    // No window opens when the drill-down returns no table.
    if (std::unique_ptr<TKumuFeld> table = m_drill(m_cube->Structure().NodeId(*node), text))
        m_registry.ShowFreeTable(kFreeTableNumber, QStringLiteral("Informationen über ") + text, std::move(table));
}

void TfrmKTCube::RebuildDescriptors()
{
    if (!m_cube)
        return;
    TDimList dims = BuildKTDimensions(*m_cube, m_unit, m_perUnit, m_parameterUnit);
    // The marks go on the local list because it is moved into the form right after, and they must
    // match m_perUnit by then.
    for (const auto& root : dims) {
        if (root->kind == TKTKind::Groups)
            root->SetDependent(m_perUnit);
    }
    SetDimensions(std::move(dims));
    // Must follow SetDimensions, since the selected group is read from the form's dimensions; the
    // unit used to build the list above may belong to an earlier selection.
    RefreshPages();
    Rebuild(true);
}

void TfrmKTCube::WriteOwnForm(TCubeWindowForm& form) const
{
    form.perUnit = m_perUnit;
    form.parameterUnit = m_parameterUnit;
}

void TfrmKTCube::ReadOwnForm(const TCubeWindowForm& form)
{
    // Sets the fields directly rather than through SetSpecific: the cube is not in place yet, and
    // the SetCube that follows builds everything with these values.
    m_perUnit = form.perUnit;
    m_parameterUnit = form.parameterUnit;
    (m_perUnit ? m_specific : m_amounts)->setChecked(true);
}

// ---------------------------------------------------------------- factory

IReportWindow* NewCubeWindow(TCalcTable& registry, int number)
{
    if (number == kBABReport)
        return new TfrmBABCube(registry);
    if (number == kCostUnitReport)
        return new TfrmKTCube(registry);
    return nullptr;
}

IReportWindow* ReadCubeWindow(TCalcTable& registry, int number, platform::BinaryReader& reader)
{
    std::unique_ptr<TfrmBAB_KT_Cube> window;
    if (number == kBABReport)
        window = std::make_unique<TfrmBABCube>(registry);
    else if (number == kCostUnitReport)
        window = std::make_unique<TfrmKTCube>(registry);
    else
        throw platform::EInOutError(platform::ReadErrorText());
    // A window that fails to read never reached the registry: it goes
    // without a report.
    try {
        window->ReadFromStream(reader);
    } catch (...) {
        // FreeByOwner deletes the window itself, so the pointer has to be released right after it
        // or the unique_ptr would delete the window a second time.
        window->FreeByOwner();
        window.release();
        throw;
    }
    // Ownership passes to the caller; the window has no parent that would delete it.
    return window.release();
}

} // namespace calc
