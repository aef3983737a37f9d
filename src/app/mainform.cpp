/*
 * Builds the program's main window and turns its menu, tool bar and drag-and-drop commands into
 * calls on the current project. The constructor makes the window parts first, then the project
 * files in m_files, and then joins the two through signals, so handlers built early reach the
 * project only when they run. A load replaces the project, which is why commands fetch it through
 * Project() and the window frees and remakes its structure windows around the exchange. Report
 * commands come together in CalculateTableByTag, which waits for the cache write, calculates,
 * shows the table and informs the project's watcher. The write permission in m_editable, the save
 * state in m_saveWanted and the structure window in m_activeStrukt decide which commands are
 * enabled, so changes to them go through SetEditable, ShowStatus and SubWindowActivated.
 */
#include "app/mainform.h"

#include "output/spooler.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/spoolerform.h"
#include "shell/ui/rtfeditor.h"

#include "balance/bilanz.h"
#include "balance/liquiditaet.h"
#include "calc/baboptions.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/run/varicopy.h"
#include "calc/ui/kumuform.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/reportwindowfactory.h"
#include "calc/ui/tableform.h"
#include "calc/vari.h"
#include "calc/exportoptions.h"
#include "finance/fmbeproperties.h"
#include "finance/ui/vorgabendlg.h"
#include "finance/abus.h"
#include "finance/ui/abubaudlg.h"
#include "finance/ui/abudlg.h"
#include "finance/ui/abuexportdlg.h"
#include "finance/ui/abuimportdlg.h"
#include "finance/ui/anlagendlg.h"
#include "finance/vorgabendb.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "structure/kalist.h"
#include "structure/strukt.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/preisrate.h"
#include "model/reallist.h"
#include "model/ui/calculator.h"
#include "output/htmlexport.h"
#include "platform/browserpreview.h"
#include "platform/errors.h"
#include "platform/mnemonics.h"
#include "platform/uiservices.h"
#include "shell/assistanttexts.h"
#include "shell/container.h"
#include "shell/checklist.h"
#include "shell/companions.h"
#include "shell/postloadchannel.h"
#include "shell/project.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "app/aboutbox.h"
#include "shell/ui/checklistwin.h"
#include "shell/ui/containerbutton.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/icons.h"
#include "app/navbar.h"
#include "shell/ui/passworddlg.h"
#include "app/recentmenu.h"
#include "app/startchoice.h"
#include "app/startform.h"
#include "app/symbolconfig.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/globalparams.h"
#include "structure/ktgroups.h"
#include "structure/nodereports.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/stock.h"
#include "structure/ui/struktform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

// Hands back the button it was given, so that a call can wrap Button() and still store the result.
// The button keeps its text, but the style set here draws the icon alone.
QToolButton* WithIcon(QToolButton* button, const QIcon& icon)
{
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

// The window that MainForm() hands out: set at the start of the constructor, cleared at the end of
// the destructor.
TMainForm* g_mainForm = nullptr;

// The group under which the version and the two export folders are stored. ReadRegistry appends
// "/" and the value's name.
const QString kControlKey = QStringLiteral("Software/Kelvarion/Tivaro/Control");

// Opens the user's settings afresh for each caller. QSettings cannot be copied, so the object must
// be returned straight from the expression; naming a local variable first would not compile. What
// a caller sets is written out at the latest when its object goes.
QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

// Makes folders ready for a file name to be appended: "C:/data" becomes "C:/data/", and "C:/data/"
// stays as it is. An empty path stays empty, as a lone "/" would name the root folder.
QString WithSeparator(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The name up to its first ".".
QString WithoutExtension(const QString& name)
{
    // The first dot counts, not the last: "plan.v2.abc" gives "plan", and a name that starts with
    // a dot gives an empty text. A name without a dot comes back whole.
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

// Gives null before the window is constructed and after it is destroyed, so callers that may run
// at those times have to test the result.
TMainForm* MainForm()
{
    return g_mainForm;
}

// ------------------------------------------------------------------ start-up

TMainForm::TMainForm(TMainFormOptions options) : m_options(std::move(options))
{
    // Set before the parts are built, so that code they call can already find the window.
    // Project() does not work yet at this point, as m_files is still null.
    g_mainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    // With a splash the window starts disabled, so that its menus and tool bars take no input
    // behind it.
    setEnabled(!m_options.splash);

    // The centre comes first because the window menu lists the area's windows while it is built,
    // and the chart and report registrations further down are given the area too.
    BuildCentre();
    // Spooled reports wait in "SPL" below the user's data folder; the table
    // windows print through the preview, in the program's table colours.
    m_spooler = std::make_unique<output::TSpooler>();
    // The name is appended without a separator, here as in NotesBase, so the user's data folder
    // has to end in one. mkpath makes missing parent folders as well and succeeds when the folder
    // is there already.
    const QString spoolFolder = shell::UserDataFolder() + QStringLiteral("SPL");
    QDir().mkpath(spoolFolder);
    m_spooler->SetSpoolDir(spoolFolder);
    // The callback is handed to the print preview and may be called after the window is gone. The
    // guarded pointer is null then, and the preview gets default colours instead of reading a dead
    // window.
    QPointer<TMainForm> self(this);
    output::RegisterPrintPreview(platform::Ui(), m_spooler.get(), [self] {
        return self ? self->m_programSettings.TableColors() : calc::TTableColors{};
    });
    // The request's text is replaced only when EditText hands back a value. Otherwise the text
    // stays as it came and the caller gets false. The dialog's parent is looked up at the time of
    // the call, since the request can come from whichever window is in front.
    platform::Ui().RegisterEditor(output::kRichTextEditorKind, [](output::TRichTextRequest& request) {
        const std::optional<QByteArray> edited = shell::TREMainForm::EditText(request.rtf, QApplication::activeWindow());
        if (edited)
            request.rtf = *edited;
        return edited.has_value();
    });
    // The status line needs the spooler made above, because its first panel holds the spooler's
    // button. The menu and tool bar handlers use m_files only when they run, so both can be built
    // before it exists.
    BuildStatusLine();
    BuildMenus();
    BuildToolBars();

    // Splash first, so that it shows while the rest is made.
    if (m_options.splash) {
        m_splash = new TStartForm(this);
        m_splash->ShowSplash();
    }

    // Needed before RebuildHistoryMenus, which dereferences it. SetFileHistory is handed the bare
    // pointer while this window keeps the ownership; the destructor therefore sets it back to
    // null.
    m_history = std::make_unique<shell::TFileHistory>();
    shell::SetFileHistory(m_history.get());

    // The folder of the executable unless the options name another one. Either way it ends in a
    // separator.
    m_appPath = WithSeparator(m_options.appPath.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : QDir::cleanPath(m_options.appPath));

    // The working folder: folders of instances that no longer run go first.
    shell::TWorkFolder::RemoveDeadInstances(m_options.tempRoot);
    // Must exist before m_files, which is constructed on it, and must outlive it; the destructor
    // resets the two in the opposite order.
    m_work = shell::TWorkFolder::Create(m_options.tempRoot);
    // Every project's reports open their windows in the window area, also
    // those read with the project's result cache.
    calc::RegisterReportWindows(platform::Ui(), m_mdiArea, &m_containers);
    output::RegisterChartWindows(platform::Ui(), m_mdiArea, &m_graficList, m_spooler.get());
    // From here on Project() can be used. The first project exists before ConnectProject runs, so
    // the window receives no projectReplaced for it; the calls down to the end of the constructor
    // do by hand what the signal handlers do for later projects.
    m_files = std::make_unique<shell::TProjectFiles>(*m_work, m_appPath, this);
    m_postLoadChannel = std::make_unique<shell::TPostLoadChannel>(*m_files, m_options.postLoadChannelName);
    ConnectProject();
    UpdateTitle();

    shell::TCheckList& checkList = m_files->CheckList();
    // The handler holds a bare pointer to this window, so the destructor replaces it with an empty
    // one before the window's parts go.
    checkList.SetEntryHandler([this](int firstId, int, int state) { return CheckListPeriodCallback(firstId, state); });
    AddCheckListButton(checkList);

    // The box has to be filled before VariBoxChange reads its index. That call then checks the
    // menu item belonging to the current variant and sets the variant commands.
    RebuildVariants();
    VariBoxChange();
    RebuildHistoryMenus();
    // Comes after m_files was made, because the project's own folder stands in for an export
    // folder that is not stored or no longer exists.
    ReadRegistry();
    SetEditable(Project().Watcher().IsWriteAllowed());
    KTUmlageClick(false);
    UpdateTableCommands();
    // Comes last, since it also shows the watcher's present status and thereby sets the save
    // button, which depends on the permission set by SetEditable above.
    ConnectWatcher();
}

// Takes the window down in the opposite order of its making: first what shows the project, then
// the project files, then the working folder. Moving a step below m_files.reset() breaks it if it
// calls Project().
TMainForm::~TMainForm()
{
    delete m_splash.data();
    WriteColors();
    SymbolConfig().Clear();
    // Also unbinds the active structure window, which touches the menu bar and the edit buttons,
    // so it has to happen while those still exist.
    FreeStructureWindows();
    m_files->CheckList().SetEntryHandler({});
    // Report windows report to their registry when they go, and kept tables
    // may hold windows' copies: both go while the project still exists.
    m_containers.ClearAll();
    Project().CalcTable().CloseAllWindows();
    m_graficList.CloseAll();
    // Catches the windows that the calls above left open, and does so while the project they may
    // read is still there. The list is a copy, so deleting windows does not disturb the loop.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        delete window;
    // The project goes before its working folder, which goes with the
    // tables closed.
    m_postLoadChannel.reset();
    m_files.reset();
    m_work.reset();
    shell::SetFileHistory(nullptr);
    // Cleared only when it still points here, so that a second main window made in the meantime
    // would stay reachable.
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

// Valid only while m_files is set. A load can put another project in its place, so a reference
// taken here must not be kept beyond the command that asked for it.
calc::TProject& TMainForm::Project() const
{
    return m_files->Project();
}

// Loads the program settings, writes the running program's version back at once, and finds the
// start folders for the exports.
void TMainForm::ReadRegistry()
{
    QSettings settings = UserSettings();
    m_programSettings.ReadFrom(settings);
    m_intVersion = GetIntVersion();
    settings.setValue(kControlKey + QStringLiteral("/IntVersion"), m_intVersion);

    // Returns a folder that can be used as it stands. A value that is missing, empty or names a
    // folder that no longer exists, such as one on a removed drive, gives the current project's
    // folder instead.
    auto folderOf = [&](const QString& name) {
        const QString path = settings.value(kControlKey + QLatin1Char('/') + name).toString();
        return path.isEmpty() || !shell::DirExists(path) ? m_files->FilePath() : WithSeparator(path);
    };
    m_htmlPath = folderOf(QStringLiteral("HTMLPath"));
    m_exportPath = folderOf(QStringLiteral("ExportPath"));
}

// Writes back the whole set that ReadRegistry read. The destructor calls it, so changes made while
// the program runs are stored as the window goes.
void TMainForm::WriteColors() const
{
    QSettings settings = UserSettings();
    m_programSettings.WriteTo(settings);
}

QString TMainForm::GetIntVersion()
{
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.front().isEmpty())
        return QString();
    QString text = QString::number(parts[0].toInt());
    for (int i = 1; i < 3 && i < parts.size(); ++i)
        text += QStringLiteral(".%1").arg(parts[i].toInt(), 2, 10, QLatin1Char('0'));
    return text;
}

// Has to run again after a change of the write permission as well as after a change of the file
// name, because the protection mark is taken from the watcher at the time of the call.
void TMainForm::UpdateTitle()
{
    const QString title = kCaption + QStringLiteral(" - ") + m_files->TitleName();
    setWindowTitle(Project().Watcher().IsWriteAllowed() ? title : title + QStringLiteral(" [Geschützt]"));
    // The application's title: the caption without the protection mark.
    qApp->setProperty("applicationTitle", title);
    // The windows inside name the project after it (their HTML pages).
    setWindowFilePath(m_files->FilePath() + m_files->FileName());
}

// Qt sends this event again whenever the window is shown anew. m_shown makes sure that FormShow
// runs once, and it also tells the projectReplaced handler whether structure windows are wanted
// yet.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Held back until the first show, because the structure windows are laid out by the size of the
// window area. The splash starts last, so that its callback finds the windows and tool bars ready.
// Without a splash StartupOpen is not called from here.
void TMainForm::FormShow()
{
    CreateStructureWindows();
    SymbolConfig().Load(*this, m_bars);
    if (m_splash) {
        m_splash->SetCallback([this] { StartupOpen(); });
        m_splash->Start();
    }
}

// Decides which project the session begins with. A file named as the first argument wins; when it
// is missing or does not open, the start dialog asks instead.
void TMainForm::StartupOpen()
{
    if (!m_options.arguments.isEmpty()) {
        const QFileInfo file(m_options.arguments.front());
        if (file.isFile() && m_files->OpenFromStart(file.absoluteFilePath()))
            return;
    }
    const QString last = m_history->First();
    // The value counts only until the dialog returns its own choice.
    int choice = kStartNew;
    {
        // The inner block ends the dialog's life before the choice is carried out, so it is gone
        // when the file dialog or the load begins.
        TStartIt start;
        start.SetLastFile(last);
        start.SetProductWord(QStringLiteral("Tivaro"));
        start.SetRegistryKey(shell::kHistoryRegistryKey);
        start.SetSuffix(QStringLiteral("Control"));
        // The choices are bit flags. The last project is added only when the history has an entry
        // and its file still exists, so the dialog never offers a file that is known to be gone.
        int offered = kOfferExisting | kOfferNew;
        if (!last.isEmpty() && QFileInfo(last).isFile())
            offered |= kOfferLast;
        start.SetOfferedChoices(offered);
        choice = start.Execute();
    }
    // Whatever the dialog returns besides the two open choices ends in the default branch: a new
    // project, followed at once by its settings dialog.
    switch (choice) {
    case kStartExisting:
        m_files->FileOpen();
        break;
    case kStartLast:
        shell::AddToFileHistory(last);
        m_files->OpenFromStart(last);
        break;
    default:
        m_files->FileNew();
        EinstellMenuClick(true);
        break;
    }
}

// Decides whether the window may close. The event is ignored while a load or save is running and
// when QuerySaveChanges returns false; only a close that really happens stores the tool bar
// configuration and waits for the cache.
void TMainForm::closeEvent(QCloseEvent* event)
{
    // A close reached while a load or a save pumps events waits for it.
    if (m_files->IsBusy()) {
        event->ignore();
        return;
    }
    if (m_files->QuerySaveChanges()) {
        SymbolConfig().Save();
        // The results of the last save are packed before the program ends.
        m_files->AwaitCacheWrite();
        event->accept();
    } else {
        event->ignore();
    }
}

// ------------------------------------------------------------------ layout

void TMainForm::BuildCentre()
{
    // The area takes the free height through its stretch of 1, and the progress strip lies below
    // it with none. Showing or hiding the strip therefore changes the height of the area.
    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(centre);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    // The area never scrolls: a scrolled area slides the windows' title bars
    // out of reach under the tool bars. Windows open inside it instead.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_mdiArea, 1);
    // Connected before any window opens, because the first activation of a window is where it gets
    // the event filter that holds it inside the area.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::SubWindowActivated);
    // Marked rows dropped on the area's free part become a new table; tables
    // set aside in containers come back as windows in the area.
    calc::RegisterTableContainer(m_containers, m_mdiArea);
    // Drag, drop and resize events of a scroll area arrive at its viewport and not at the area
    // itself, so the viewport has to accept drops and carry the filter.
    m_mdiArea->viewport()->setAcceptDrops(true);
    m_mdiArea->viewport()->installEventFilter(this);

    // The navigation bar and the panel beside it are part of the window and
    // stay hidden.
    TOutlook* outlook = MakeMainNavigationBar(centre);
    if (outlook)
        outlook->hide();
    // A child of the centre that is in no layout, found by its object name only.
    auto* inhalt = new QWidget(centre);
    inhalt->setObjectName(QStringLiteral("inhalt"));
    inhalt->hide();

    // The progress strip that takes the status line's place during a load or save. It starts
    // hidden and disabled; ShowProgressStart and ShowProgressEnd switch it.
    m_barPanel = new QWidget(centre);
    m_barPanel->setObjectName(QStringLiteral("BarPanel"));
    auto* bar = new QHBoxLayout(m_barPanel);
    bar->setContentsMargins(6, 2, 6, 2);
    m_fileLabel = new QLabel(m_barPanel);
    m_fileLabel->setObjectName(QStringLiteral("FileLabel"));
    m_progressBar = new QProgressBar(m_barPanel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setFixedWidth(200);
    m_progressBar->setTextVisible(false);
    bar->addWidget(m_fileLabel, 1);
    bar->addWidget(m_progressBar);
    m_barPanel->hide();
    m_barPanel->setEnabled(false);
    layout->addWidget(m_barPanel);
    setCentralWidget(centre);
}

void TMainForm::BuildStatusLine()
{
    QStatusBar* line = statusBar();
    line->setObjectName(QStringLiteral("StatusLine"));
    line->setSizeGripEnabled(false);
    // One width for each panel. Panels 0 and 1 hold buttons, 2 and 3 the two halves of the
    // watcher's status text, and 10 the currency symbol, so these positions are fixed by
    // ShowStatus and LoadFinished.
    static constexpr int widths[kStatusPanelCount] = {25, 25, 150, 300, 50, 30, 30, 30, 30, 26, 25, 50};
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* panel = new QLabel(line);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The widths are minimums: a panel's text is never cut.
        panel->setMinimumWidth(widths[i]);
        // Gives a sunken frame to the panels 0 to 3 and 10, and none to 4 to 9 and 11.
        const bool bevel = !(i >= 4 && i <= 9) && i != 11;
        panel->setFrameStyle(bevel ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        if (i == 2 || i == 3 || i == 10)
            panel->setAlignment(Qt::AlignCenter);
        // Only the last panel stretches, so it takes the spare width and the others stay next to
        // each other on the left.
        line->addWidget(panel, i == 11 ? 1 : 0);
        m_panels[std::size_t(i)] = panel;
    }
    // The second panel holds the container button.
    auto* containerLayout = new QHBoxLayout(m_panels[1]);
    containerLayout->setContentsMargins(1, 1, 1, 1);
    auto* container = new shell::TContainerButton(m_containers, m_panels[1]);
    container->setObjectName(QStringLiteral("TabContainer"));
    containerLayout->addWidget(container);
    // The first panel holds the print spooler's button.
    auto* spoolerLayout = new QHBoxLayout(m_panels[0]);
    spoolerLayout->setContentsMargins(1, 1, 1, 1);
    m_spoolerButton = new output::TPrintSpooler(*m_spooler, m_panels[0]);
    spoolerLayout->addWidget(m_spoolerButton);
    // A label is as tall as its text, not as its button: the two panels
    // would cut their buttons off at the bottom.
    for (QLabel* panel : {m_panels[0], m_panels[1]})
        panel->setMinimumHeight(panel->layout()->totalMinimumSize().height());
    // Hints replace the panels while they show.
    connect(line, &QStatusBar::messageChanged, this, &TMainForm::ShowHint);
}

// Serves two kinds of objects: the area's viewport, and the inner windows that SubWindowActivated
// has registered. Drag and drop on the viewport is settled here and goes no further; resize and
// state events are only observed and still reach their widget.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The area is compared too, so that a window moved out of this area is no longer held inside
    // it.
    if (auto* window = qobject_cast<QMdiSubWindow*>(watched); window && window->mdiArea() == m_mdiArea) {
        if (event->type() == QEvent::Resize)
            calc::KeepInArea(window, true);
        // The area lines the icons up again when a window is minimised or
        // comes back; an open window may lie over their new places, and a
        // window maximised or restored decides where they stand.
        if (event->type() == QEvent::WindowStateChange)
            StackIconsLater();
    }
    if (m_mdiArea && watched == m_mdiArea->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events derive from QDropEvent in Qt, so one cast serves both. They
            // only ask whether a drop would work; the table is made in the Drop case.
            auto* drag = static_cast<QDropEvent*>(event);
            // Gives the grid the rows come from. Drags without such a grid, files for example, are
            // refused by the test that follows.
            calc::TKumuGrid* grid = calc::TKumuGrid::SourceOf(drag->mimeData());
            if (grid && grid->CanDropToNewTable())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            calc::TKumuGrid* grid = calc::TKumuGrid::SourceOf(drop->mimeData());
            // The drop is accepted only when a table really came of it. Returning true in both
            // cases keeps the area from handling the event a second time.
            if (grid && grid->DropToNewTable())
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        case QEvent::Resize:
            // The area does not scroll: a smaller area takes its windows
            // along, and a window taller or wider than the area shrinks to
            // it, so that every edge stays in reach.
            if (!m_swappingStrip)
                KeepWindowsInArea();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Applies to the windows open now. Those opened later are brought into the area by
// SubWindowActivated and the event filter.
void TMainForm::KeepWindowsInArea()
{
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        calc::KeepInArea(window, true);
}

// Exchanges the status line and the progress strip. One is hidden before the other is shown, so
// the area grows and shrinks again for a moment; with the flag set, the event filter does not
// resize the windows for that passing size. KeepWindowsInArea then runs once with the final size.
void TMainForm::SwapStrip(const std::function<void()>& swap)
{
    m_swappingStrip = true;
    swap();
    // The area has its size again once both layouts have run.
    QTimer::singleShot(0, this, [this] {
        m_swappingStrip = false;
        KeepWindowsInArea();
    });
}

void TMainForm::ShowHint(const QString& hint)
{
    // Qt hides the panels while a message shows; nothing else to do.
    Q_UNUSED(hint);
}

// Brackets an edit of the assets: the watcher's mark is reset, the edit runs, and the balance is
// brought up to date only when something changed since. The edit must not return before its dialog
// is closed, or the test comes too early, and it must not replace the project, whose reference is
// used again afterwards.
void TMainForm::RunAssetEditor(const std::function<void()>& edit)
{
    calc::TProject& project = Project();
    project.Watcher().ResetChangeMark();
    edit();
    if (project.Watcher().ChangedSinceMark() != 0)
        project.Bilanz().UpdateFromData(this, project.AssetRegister(), project.TransactionDB());
}

// Makes the menu entries in one uniform way. The object name is what other code can find the entry
// by, so it should stay stable. An empty handler gives an entry that does nothing, and the
// connection ends with this window.
QAction* TMainForm::Item(QMenu* menu, const QString& caption, const QString& name, std::function<void()> handler,
                         bool enabled)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setEnabled(enabled);
    // The inner lambda takes no argument and thereby drops the checked state that triggered sends
    // along. A handler that needs it reads it from the action, as KTUmlageClick does.
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

void TMainForm::AddCheckListButton(shell::TCheckList& list)
{
    // The list is the project files': its button joins the first tool bar
    // once they exist, in its place before the hidden raster button.
    QToolBar* first = m_bars[0];
    // Stays null when no button named "btnNR" is found; insertWidget then appends the new button
    // at the end of the bar.
    QAction* before = nullptr;
    for (QAction* action : first->actions()) {
        // An action need not have a widget on the bar, so the result is tested before its name is
        // read.
        const QWidget* widget = first->widgetForAction(action);
        if (widget && widget->objectName() == QStringLiteral("btnNR"))
            before = action;
    }
    auto* checkButton = new shell::TCheckListButton(list, first);
    checkButton->setObjectName(QStringLiteral("btnTvrCheckList"));
    checkButton->setIcon(platform::ui::ToolIcon(QStringLiteral("checklist")));
    checkButton->setEnabled(false);
    first->insertWidget(before, checkButton);
}

// The counterpart of Item for tool bars. The hint is both the tool tip and the text shown in the
// status line. The button is appended at the end of the bar, so the order of the calls is the
// order on the screen.
QToolButton* TMainForm::Button(QToolBar* bar, const QString& caption, const QString& hint, const QString& name,
                               std::function<void()> handler, bool enabled)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    button->setEnabled(enabled);
    if (handler)
        connect(button, &QToolButton::clicked, this, [handler = std::move(handler)] { handler(); });
    bar->addWidget(button);
    return button;
}

// The entry's handler carries the report number itself; the copy in the action's data is there for
// code that looks at the action from outside.
QAction* TMainForm::CalcItem(QMenu* menu, const QString& caption, const QString& name, calc::TReportNumber tag)
{
    QAction* action = Item(menu, caption, name, [this, tag] { CalculateTableByTag(tag); });
    action->setData(tag);
    return action;
}

// Like CalcItem, but for the second tool bar, which must already be stored in m_bars[1].
QToolButton* TMainForm::CalcButton(const QString& caption, const QString& hint, const QString& name,
                                   calc::TReportNumber tag)
{
    QToolButton* button = Button(m_bars[1], caption, hint, name, [this, tag] { CalculateTableByTag(tag); });
    button->setProperty("tag", tag);
    button->setMinimumWidth(31);
    return button;
}

void TMainForm::BuildMenus()
{
    // The menus are added in the order they appear on the screen. SubWindowActivated puts a
    // structure window's menu at position 1 and so relies on the file menu being the first.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    BuildFileMenu(bar);
    BuildCalcMenu(bar);
    BuildInputMenu(bar);
    BuildVariantsMenu(bar);
    BuildExtrasMenu(bar);
    BuildImportExportMenu(bar);
    BuildDrillDownMenu(bar);
    BuildRasterMenu(bar);
    BuildWindowMenu(bar);
    BuildAboutMenu(bar);
}

// "&Datei"
void TMainForm::BuildFileMenu(QMenuBar* bar)
{
    m_fileMenu = bar->addMenu(QStringLiteral("&Datei"));
    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));
    Item(m_fileMenu, QStringLiteral("&Neu"), QStringLiteral("FileNewItem"), [this] { m_files->FileNew(); });
    Item(m_fileMenu, QStringLiteral("&Öffnen..."), QStringLiteral("FileOpenItem"), [this] { m_files->FileOpen(); });
    Item(m_fileMenu, QStringLiteral("&Erneut öffnen"), QStringLiteral("FileReOpenItem"),
         [this] { m_files->FileReOpen(); });
    // Kept as a member because SetEditable switches it. It follows the write permission alone,
    // while the save button also waits for a change to save.
    m_saveItem = Item(m_fileMenu, QStringLiteral("&Speichern"), QStringLiteral("FileSaveItem"),
                      [this] { m_files->FileSave(); });
    m_saveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_saveAsItem = Item(m_fileMenu, QStringLiteral("Speichern &Unter..."), QStringLiteral("FileSaveAsItem"),
                        [this] { m_files->FileSaveAs(); });
    m_fileMenu->addSeparator();
    Item(m_fileMenu, QStringLiteral("&Beenden"), QStringLiteral("FileExitItem"), [this] { close(); });
    // Taken after the last fixed entry: six commands and a separator make 7. RebuildHistoryMenus
    // passes it on as the border between the fixed entries and the recent files, so new fixed
    // entries belong above this line.
    m_fileMenuFixed = int(m_fileMenu->actions().size());
}

// "B&erechnung"
void TMainForm::BuildCalcMenu(QMenuBar* bar)
{
    QMenu* calc = bar->addMenu(QStringLiteral("B&erechnung"));
    calc->setObjectName(QStringLiteral("CalcMenu"));
    CalcItem(calc, QStringLiteral("Kosten&arten"), QStringLiteral("meiKA"), calc::kReportKostenarten);
    CalcItem(calc, QStringLiteral("Kostenstellen (&BAB)"), QStringLiteral("meiBAB"), calc::kReportBAB);
    QMenu* kt = calc->addMenu(QStringLiteral("Kosten&träger"));
    CalcItem(kt, QStringLiteral("Kosten&trägertabelle"), QStringLiteral("meiKT"), calc::kReportKostentraeger);
    m_ktStruktItem = Item(kt, QStringLiteral("Kostenträger&struktur"), QStringLiteral("meiKTStrukt"),
                          [this] { structure::ShowKTParamTable(Project(), true); });
    // Runs the allocation once, without changing the setting. KTUmlageClick greys this entry while
    // the setting already includes the allocation in the table.
    m_ktUmlageItem = Item(kt, QStringLiteral("Strukturkosten&umlage auf Kostenträger"), QStringLiteral("meiKTUmlage"),
                          [this] {
                              bool ok = false;
                              // The results packed aside are read from the cubes the
                              // allocation changes: the wait is shown.
                              Files().AwaitCacheWrite();
                              try {
                                  // The table is shown only when this gives true. After an
                                  // exception the project is marked for recalculation and the
                                  // exception goes on to the caller, so that no later report takes
                                  // half-changed cubes for finished ones.
                                  ok = Project().CalcTable().CalculateKTWithUmlage();
                              } catch (...) {
                                  // Half-built results are none.
                                  Project().Watcher().MarkChanged(shell::ChangeKind::RecalcOnly);
                                  throw;
                              }
                              if (ok)
                                  Project().CalcTable().ShowTable(calc::kReportKostentraeger);
                          });
    QMenu* liqui = calc->addMenu(QStringLiteral("&Liquiditätsplanung"));
    CalcItem(liqui, QStringLiteral("K&apitalflußrechnung"), QStringLiteral("meiKF"), calc::kReportKapitalfluss);
    CalcItem(liqui, QStringLiteral("&Liquiditätsplan"), QStringLiteral("meiLP"), calc::kReportLiquiditaet);
    CalcItem(liqui, QStringLiteral("&Beitragsplan"), QStringLiteral("meiBP"), calc::kReportBeitraege);
    CalcItem(liqui, QStringLiteral("&Förderplan"), QStringLiteral("meiFP"), calc::kReportFoerdermittel);
    CalcItem(liqui, QStringLiteral("&Investitionsplan"), QStringLiteral("meiIP"), calc::kReportInvestitionsplan);
    CalcItem(liqui, QStringLiteral("&Kreditplan"), QStringLiteral("meiKP"), calc::kReportKredite);
    CalcItem(liqui, QStringLiteral("&Schuldendienst"), QStringLiteral("meiSD"), calc::kReportSchuldendienst);
    CalcItem(liqui, QStringLiteral("&Tilgungsplan"), QStringLiteral("meiTP"), calc::kReportTilgungsplan);
    CalcItem(liqui, QStringLiteral("&Zinsplan"), QStringLiteral("meiZP"), calc::kReportZinsplan);
    QMenu* closing = calc->addMenu(QStringLiteral("&Abschlüsse"));
    CalcItem(closing, QStringLiteral("&Anlagevermögen"), QStringLiteral("meiAV"), calc::kReportAnlagevermoegen);
    CalcItem(closing, QStringLiteral("&Betriebsergebnis"), QStringLiteral("meiBE"), calc::kReportBetriebsergebnis);
    CalcItem(closing, QStringLiteral("&Gewinn- und Verlustrechnung"), QStringLiteral("meiGuV"), calc::kReportGuV);
    CalcItem(closing, QStringLiteral("&Planbilanz"), QStringLiteral("meiBIL"), calc::kReportPlanbilanz);
    calc->addSeparator();
    // Project() is called when the entry is chosen and not when the menu is built. The handler
    // therefore works on the project that is open then, also after a load.
    Item(calc, QStringLiteral("&Kennzahlen"), QStringLiteral("meiKNZ"), [this] { Project().KeyFigures().Edit(); });
}

// "&Vorgaben"
void TMainForm::BuildInputMenu(QMenuBar* bar)
{
    QMenu* input = bar->addMenu(QStringLiteral("&Vorgaben"));
    input->setObjectName(QStringLiteral("VorgabenMenu"));
    Item(input, QStringLiteral("&Zeitvorgaben..."), QStringLiteral("TimeMenuItem"), [this] { TimeMenuClick(); });
    Item(input, QStringLiteral("&Globale Parameter..."), QStringLiteral("meiGlobalParams"),
         [this] { Project().GlobalParams().EditParams(); });
    BuildKTInputMenu(input);
    BuildKSTInputMenu(input);
    BuildAssetsMenu(input);
    BuildFinanceMenu(input);
    BuildBalanceMenu(input);
    input->addSeparator();
    Item(input, QStringLiteral("&kalkulatorische Kosten..."), QStringLiteral("meiKalkKost"),
         [this] { Project().KalkKost().Edit(); });
    Item(input, QStringLiteral("&Fördermittel und Beiträge..."), QStringLiteral("meiFMBE"),
         [this] { Project().FMBEProperties().Edit(); });
    Item(input, QStringLiteral("&Liquiditätsplanung..."), QStringLiteral("meiLiqui"),
         [this] { Project().LiquiOptions().Edit(); });
    Item(input, QStringLiteral("&Preissteigerung..."), QStringLiteral("meiPreis"),
         [this] { Project().PriceIndex().Edit(); });
    // Hidden in the form; the program offers nothing behind them.
    QAction* guideSeparator = input->addSeparator();
    guideSeparator->setVisible(false);
    QAction* guide = Item(input, QStringLiteral("Förderrichtlinien..."), QStringLiteral("meiFoerderRichtlinien"), {}, false);
    guide->setVisible(false);
}

// "&Vorgaben" / "Kosten&träger"
void TMainForm::BuildKTInputMenu(QMenu* input)
{
    QMenu* ktInput = input->addMenu(QStringLiteral("Kosten&träger"));
    // Made without a caption. UpdateParamCaptions fills it in once the matching entry for the cost
    // centres exists, and again after the table was edited.
    m_ktParamsItem = Item(ktInput, QString(), QStringLiteral("meiKTParams"), [this] {
        Project().KTParams().EditTable();
        UpdateParamCaptions();
    });
    Item(ktInput, QStringLiteral("&Kostenträgergruppen anlegen..."), QStringLiteral("meiKTGroups"),
         [this] { Project().KTGroups().EditGroupes(); });
    // Checkable, so Qt has turned its mark over before the handler runs; KTUmlageClick(true) takes
    // the new state from the mark.
    m_ktWithUmlageItem = Item(ktInput, QStringLiteral("Kostenträgertabelle mit Strukturkosten&umlage berechnen"),
                              QStringLiteral("meiKTWithUmlage"), [this] { KTUmlageClick(true); });
    m_ktWithUmlageItem->setCheckable(true);
}

// "&Vorgaben" / "Kosten&stellen"
void TMainForm::BuildKSTInputMenu(QMenu* input)
{
    QMenu* kstInput = input->addMenu(QStringLiteral("Kosten&stellen"));
    m_kstParamsItem = Item(kstInput, QString(), QStringLiteral("meiKSTParams"), [this] {
        Project().KSTParams().EditTable();
        UpdateParamCaptions();
    });
    // Writes the captions of both parameter entries, so the cost unit menu has to be built before
    // this one.
    UpdateParamCaptions();
    Item(kstInput, QStringLiteral("&Berechnungen..."), QStringLiteral("meiBABOptions"),
         [this] { Project().BABSettings().Edit(); });
}

// "&Vorgaben" / "Anlagen"
void TMainForm::BuildAssetsMenu(QMenu* input)
{
    QMenu* assets = input->addMenu(QStringLiteral("Anlagen"));
    Item(assets, QStringLiteral("Anlagenbuchhaltung"), QStringLiteral("meiAbu"), [this] { AssetRegisterClick(); });
    Item(assets, QStringLiteral("Anlagen im Bau"), QStringLiteral("meiAbuBau"), [this] { AssetsInConstructionClick(); });
    // Shares its handler with the entry below and with the statistics tool button. The flag picks
    // the assets without payment, and the text is what the user reads when there is nothing to
    // show.
    Item(assets, QStringLiteral("Anlagen Statistik"), QStringLiteral("meiAbuStat"),
         [this] { AssetStatisticsClick(false, QStringLiteral("Keine Anlagen vorhanden.")); });
    Item(assets, QStringLiteral("Anlagen ohne Zahlung"), QStringLiteral("meiAbuOhneZahlung"),
         [this] { AssetStatisticsClick(true, QStringLiteral("Keine Anlagen vorhanden.")); });
    // Kept as a member so that SetEditable can grey it on a protected project. RunAssetEditor
    // refreshes the balance if the dialog changed the register.
    m_avNeuItem = Item(assets, QStringLiteral("AVneu"), QStringLiteral("meiAVneu"), [this] {
        RunAssetEditor([this] { finance::ShowAnlagenDialog(Project().AssetRegister(), this); });
    });
}

// "&Vorgaben" / "Finanzierung"
void TMainForm::BuildFinanceMenu(QMenu* input)
{
    QMenu* finance = input->addMenu(QStringLiteral("Finanzierung"));
    finance->setObjectName(QStringLiteral("FinanzierungMenu"));
    // Menu order: contributions, subsidies, loans, credits (kinds 1, 0, 2, 3).
    struct TFinanceEntry {
        const char* caption;
        const char* name;
        int kind;
        const char* empty;
    };
    // One table feeds both the list menu and the statistics menu, so they stay in the same order.
    // Captions are decoded as UTF-8 because of their umlauts; the object names are plain ASCII.
    static const TFinanceEntry kFinanceEntries[] = {
        {"Beiträge", "meiBeitraege", 1, "Keine Beiträge vorhanden."},
        {"Fördermittel", "meiFoerdermittel", 0, "Keine Fördermittel vorhanden."},
        {"Kredite", "meiKredite", 2, "Keine Kredite vorhanden."},
        {"Kontokorrentkredite", "meiKKKredite", 3, "Keine Kontokorrentkredite vorhanden."},
    };
    // The kind is copied into the handler, because the loop's entry is not there any more when the
    // user chooses something.
    for (const TFinanceEntry& entry : kFinanceEntries)
        Item(finance, QString::fromUtf8(entry.caption), QLatin1String(entry.name),
             [this, kind = entry.kind] { FinanceListClick(kind); });
    QMenu* financeStat = finance->addMenu(QStringLiteral("Statistik"));
    financeStat->setObjectName(QStringLiteral("FinanzStatistikMenu"));
    // The names get an ending to tell the two menus apart: "meiKredite" opens the list and
    // "meiKrediteStat" the statistics.
    for (const TFinanceEntry& entry : kFinanceEntries)
        Item(financeStat, QString::fromUtf8(entry.caption), QLatin1String(entry.name) + QStringLiteral("Stat"),
             [this, kind = entry.kind, empty = QString::fromUtf8(entry.empty)] { FinanceStatisticsClick(kind, empty); });
}

// "&Vorgaben" / "&Bilanz"
void TMainForm::BuildBalanceMenu(QMenu* input)
{
    QMenu* balance = input->addMenu(QStringLiteral("&Bilanz"));
    Item(balance, QStringLiteral("&Anfangsbilanz..."), QStringLiteral("meiAnfangsbilanz"),
         [this] { Project().Bilanz().Edit(); });
    // A line's dialog edits the line's part of the balance's value, which
    // is applied as one change after OK.
    const auto editLine = [this](int id) { return [this, id] { Project().Bilanz().EditPosition(id); }; };
    Item(balance, QStringLiteral("&Finanzanlagen..."), QStringLiteral("meiFinanzanlagen"),
         editLine(balance::kIdFinanzanlagen));
    Item(balance, QStringLiteral("fertige und unfertige &Erzeugnisse..."), QStringLiteral("meiErzeugnisse"),
         editLine(balance::kIdErzeugnisse));
    Item(balance, QStringLiteral("&Rückstellungen..."), QStringLiteral("meiRueckstellungen"),
         editLine(balance::kIdRueckstellungen));
    Item(balance, QStringLiteral("Allgemeine Rücklagen..."), QStringLiteral("meiRuecklagen"),
         editLine(balance::kIdAllgRuecklage));
    Item(balance, QStringLiteral("Roh-, Hilfs- und Betriebs&stoffe..."), QStringLiteral("meiRHB"),
         [this] { Project().RHBList().EditPlain(); });
}

// "V&arianten": nine fixed items, 7 and 8 the variants 0 and 1.
void TMainForm::BuildVariantsMenu(QMenuBar* bar)
{
    m_variMenu = bar->addMenu(QStringLiteral("V&arianten"));
    m_variMenu->setObjectName(QStringLiteral("VariMenu"));
    // Opens the choice of variants to calculate. It is not among the entries that SetEditable
    // switches, so it stays available on a protected project.
    Item(m_variMenu, QStringLiteral("zu berechende Varianten &festlegen..."), QStringLiteral("meiCalcVari"),
         [this] { Project().Vari().EditCalcVariants(); });
    m_variMenu->addSeparator();
    m_newVariItem = Item(m_variMenu, QStringLiteral("&Neue Variante..."), QStringLiteral("NewVariMenu"),
                         [this] { NewVariClick(); });
    m_delVariItem = Item(m_variMenu, QStringLiteral("Variante &löschen"), QStringLiteral("DelVariMenu"),
                         [this] { DelVariClick(); });
    m_copyVariItem = Item(m_variMenu, QStringLiteral("Variante &kopieren..."), QStringLiteral("meiCopyVari"),
                          [this] { calc::CopyVariant(Project(), -1); });
    m_renameVariItem = Item(m_variMenu, QStringLiteral("Variante &umbenennen..."), QStringLiteral("meiRenameVari"),
                            [this] { RenameVariClick(); });
    m_variMenu->addSeparator();
    // The group keeps the variant items exclusive: checking one unchecks the one before.
    m_variGroup = new QActionGroup(this);
    m_variGroup->setExclusive(true);
    // The first two variant items are permanent and get their text later from RebuildVariants,
    // which adds and removes only the items behind them. The position in m_variItems is thus also
    // the number of the variant.
    for (int position = 0; position < 2; ++position) {
        QAction* item = Item(m_variMenu, QString(), QStringLiteral("meiVari%1").arg(position),
                             [this, position] { VariMenuItemClick(position); });
        item->setCheckable(true);
        item->setData(position);
        m_variGroup->addAction(item);
        m_variItems << item;
    }
}

// "E&xtras"
void TMainForm::BuildExtrasMenu(QMenuBar* bar)
{
    QMenu* tools = bar->addMenu(QStringLiteral("E&xtras"));
    tools->setObjectName(QStringLiteral("ExtrasMenu"));
    Item(tools, QStringLiteral("&Kennwort..."), QStringLiteral("meiPassword"),
         [this] { shell::ChangeProjectPassword(*m_files, this); });
    Item(tools, QStringLiteral("&Einstellungen..."), QStringLiteral("meiSettings"), [this] { EinstellMenuClick(true); });
    Item(tools, QStringLiteral("Druckerspooler..."), QStringLiteral("meiSpooler"),
         [this] { m_spoolerButton->ShowSpooler(); });
    Item(tools, QStringLiteral("&Projektnotizen"), QStringLiteral("meiEditor"), [this] { EditorMenuClick(); });
    Item(tools, QStringLiteral("&Rechner"), QStringLiteral("meiCalculator"), [this] {
        model::TCalculater calculator;
        calculator.Open(Project().PropertyObject().IsOwnCalculator(), this);
    });
}

// "Import / Export"
void TMainForm::BuildImportExportMenu(QMenuBar* bar)
{
    QMenu* io = bar->addMenu(QStringLiteral("Import / Export"));
    io->setObjectName(QStringLiteral("ImportExportMenu"));
    Item(io, QStringLiteral("HTML Export"), QStringLiteral("meiHTMLExport"), [this] { ProjektHTMLExport1Click(); });
    // Goes through RunAssetEditor because it changes the register. The export below does not, so
    // the balance is not refreshed after it.
    m_assetImportItem = Item(io, QStringLiteral("Anlagenimport"), QStringLiteral("meiAssetImport"), [this] {
        RunAssetEditor([this] { finance::ShowAssetImport(Project().AssetRegister(), this); });
    });
    Item(io, QStringLiteral("Anlagenexport"), QStringLiteral("meiAssetExport"), [this] {
        finance::TAnlagenExportDlg dialog(Project().AssetRegister(), this);
        dialog.exec();
    });
}

// "Drill-D&own"
void TMainForm::BuildDrillDownMenu(QMenuBar* bar)
{
    QMenu* drill = bar->addMenu(QStringLiteral("Drill-D&own"));
    drill->setObjectName(QStringLiteral("DrillDownMenu"));
    Item(drill, QStringLiteral("&Optionen..."), QStringLiteral("meiDrillDown"),
         [this] { Project().DrillDown().Edit(); });
}

void TMainForm::BuildRasterMenu(QMenuBar* bar)
{
    // The raster menu is hidden in the form.
    QMenu* raster = bar->addMenu(QStringLiteral("&Raster"));
    raster->setObjectName(QStringLiteral("RasterMenu"));
    raster->menuAction()->setVisible(false);
    raster->menuAction()->setEnabled(false);
}

// "&Fenster"
void TMainForm::BuildWindowMenu(QMenuBar* bar)
{
    m_windowMenu = bar->addMenu(QStringLiteral("&Fenster"));
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    // The list of windows is rebuilt each time the menu opens, so no code has to keep it current
    // when windows come and go.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TMainForm::WindowMenuAboutToShow);
    // Fills the menu a first time, so that it has entries before it is opened.
    WindowMenuAboutToShow();
}

// "&Über TIVARO"
void TMainForm::BuildAboutMenu(QMenuBar* bar)
{
    QMenu* about = bar->addMenu(QStringLiteral("&Über TIVARO"));
    about->setObjectName(QStringLiteral("HelpMenu"));
    QMenu* help = about->addMenu(QStringLiteral("&Hilfe"));
    Item(help, QStringLiteral("&Inhalt"), QStringLiteral("meiHelpContents"), [this] { platform::ui::ShowHelpContents(this); });
    Item(help, QStringLiteral("&Suchen"), QStringLiteral("meiHelpSearch"), [this] { platform::ui::ShowHelpContents(this); });
    Item(help, QStringLiteral("&Hilfe benutzen"), QStringLiteral("meiHelpOnHelp"),
         [this] { platform::ui::ShowHelpTopic(QStringLiteral("hilfe_benutzen"), this); });
    Item(about, QStringLiteral("&Statistik"), QStringLiteral("meiStatistik"), [this] { StatistikClick(); });
    Item(about, QStringLiteral("Inf&o..."), QStringLiteral("meiInfo"), [this] { AboutMenuClick(); });
}

void TMainForm::ArrangeIcons()
{
    // The minimised windows line up along the bottom of the window area, left
    // to right, a new row above when one is full.
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    // QRect::bottom() lies one pixel inside the area, hence the 1. In an area 400 high y starts at
    // 400, and the first icon, 30 high, moves it to 370.
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // The first icon sets the height used for all rows.
        if (rowHeight == 0) {
            rowHeight = size.height();
            y -= rowHeight;
        }
        // Starts a new row above when the icon would stick out. In an area 500 wide with icons 200
        // wide, the first two stand at 0 and 200; the third would end at 600 and goes to 0 in the
        // next row, at y 340 after 370. The test for x > 0 lets an icon wider than the whole area
        // keep its place in an empty row.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= rowHeight;
        }
        window->move(x, y);
        x += size.width();
    }
    StackIcons();
}

void TMainForm::MinimizeTablesAndCharts()
{
    // The area activates each window as it is minimised, and hands the
    // maximised state of a window to the one it activates: a maximised
    // structure window would go back to its normal size and a table come
    // back from its icon maximised. The states stay while the windows go;
    // then the window active before is so again, or the one in front when
    // that was minimised.
    const QPointer<QMdiSubWindow> active = m_mdiArea->currentSubWindow();
    // Remembers the opposite of the option, so setting it to !handOver afterwards brings back just
    // what was there before.
    const bool handOver = !m_mdiArea->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    m_mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    Project().CalcTable().MinimizeAllWindows();
    m_graficList.MinimizeAll();
    m_mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, !handOver);
    // The window active before is taken only if it still exists and was not minimised. FrontWindow
    // gives null when no open window is left, and then nothing is activated.
    if (QMdiSubWindow* next = active && !active->isMinimized() ? active.data() : FrontWindow())
        m_mdiArea->setActiveSubWindow(next);
    ArrangeIcons();
}

// Changes only the order from front to back. The places of the icons are the business of
// ArrangeIcons and of the area itself.
void TMainForm::StackIcons()
{
    // In front of the windows that stay open: those that fill the area (the
    // structure windows) would hide them. A maximised window is the one
    // exception: its bottom (a chart's axis, the BAB's period box) lies where
    // the icons do, so they go right behind it, and come in front again as
    // it leaves that state.
    QMdiSubWindow* maximised = nullptr;
    // Stacking order runs from the bottom to the top, so the last match is the frontmost maximised
    // window.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && window->isMaximized() && !window->isMinimized())
            maximised = window;
    // Raised one after the other in the order they were made, so where icons overlap the newest
    // lies on top.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        if (maximised)
            window->stackUnder(maximised);
        else
            window->raise();
    }
}

// Waits until the area has finished its own handling of the event that led here; a stacking done
// at once could be undone by it. The timer is bound to this window and does not fire once it is
// gone.
void TMainForm::StackIconsLater()
{
    QTimer::singleShot(0, this, [this] { StackIcons(); });
}

// Adds up the project's entries across its tables and lists, plus whatever number the caller
// passes in.
int TMainForm::CountProjectEntries(int extra)
{
    calc::TProject& project = Project();
    // Counts the rows of one table. A table name cannot be bound as a parameter in SQL, so it is
    // quoted and put into the statement. A query without a result row counts as 0.
    const auto rows = [](platform::db::Database& db, const QString& table) {
        platform::db::Query query(db);
        query.SetSql(QStringLiteral("SELECT COUNT(*) AS N FROM ") + platform::db::QuoteIdentifier(table));
        query.Open();
        return query.Eof() ? 0 : int(query.FieldByName(QStringLiteral("N")).AsInteger());
    };
    // Counts the rows of the register's work table as they are, whereas StatistikClick counts the
    // assets through the adapters, which leave some out. The two numbers can therefore differ.
    int count = rows(project.AssetRegister().Db(), project.AssetRegister().FindWorkFile(finance::kAbuTable));
    count += project.Accounts().GetCount(1) + project.Accounts().GetCount(2);
    count += project.Strukt(structure::StructureKind::KST).NodeCount();
    count += project.Strukt(structure::StructureKind::KT).NodeCount();
    count += project.GlobalParams().Count() + project.KSTParams().Count() + project.KTParams().Count();
    count += project.KTGroups().Count();
    count += project.Vari().GetUsedCount();
    count += project.Time().GetPeriodCount();
    // The four kinds of financing each have a table of their own; the order does not matter for
    // the sum.
    for (int kind : {1, 0, 2, 3})
        count += rows(project.TransactionDB().Db(), finance::TVorgabenDB::TableName(kind));
    return count + extra;
}

void TMainForm::StatistikClick()
{
    calc::TProject& project = Project();
    // The assets as the asset tools see them: neither deleted ones nor those
    // in the Papierkorb.
    finance::TAssetAdapters adapters(project.AssetRegister(), project.AssetRegister().Model());
    adapters.Load();
    const int assets = adapters.Assets().Count();
    const int direct = project.Accounts().GetCount(1);
    const int structural = project.Accounts().GetCount(2);
    const QChar cr(QLatin1Char('\r'));
    // The total in the last line is more than the sum of the lines above it: CountProjectEntries
    // also adds the variants, the periods and the four financing tables.
    const QString text =
        QStringLiteral("Anzahl Anlagen : %1").arg(assets) + cr + cr +
        QStringLiteral("Anzahl Konten : %1").arg(direct + structural) + cr +
        QStringLiteral("    davon direkte Kosten/Erlöse : %1").arg(direct) + cr +
        QStringLiteral("    davon Strukturkosten/-erlöse : %1").arg(structural) + cr +
        QStringLiteral("Anzahl Kostenstellen : %1").arg(project.Strukt(structure::StructureKind::KST).NodeCount()) + cr +
        QStringLiteral("Anzahl Kostenträger : %1").arg(project.Strukt(structure::StructureKind::KT).NodeCount()) + cr +
        cr + QStringLiteral("Anzahl Globale Parameter : %1").arg(project.GlobalParams().Count()) + cr +
        QStringLiteral("Anzahl Kostenstellenparameter : %1").arg(project.KSTParams().Count()) + cr +
        QStringLiteral("Anzahl Kostenträgerparameter : %1").arg(project.KTParams().Count()) + cr +
        QStringLiteral("Anzahl Kostenträgergruppen : %1").arg(project.KTGroups().Count()) + cr + cr +
        QStringLiteral("Anzahl Einträge gesamt : %1").arg(CountProjectEntries(0));
    platform::ShowInfo(text);
}

// Rebuilds the whole menu: the fixed commands first, then one entry for each window in the area.
// Changes made to its entries elsewhere are lost at the next opening.
void TMainForm::WindowMenuAboutToShow()
{
    // QMenu deletes the entries it owns when it is cleared, so the repeated rebuilding does not
    // pile up actions.
    m_windowMenu->clear();
    Item(m_windowMenu, QStringLiteral("&Nebeneinander"), QStringLiteral("meiTile"), [this] { m_mdiArea->tileSubWindows(); });
    Item(m_windowMenu, QStringLiteral("&Übereinander"), QStringLiteral("meiCascade"),
         [this] { m_mdiArea->cascadeSubWindows(); });
    Item(m_windowMenu, QStringLiteral("&Symbole anordnen"), QStringLiteral("meiArrange"), [this] { ArrangeIcons(); });
    Item(m_windowMenu, QStringLiteral("Tabellen und Grafiken s&chließen"), QStringLiteral("meiCloseTables"),
         [this] {
             Project().CalcTable().CloseAllWindows();
             m_graficList.CloseAll();
         });
    Item(m_windowMenu, QStringLiteral("Tabellen und Grafiken &verkleinern"), QStringLiteral("meiMinimizeTables"),
         [this] { MinimizeTablesAndCharts(); });
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (!windows.isEmpty())
        m_windowMenu->addSeparator();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        // An "&" in a window's title would be taken for a shortcut mark, so it is escaped before
        // the number with its own mark is put in front.
        const QString title = platform::EscapeMnemonics(window->windowTitle());
        // Gives "&1 " and the title for the first window, so that the digit works as the shortcut
        // key. From the tenth window on only the leading 1 is marked.
        QAction* action = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(title));
        action->setCheckable(true);
        action->setChecked(window == m_mdiArea->activeSubWindow());
        // The window may be closed before its entry is chosen. The guarded pointer is null then,
        // and the entry does nothing.
        QPointer<QMdiSubWindow> target = window;
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdiArea->setActiveSubWindow(target);
        });
    }
}

void TMainForm::BuildToolBars()
{
    const char* names[3] = {"tobFirst", "tobCalc", "tobVari"};
    const char* titles[3] = {"Standard", "Berechnung", "Varianten"};
    // Made before the bars, because their context menu handlers open it.
    m_symbolPopup = SymbolConfig().CreatePopup(this);
    for (int i = 0; i < 3; ++i) {
        auto* bar = new QToolBar(QString::fromUtf8(titles[i]), this);
        bar->setObjectName(QString::fromLatin1(names[i]));
        bar->setMovable(false);
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QToolBar::customContextMenuRequested, this,
                [this, bar](const QPoint& pos) { m_symbolPopup->exec(bar->mapToGlobal(pos)); });
        addToolBar(Qt::TopToolBarArea, bar);
        // Stored before the build calls below: CalcButton and the check list button reach their
        // bar through this array, while the Build functions get it handed in.
        m_bars[std::size_t(i)] = bar;
    }
    // The window's own tool-bar menu is the same popup.
    setContextMenuPolicy(Qt::NoContextMenu);
    BuildStandardBar(m_bars[0]);
    BuildCalcBar(m_bars[1]);
    BuildVariBar(m_bars[2]);
}

// "Standard": file, edit, the transaction and statistics menus and tools.
void TMainForm::BuildStandardBar(QToolBar* first)
{
    WithIcon(Button(first, QStringLiteral("Neu"), QStringLiteral("Neues Projekt"), QStringLiteral("spbNew"),
                    [this] { m_files->FileNew(); }),
             platform::ui::ToolIcon(QStringLiteral("new")));
    QToolButton* open = WithIcon(Button(first, QStringLiteral("Öffnen"), QStringLiteral("Projekt öffnen"),
                                        QStringLiteral("spbOpen"), [this] { m_files->FileOpen(); }),
                                 platform::ui::ToolIcon(QStringLiteral("open")));
    // Stays empty until RebuildHistoryMenus fills it with the recent files. A click on the button
    // itself still opens the file dialog; only the arrow beside it shows this menu.
    m_lastFilePop = new QMenu(this);
    m_lastFilePop->setObjectName(QStringLiteral("LastFilePop"));
    open->setMenu(m_lastFilePop);
    open->setPopupMode(QToolButton::MenuButtonPopup);
    m_spbSave = WithIcon(Button(first, QStringLiteral("Speichern"), QStringLiteral("Projekt speichern"),
                                QStringLiteral("spbSave"), [this] { m_files->FileSave(); }),
                         platform::ui::ToolIcon(QStringLiteral("save")));
    m_spbSaveas = WithIcon(Button(first, QStringLiteral("Unter"), QStringLiteral("Projekt speichern unter"),
                                  QStringLiteral("spbSaveas"), [this] { m_files->FileSaveAs(); }),
                           platform::ui::ToolIcon(QStringLiteral("saveas")));
    first->addSeparator();
    // The structure window that becomes active binds the edit buttons.
    m_spbCut = Button(first, QStringLiteral("Aus"), QStringLiteral("Ausschneiden"), QStringLiteral("spbCut"), [this] {
        if (m_activeStrukt)
            m_activeStrukt->Cut();
    }, false);
    m_spbCopy = Button(first, QStringLiteral("Kop"), QStringLiteral("Kopieren"), QStringLiteral("spbCopy"), [this] {
        if (m_activeStrukt)
            m_activeStrukt->Copy();
    }, false);
    m_spbPaste = Button(first, QStringLiteral("Ein"), QStringLiteral("Einfügen"), QStringLiteral("spbPaste"), [this] {
        if (m_activeStrukt)
            m_activeStrukt->Paste();
    }, false);
    m_spbUndo = Button(first, QStringLiteral("Rück"), QStringLiteral("Rückgängig"), QStringLiteral("spbUndo"), {}, false);
    first->addSeparator();
    // The two drop-down buttons take over the last entry chosen from their
    // menus; before any choice a click opens the menu.
    auto dropDown = [this](QToolButton* button, QMenu* menu) {
        // The button was made disabled and without a handler; its behaviour comes from here.
        button->setEnabled(true);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // Opens the menu only while no entry has been chosen. Later QToolButton triggers its
        // default action itself on a click, and this handler stays out of the way.
        connect(button, &QToolButton::clicked, button, [button] {
            if (!button->defaultAction())
                button->showMenu();
        });
        connect(menu, &QMenu::triggered, button, [button](QAction* action) {
            if (button->defaultAction() != action) {
                // setDefaultAction drops the menu the button had, so the menu is held and set
                // again. Without that the arrow would be gone after the first choice.
                QMenu* keep = button->menu();
                button->setDefaultAction(action);
                button->setMenu(keep);
            }
        });
    };
    QToolButton* vdb = Button(first, QStringLiteral("VDB"), QStringLiteral("Vorgangsdatenbank"),
                              QStringLiteral("btnVDB"), {}, false);
    auto* vdbMenu = new QMenu(this);
    vdbMenu->setObjectName(QStringLiteral("VorgangsDBPop"));
    // These entries call the same functions as the input menu, so both ways refresh the balance
    // under the same rules.
    Item(vdbMenu, QStringLiteral("Anlagevermögen"), QStringLiteral("pmiAnlagen"), [this] { AssetRegisterClick(); });
    Item(vdbMenu, QStringLiteral("Anlagen im Bau"), QStringLiteral("pmiAnlagenImBau"),
         [this] { AssetsInConstructionClick(); });
    Item(vdbMenu, QStringLiteral("Beiträge"), QStringLiteral("pmiBeitraege"), [this] { FinanceListClick(1); });
    Item(vdbMenu, QStringLiteral("Fördermittel"), QStringLiteral("pmiFoerdermittel"), [this] { FinanceListClick(0); });
    Item(vdbMenu, QStringLiteral("Kredite"), QStringLiteral("pmiKredite"), [this] { FinanceListClick(2); });
    Item(vdbMenu, QStringLiteral("Kontokorrentkredite"), QStringLiteral("pmiKKKredite"),
         [this] { FinanceListClick(3); });
    dropDown(vdb, vdbMenu);
    QToolButton* stat = Button(first, QStringLiteral("Stat"), QStringLiteral("Statistiken"), QStringLiteral("btnStat"),
                               {}, false);
    auto* statMenu = new QMenu(this);
    statMenu->setObjectName(QStringLiteral("VDBStatistikPop"));
    Item(statMenu, QStringLiteral("Statistik Anlagevermögen gesamt"), QStringLiteral("pmiStatAnlagen"),
         [this] { AssetStatisticsClick(false, QStringLiteral("Keine Vorgänge zum Anlagevermögen vorhanden.")); });
    Item(statMenu, QStringLiteral("Statistik unentgeltlich übern. Anlagen"), QStringLiteral("pmiStatOhneZahlung"),
         [this] { AssetStatisticsClick(true, QStringLiteral("Keine Vorgänge zum Anlagevermögen vorhanden.")); });
    Item(statMenu, QStringLiteral("Statistik Beiträge"), QStringLiteral("pmiStatBeitraege"),
         [this] { FinanceStatisticsClick(1, QStringLiteral("Keine Vorgänge zu Beiträgen vorhanden.")); });
    Item(statMenu, QStringLiteral("Statistik Fördermittel"), QStringLiteral("pmiStatFoerdermittel"),
         [this] { FinanceStatisticsClick(0, QStringLiteral("Keine Vorgänge zu Fördermitteln vorhanden.")); });
    Item(statMenu, QStringLiteral("Statistik Kredite"), QStringLiteral("pmiStatKredite"),
         [this] { FinanceStatisticsClick(2, QStringLiteral("Keine Vorgänge zu Krediten vorhanden.")); });
    Item(statMenu, QStringLiteral("Statistik Kontokorrentkredite"), QStringLiteral("pmiStatKKKredite"),
         [this] { FinanceStatisticsClick(3, QStringLiteral("Keine Vorgänge zu Krediten vorhanden.")); });
    dropDown(stat, statMenu);
    Button(first, QStringLiteral("Notiz"), QStringLiteral("Projektnotizen"), QStringLiteral("spbEditor"),
           [this] { EditorMenuClick(); });
    Button(first, QStringLiteral("Rechner"), QStringLiteral("Rechner aufrufen"), QStringLiteral("spbCalculator"), [this] {
        model::TCalculater calculator;
        calculator.Open(Project().PropertyObject().IsOwnCalculator(), this);
    });
    // Never visible, but needed: AddCheckListButton looks for this name to find the place for its
    // own button.
    QToolButton* raster = Button(first, QStringLiteral("NR"), QString(), QStringLiteral("btnNR"), {}, false);
    // A tool bar shows a widget through its action, so hiding the widget alone would not last.
    // back() is the action that Button has just appended, so nothing may be added between the two
    // lines.
    first->actions().back()->setVisible(false);
    raster->hide();
    // Symbols drawn for this program; the caption stays the button's text.
    const std::pair<const char*, const char*> symbols[] = {
        {"spbCut", "cut"},          {"spbCopy", "copy"},           {"spbPaste", "paste"},
        {"spbUndo", "undo"},        {"btnVDB", "transactions"},    {"btnStat", "statistics"},
        {"spbEditor", "notes"},     {"spbCalculator", "calculator"},
    };
    // Finds the buttons by the object names given above. A name that does not match is passed over
    // without a message, and the button then keeps its text.
    for (const auto& [name, symbol] : symbols) {
        if (auto* button = first->findChild<QToolButton*>(QString::fromLatin1(name)))
            WithIcon(button, platform::ui::ToolIcon(QString::fromLatin1(symbol)));
    }

}

// "Berechnung": the reports.
void TMainForm::BuildCalcBar(QToolBar* bar)
{
    CalcButton(QStringLiteral("KA"), QStringLiteral("Kostenartenplan berechnen"), QStringLiteral("spbKA"),
               calc::kReportKostenarten);
    CalcButton(QStringLiteral("BAB"), QStringLiteral("Betriebsabrechnungsbogen berechnen"), QStringLiteral("spbBAB"),
               calc::kReportBAB);
    // Made without a hint, because KTUmlageClick sets its caption and hint according to the
    // allocation setting.
    m_spbKT = CalcButton(QStringLiteral("KT"), QString(), QStringLiteral("spbKT"), calc::kReportKostentraeger);
    // This button and the next show node tables and not numbered reports, so they use Button with
    // a handler of their own. UpdateTableCommands greys them when no table windows can be shown.
    m_spbKTp = Button(bar, QStringLiteral(" KTp"), QStringLiteral("Parameter der Kostenstellen berechnen"),
                      QStringLiteral("spbKTp"), [this] { structure::ShowKTParamTable(Project(), true); });
    m_spbDK = Button(bar, QStringLiteral("DK"), QStringLiteral("Direkte Kosten der Kostenträgerstruktur berechnen"),
                     QStringLiteral("spbDK"), [this] { structure::ShowKTDirectCosts(Project()); });
    bar->addSeparator();
    CalcButton(QStringLiteral("KF"), QStringLiteral("Kapitalflußrechnung"), QStringLiteral("spbKF"),
               calc::kReportKapitalfluss);
    CalcButton(QStringLiteral("LP"), QStringLiteral("Liquiditätsplan berechnen"), QStringLiteral("spbLP"),
               calc::kReportLiquiditaet);
    CalcButton(QStringLiteral("BP"), QStringLiteral("Beitragsplan berechnen"), QStringLiteral("spbBP"),
               calc::kReportBeitraege);
    CalcButton(QStringLiteral("FP"), QStringLiteral("Förderplan berechnen"), QStringLiteral("spbFP"),
               calc::kReportFoerdermittel);
    CalcButton(QStringLiteral("IP"), QStringLiteral("Investitionsplan berechnen"), QStringLiteral("spbIP"),
               calc::kReportInvestitionsplan);
    CalcButton(QStringLiteral("KP"), QStringLiteral("Kreditplan berechnen"), QStringLiteral("spbKP"),
               calc::kReportKredite);
    CalcButton(QStringLiteral("SD"), QStringLiteral("Schuldendienst berechnen"), QStringLiteral("spbSD"),
               calc::kReportSchuldendienst);
    CalcButton(QStringLiteral("TP"), QStringLiteral("Tilgungsplan berechnen"), QStringLiteral("spbTP"),
               calc::kReportTilgungsplan);
    CalcButton(QStringLiteral("ZP"), QStringLiteral("Zinsplan berechnen"), QStringLiteral("spbZP"),
               calc::kReportZinsplan);
    bar->addSeparator();
    CalcButton(QStringLiteral("AV"), QStringLiteral("Anlagevermögen berechnen"), QStringLiteral("spbAV"),
               calc::kReportAnlagevermoegen);
    CalcButton(QStringLiteral("BE"), QStringLiteral("Betriebsergebnis"), QStringLiteral("spbBE"),
               calc::kReportBetriebsergebnis);
    CalcButton(QStringLiteral("GuV"), QStringLiteral("Gewinn- und Verlustrechnung"), QStringLiteral("spbGuV"),
               calc::kReportGuV);
    CalcButton(QStringLiteral("BIL"), QStringLiteral("Planbilanz berechnen"), QStringLiteral("spbBIL"),
               calc::kReportPlanbilanz);
    bar->addSeparator();
    Button(bar, QStringLiteral("KNZ"), QStringLiteral("Kennzahlen berechnen"), QStringLiteral("spbKNZ"),
           [this] { Project().KeyFigures().Edit(); });
}

// "Varianten": the variant box and buttons.
void TMainForm::BuildVariBar(QToolBar* bar)
{
    m_variBox = new QComboBox(bar);
    m_variBox->setObjectName(QStringLiteral("VariBox"));
    m_variBox->setMinimumWidth(140);
    m_variBox->setToolTip(QStringLiteral("aktuelle Variante"));
    // activated comes only when the user picks an entry and not when code sets the index. Code
    // that changes the index therefore has to call VariBoxChange itself, as VariMenuItemClick
    // does.
    connect(m_variBox, &QComboBox::activated, this, [this] { VariBoxChange(); });
    bar->addWidget(m_variBox);
    m_spbNewVari = Button(bar, QStringLiteral("Neu"), QStringLiteral("Neue Variante"),
                          QStringLiteral("spbNewVari"), [this] { NewVariClick(); });
    m_spbDelVari = Button(bar, QStringLiteral("Löschen"), QStringLiteral("Variante löschen"),
                          QStringLiteral("spbDelVari"), [this] { DelVariClick(); });
    WithIcon(m_spbNewVari, platform::ui::ToolIcon(QStringLiteral("newvariant")));
    WithIcon(m_spbDelVari, platform::ui::ToolIcon(QStringLiteral("deletevariant")));
}

// ------------------------------------------------------------------ project

void TMainForm::ConnectProject()
{
    // Joins the window to the project files once. The connections last through every exchange of
    // the project, because the sender is m_files and not the project itself; what hangs on a
    // single project is renewed in ConnectWatcher.
    shell::TProjectFiles* files = m_files.get();
    connect(files, &shell::TProjectFiles::progressStarted, this, &TMainForm::ShowProgressStart);
    connect(files, &shell::TProjectFiles::progressText, this, [this](const QString& text) { m_fileLabel->setText(text); });
    connect(files, &shell::TProjectFiles::progressChanged, this, [this](int position) { m_progressBar->setValue(position); });
    connect(files, &shell::TProjectFiles::progressFinished, this, &TMainForm::ShowProgressEnd);
    // Runs while the old project is still there. The structure windows have to go now, since they
    // show its structures; free tables may stay open but are marked as out of date.
    connect(files, &shell::TProjectFiles::projectAboutToBeReplaced, this, [this](calc::TProject&) {
        FreeStructureWindows();
        // Charts show the old project's numbers.
        m_graficList.CloseAll();
        MarkFreeTablesStale();
    });
    connect(files, &shell::TProjectFiles::projectReplaced, this, [this](calc::TProject&) {
        // The new project brings its own watcher, so the status connections have to be made again.
        ConnectWatcher();
        // Before the first show the windows are left to FormShow, which makes them once the area
        // has its size.
        if (m_shown)
            CreateStructureWindows();
        RebuildVariants();
        // The new project's watcher starts writable; its settings say whether
        // it is.
        SetEditable(Project().PropertyObject().IsWritable());
    });
    // The flag sent along is not looked at: the display is refreshed either way.
    connect(files, &shell::TProjectFiles::loadFinished, this, [this](bool) { LoadFinished(); });
    connect(files, &shell::TProjectFiles::identityChanged, this, &TMainForm::UpdateTitle);
    connect(files, &shell::TProjectFiles::historyChanged, this, [this](const QString& path) { RebuildHistoryMenus(path); });
    connect(files, &shell::TProjectFiles::postLoadActionReceived, this, [] { QApplication::beep(); });
}

void TMainForm::ConnectWatcher()
{
    shell::TWatchIt& watcher = Project().Watcher();
    // Ends the link to the watcher shown before, so that it no longer writes into the status line.
    // On the first call the handle is still empty and disconnect does nothing.
    disconnect(m_watcherConnection);
    m_watcherConnection = connect(&watcher, &shell::TWatchIt::statusChanged, this, &TMainForm::ShowStatus);
    // UniqueConnection keeps a repeated call for the same watcher from connecting twice. Qt
    // supports this only for member functions, so a lambda could not take the slot's place here.
    connect(&watcher, &shell::TWatchIt::recalcRequired, this, &TMainForm::MarkFreeTablesStale, Qt::UniqueConnection);
    // The signal reports changes only, so the present state is fetched once by hand.
    ShowStatus(watcher.StatusText(), watcher.GetDataChanged());
}

// Marks the tables that stand on their own. A table form that has a registry is left out, while
// other forms derived from TKumuForm are marked. Windows with a different content fail the first
// cast and are passed over.
void TMainForm::MarkFreeTablesStale()
{
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        auto* form = qobject_cast<calc::TKumuForm*>(window->widget());
        auto* table = qobject_cast<calc::TTableForm*>(form);
        if (form && !(table && table->Registry()))
            form->SetStaleMark(true);
    }
}

void TMainForm::LoadFinished()
{
    // Shown from here because the currency belongs to the project that was loaded.
    m_panels[10]->setText(Project().CurrencyTab().Symbol());
    RebuildVariants();
    // False means that the loaded settings are applied without opening the dialog. The call below
    // likewise takes its value from the project and not from the menu.
    EinstellMenuClick(false);
    KTUmlageClick(false);
    UpdateTableCommands();
}

// Starts the display of a long operation. It has to be matched by one ShowProgressEnd, because the
// wait cursor set here is put on Qt's cursor stack.
void TMainForm::ShowProgressStart(const QString& text, int maximum)
{
    // The strip takes the status line's place at the line's height: the
    // area above keeps its size, and the windows in it keep theirs (a lower
    // area would cut them shorter and leave them so after the save).
    SwapStrip([this] {
        QStatusBar* line = statusBar();
        // With the status line switched off there is no height to copy. The strip then takes its
        // own preferred height, and the area has to give up that much.
        if (line->isVisible())
            m_barPanel->setFixedHeight(line->height());
        else
            m_barPanel->setFixedHeight(m_barPanel->sizeHint().height());
        line->hide();
        m_barPanel->setEnabled(true);
        m_barPanel->show();
    });
    m_fileLabel->setText(text);
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TMainForm::ShowProgressEnd()
{
    SwapStrip([this] {
        m_barPanel->hide();
        m_barPanel->setEnabled(false);
        // A command's hint shown on the hidden line meanwhile would lie over
        // its panels once the line is back.
        statusBar()->clearMessage();
        // Follows the project's setting and not the state before the start, because the operation
        // may have loaded a project with another setting.
        statusBar()->setVisible(Project().PropertyObject().IsStatusLine());
    });
    // Without a cursor on the stack there is nothing to restore, so an end without a start does no
    // harm to the cursor.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Receives the watcher's status. The text is split into the part for the recalculation and the
// part for the changes, which go to the panels 2 and 3.
void TMainForm::ShowStatus(const QString& statusText, bool saveEnabled)
{
    const shell::StatusPanelTexts texts = shell::SplitStatusText(statusText);
    m_panels[2]->setText(texts.recalc);
    m_panels[3]->setText(texts.changed);
    // Remembered even when the button stays off because of the protection, so that SetEditable can
    // work out the button's state again when the permission changes.
    m_saveWanted = saveEnabled;
    if (m_spbSave)
        m_spbSave->setEnabled(saveEnabled && m_editable);
}

// Puts the three structure forms into windows of the area and lays them out. Forms that already
// have a parent are left alone, so a repeated call neither wraps them twice nor moves them.
void TMainForm::CreateStructureWindows()
{
    structure::CreateStructureForms();
    QList<structure::TStruktForm*> forms = {structure::KAStruktForm, structure::KSTStruktForm,
                                            structure::KTStruktForm};
    QList<QMdiSubWindow*> windows;
    for (structure::TStruktForm* form : forms) {
        if (!form || form->parentWidget())
            continue;
        QMdiSubWindow* window = m_mdiArea->addSubWindow(form);
        window->setObjectName(QStringLiteral("Sub") + form->Strukt().FileBase());
        // Closing such a window only hides it. The form belongs to the structure module, and
        // FreeStructureWindows is what deletes the window around it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Only a starting size, which the arrangement below replaces.
        window->resize(300, 380);
        window->show();
        windows << window;
    }
    // Also protects the division by the number of windows further down.
    if (windows.isEmpty())
        return;
    // Side by side across the area, in the order made, each as tall as the
    // area, so that a lower area only shortens them; where the area is too
    // narrow for that, cascaded. The area's own tiling stacked windows of
    // half its height, which the area's first change of size pushed over
    // each other's title bars. Once more when the window has settled: its
    // tool bars take their places after this.
    const auto arrange = [this, windows = QList<QPointer<QMdiSubWindow>>(windows.begin(), windows.end())] {
        // Works out one column for each window. In an area of 1200 by 800 three windows are 400
        // wide and 800 high and stand at 0, 400 and 800.
        const QSize room = m_mdiArea->viewport()->size();
        const int count = int(windows.size());
        const int width = room.width() / count;
        bool fit = true;
        for (QMdiSubWindow* window : windows) {
            // The second run comes later from the timer, and a window may have been deleted by
            // then. The whole arrangement is then given up.
            if (!window)
                return;
            // What a window needs at least is the larger of its size hint and its set minimum, for
            // width and height separately. A single window that does not fit sends all of them
            // into the cascade.
            const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
            fit = fit && least.width() <= width && least.height() <= room.height();
        }
        // The offset leaves each title bar in view. With a title bar of 26 the step is 30, so
        // three windows in 700 by 500 stand at 0, 30 and 60 and are 640 by 440 each. The lower
        // bound of 1 keeps the size positive in a very small area.
        const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) + 4;
        for (int i = 0; i < count; ++i) {
            if (fit)
                windows[i]->setGeometry(i * width, 0, width, room.height());
            else
                windows[i]->setGeometry(i * step, i * step, std::max(room.width() - (count - 1) * step, 1),
                                        std::max(room.height() - (count - 1) * step, 1));
        }
        // Behind every other window, each cascaded one above the one before:
        // the report windows that came back with the project stand where they
        // were, in front.
        for (int i = count - 1; i >= 0; --i)
            windows[i]->lower();
        ActivateFrontWindow();
    };
    arrange();
    QTimer::singleShot(0, this, arrange);
}

// Gives the topmost window that is visible and not minimised, or null when there is none. Stacking
// order starts at the bottom, so later matches replace earlier ones.
QMdiSubWindow* TMainForm::FrontWindow() const
{
    QMdiSubWindow* front = nullptr;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized())
            front = window;
    return front;
}

void TMainForm::ActivateFrontWindow()
{
    // The area raises the window it activates, and it activates its current
    // one again as the program becomes the active one, which is the first
    // click into it. A current window that lies under another would come up
    // over it then, and the windows change their order unasked: the one in
    // front becomes the current one.
    QMdiSubWindow* current = m_mdiArea->currentSubWindow();
    if (!current || !current->isVisible() || current->isMinimized())
        return;
    const QList<QMdiSubWindow*> stack = m_mdiArea->subWindowList(QMdiArea::StackingOrder);
    bool covered = false;
    // Looks only at the windows above the current one in the stack. The first visible one that
    // overlaps it ends the search.
    for (qsizetype i = stack.indexOf(current) + 1; i < stack.size() && !covered; ++i) {
        QMdiSubWindow* window = stack[i];
        covered = window->isVisible() && !window->isMinimized() && window->geometry().intersects(current->geometry());
    }
    if (covered)
        m_mdiArea->setActiveSubWindow(FrontWindow());
}

// Ties the menu bar and the edit buttons to the active structure window. FreeStructureWindows
// calls it with null to untie them before the forms go.
void TMainForm::SubWindowActivated(QMdiSubWindow* window)
{
    // The window activated comes to the front, the icons stay before it
    // unless it is maximised.
    StackIconsLater();
    // Every window stays whole inside the area, also when it sizes itself
    // to its content later on.
    if (window && !window->property("tvrKeptInArea").toBool()) {
        // The mark on the window makes sure that the filter is installed at its first activation
        // only.
        window->setProperty("tvrKeptInArea", true);
        window->installEventFilter(this);
        calc::KeepInArea(window, true);
    }
    auto* form = window ? qobject_cast<structure::TStruktForm*>(window->widget()) : nullptr;
    // Nothing is bound again when the same structure window, or another window without a structure
    // form, becomes active.
    if (form == m_activeStrukt)
        return;
    if (m_activeStrukt) {
        // Untied before the new window is bound, so that the old one can no longer switch the
        // buttons and its menu does not stay in the bar beside the new one.
        disconnect(m_activeStrukt, &structure::TStruktForm::editStateChanged, this, nullptr);
        menuBar()->removeAction(m_activeStrukt->WorkMenu()->menuAction());
        m_activeStrukt->FormDeactivate();
    }
    m_activeStrukt = form;
    // The buttons go off first, since the new window may not support what the old one allowed, and
    // a window without a structure form has no edit commands for them at all.
    ApplyEditState(false, false, false, false);
    if (!form)
        return;
    // The window's "&Bearbeiten" stands behind "&Datei" while it is active.
    const QList<QAction*> menus = menuBar()->actions();
    // Position 1 is the place right behind the file menu. With fewer than two menus the null makes
    // insertAction append.
    menuBar()->insertAction(menus.size() > 1 ? menus.at(1) : nullptr, form->WorkMenu()->menuAction());
    // Connected before FormActivate, so that a state reported during that call already reaches the
    // buttons.
    connect(form, &structure::TStruktForm::editStateChanged, this, &TMainForm::ApplyEditState);
    form->FormActivate();
}

// The four flags have to stay in the order in which editStateChanged sends them. They are all
// bool, so an exchange would compile and switch the wrong buttons.
void TMainForm::ApplyEditState(bool undo, bool cut, bool copy, bool paste)
{
    m_spbUndo->setEnabled(undo);
    m_spbCut->setEnabled(cut);
    m_spbCopy->setEnabled(copy);
    m_spbPaste->setEnabled(paste);
}

// Sets both entries from the same mode, so it may be called only when both exist. It runs again
// after either parameter table was edited.
void TMainForm::UpdateParamCaptions()
{
    const QString caption = m_paramAccess.TypesMode() ? QStringLiteral("&Parameter und Typen definieren...")
                                                      : QStringLiteral("&Parameter definieren...");
    m_ktParamsItem->setText(caption);
    m_kstParamsItem->setText(caption);
}

void TMainForm::UpdateTableCommands()
{
    // The node tables need the table windows, which the program may not have.
    const bool canShow = structure::CanShowTables();
    m_ktStruktItem->setEnabled(canShow);
    m_spbKTp->setEnabled(canShow);
    m_spbDK->setEnabled(canShow);
}

void TMainForm::FreeStructureWindows()
{
    // First of all the active form is untied, because its menu and its signals would otherwise
    // still be in use when it is deleted.
    SubWindowActivated(nullptr);
    QList<QMdiSubWindow*> windows;
    for (structure::TStruktForm* form : {structure::KAStruktForm, structure::KSTStruktForm, structure::KTStruktForm}) {
        // The surrounding windows are collected before the forms are freed, as they are reached
        // only through their forms.
        if (form && form->parentWidget())
            windows << qobject_cast<QMdiSubWindow*>(form->parentWidget());
    }
    structure::FreeStructureForms();
    for (QMdiSubWindow* window : windows) {
        // The cast gives null when a form's parent is not a window of the area; such a parent is
        // left to its owner.
        if (window) {
            m_mdiArea->removeSubWindow(window);
            delete window;
        }
    }
}

// Refreshes the recent files in the file menu and in the drop-down of the open button. A chosen
// entry is opened through m_files.
void TMainForm::RebuildHistoryMenus(const QString& path)
{
    UpdateFileHistoryMenu(*m_history, path, m_fileMenu, m_fileMenuFixed, m_lastFilePop,
                          [this](const QString& file) { m_files->OpenRecentFile(file); });
}

// ------------------------------------------------------------------ commands

void TMainForm::SetEditable(bool editable)
{
    // A project opened read-only, as another program edits its file, stays
    // so whatever its settings say.
    editable = editable && !m_files->IsReadOnly();
    // Tells the watcher first, because the title and the settings read the permission from there,
    // while the commands here go by the copy in m_editable.
    Project().Watcher().SetWriteAllowed(editable);
    m_editable = editable;
    // The asset register dialog and the import only change the register, so a
    // write-protected project offers neither; "Anlagenbuchhaltung" still shows it.
    for (QAction* action : {m_saveItem, m_saveAsItem, m_renameVariItem, m_copyVariItem, m_avNeuItem, m_assetImportItem})
        action->setEnabled(m_editable);
    m_spbSaveas->setEnabled(m_editable);
    // Needs both: the right to write and something to save.
    m_spbSave->setEnabled(m_editable && m_saveWanted);
    // Comes last, since the variant commands depend on m_editable as well.
    UpdateVariantCommands();
}

// The common way for report menus, tool buttons and the export: wait for the cache, calculate,
// show, inform the watcher. Returns true only when the calculation ran to its end. False also
// comes when an export finds nothing to recalculate, so it does not always mean a failure.
bool TMainForm::CalculateTableByTag(int tag)
{
    // A tag is a report's number, or the recalculation before an export.
    if (tag >= calc::kReportCount && tag < calc::kRecalcBeforeExport)
        return false;
    calc::TCalcTable& table = Project().CalcTable();
    shell::TWatchIt& watch = Project().Watcher();
    // Above 19: the full recalculation before an export, only when due; it
    // shows nothing.
    const bool export_ = tag >= calc::kRecalcBeforeExport;
    if (export_ && !watch.GetNeedsRecalc())
        return false;
    // The recalculation before an export runs under the number of the asset report.
    const int number = export_ ? calc::kReportAnlagevermoegen : tag;
    // A report whose results are there already (calculated, or read with
    // the project's result cache) is only shown: only its window is new.
    const bool calculatedBefore = table.IsCalculated(number);
    // Whatever does not end in success, an exception or a false, marks the project for
    // recalculation, so that unfinished results are not taken as valid.
    bool ok = false;
    // A run replaces the cubes whose results are still being packed aside:
    // it waits for them, and the wait is shown.
    Files().AwaitCacheWrite();
    try {
        ok = table.CalculateTable(number);
    } catch (...) {
        watch.MarkChanged(shell::ChangeKind::RecalcOnly);
        throw;
    }
    if (!ok) {
        watch.MarkChanged(shell::ChangeKind::RecalcOnly);
        return false;
    }
    if (!export_) {
        // The options can supply both the test for the active program and the notice. Without them
        // Qt's application state and StartCalcDone are used. The notice goes out only when the
        // user is working in another program.
        const bool active = m_options.isActiveApplication
                                ? m_options.isActiveApplication()
                                : QGuiApplication::applicationState() == Qt::ApplicationActive;
        if (!active) {
            if (m_options.startCalcDone)
                m_options.startCalcDone(m_files->FileName());
            else
                shell::StartCalcDone(m_files->FileName());
        }
        table.ShowTable(number);
    }
    // Three outcomes: new or overdue results are reported as a finished calculation; results that
    // were there already and are not due count as shown only; an export over such results reports
    // nothing.
    if (!calculatedBefore || watch.GetNeedsRecalc())
        watch.CalculationFinished();
    else if (!export_)
        watch.ResultsShown();
    return true;
}

bool TMainForm::TimeMenuClick()
{
    // The horizon's own edit moves every per-period value with it.
    return Project().Time().Edit();
}

int TMainForm::CheckListPeriodCallback(int firstId, int state)
{
    // Only the entry group that begins with 1 is handled here, the time horizon. For the others
    // the answer is that their state stays as it is.
    if (firstId != 1)
        return shell::kCheckUnchanged;
    // The entry counts as done when the edit returned true; otherwise it keeps the state it had.
    return TimeMenuClick() ? shell::kCheckDone : state;
}

// Applies the project's settings to the window. With true the dialog comes first, and the settings
// are applied only if it was confirmed; with false they are applied at once, as after a load.
void TMainForm::EinstellMenuClick(bool withSender)
{
    shell::TPropertyObject& settings = Project().PropertyObject();
    if (!withSender || settings.Edit()) {
        SetEditable(settings.IsWritable());
        // While the progress strip stands in for the status line, the line must stay hidden;
        // ShowProgressEnd applies the setting later.
        if (!m_barPanel->isVisible())
            statusBar()->setVisible(settings.IsStatusLine());
        // After SetEditable, because the title shows the protection mark according to the watcher.
        UpdateTitle();
    }
    RebuildHistoryMenus();
}

// Keeps the check mark, the button and the calculation setting in step. With false the value comes
// from the project and the display follows; with true the user's check mark is the source and the
// project follows.
void TMainForm::KTUmlageClick(bool withSender)
{
    calc::TCalcTable& table = Project().CalcTable();
    bool value = table.GetCalcKTWithUmlage();
    if (withSender) {
        // The check mark has toggled itself when the item was chosen.
        value = m_ktWithUmlageItem->isChecked();
    }
    m_ktWithUmlageItem->setChecked(value);
    // With the allocation always included, the entry that runs it once has no use.
    m_ktUmlageItem->setEnabled(!value);
    m_spbKT->setText(value ? QStringLiteral("KTu") : QStringLiteral("KT"));
    const QString hint = QStringLiteral("Kostenträger ") + (value ? QStringLiteral("inkl.") : QStringLiteral("ohne"))
                         + QStringLiteral(" Strukturkostenumlage berechnen");
    m_spbKT->setToolTip(hint);
    m_spbKT->setStatusTip(hint);
    // The value was just read from the table, so setting it again is no change for the watcher to
    // record. Only the user's own choice below asks for a recalculation.
    if (!withSender) {
        table.SetCalcKTWithUmlage(value);
        return;
    }
    // Which results are calculated is open on a protected project too, as
    // the variants to calculate are.
    Project().Watcher().ChangeUnasked([&] { table.SetCalcKTWithUmlage(value); }, shell::ChangeKind::RecalcOnly);
}

// Gives the path without an ending: "plan.abc" leads to "DOC/plan" below the user's data folder,
// and EditorMenuClick adds the ending. Only the file's name counts, not the folder it lies in.
QString TMainForm::NotesBase() const
{
    // The notes carry the project's own name, as the user looks for them.
    return shell::UserDataFolder() + QStringLiteral("DOC/") + WithoutExtension(m_files->FileName());
}

// The options can take over the start of programs. Otherwise the program runs on its own and lives
// on after this one ends.
void TMainForm::StartDetached(const QString& program, const QStringList& arguments)
{
    if (m_options.startProgram) {
        m_options.startProgram(program, arguments);
        return;
    }
    QProcess::startDetached(program, arguments);
}

// Asks for the export options, then for the file, then about overwriting, and only then
// recalculates and writes. Leaving at any of the three questions writes no export file.
void TMainForm::ProjektHTMLExport1Click()
{
    calc::TProject& project = Project();
    platform::UiServices& ui = platform::Ui();
    // Goes to the dialog as its starting values and comes back with the user's choices.
    calc::THtmlExportRequest request;
    request.pageMask = 30;
    request.horizon = &project.Time();
    request.htmlPath = m_htmlPath;
    request.exportPath = m_exportPath;
    if (!ui.Edit(QStringLiteral("THTMLExportDlg"), request))
        return;
    // Kept even if the file dialog below is cancelled, so the next export starts in the folder
    // chosen here.
    if (!request.htmlPath.isEmpty())
        m_htmlPath = WithSeparator(request.htmlPath);

    platform::FileDialogRequest save;
    save.caption = QStringLiteral("HTML Exportdatei erstellen");
    save.filter = QStringLiteral("HTML-Datei (*.html)");
    save.defaultSuffix = QStringLiteral("html");
    // The field takes a full path here, so that the dialog opens in the folder and already
    // proposes a name.
    save.directory = m_htmlPath + QStringLiteral("index.html");
    const std::optional<QString> fileName = ui.SaveFileName(save);
    if (!fileName || fileName->isEmpty())
        return;
    // absolutePath gives the folder without a closing separator, which m_htmlPath needs for the
    // name appended at the next export.
    m_htmlPath = WithSeparator(QFileInfo(*fileName).absolutePath());
    if (QFileInfo::exists(*fileName)
        && ui.ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
                          QStringLiteral("Die ausgewählte Datei existiert bereits.\n"
                                         "Sollen die Daten überschrieben werden ?"),
                          platform::MbOk | platform::MbCancel)
               != platform::MbOk)
        return;
    // The answer is not tested, because false also means that the results were still current.
    CalculateTableByTag(calc::kRecalcBeforeExport);
    output::THtmlProjectExport exporter(project, m_files->FileName());
    exporter.Write(request.options, *fileName, request.extraFiles, QDateTime::currentDateTime());
    if (request.preview)
        platform::ShowInBrowser(*fileName);
}

// The same bracket as RunAssetEditor, but around the list of one financing kind. Kind 0 stands for
// subsidies, 1 for contributions, 2 for loans and 3 for current account credits, as in the menu.
void TMainForm::FinanceListClick(int kind)
{
    calc::TProject& project = Project();
    shell::TWatchIt& watcher = project.Watcher();
    watcher.ResetChangeMark();
    finance::ShowListDialog(project.TransactionDB(), kind, this);
    if (watcher.ChangedSinceMark())
        project.Bilanz().UpdateFromData(this, project.AssetRegister(), project.TransactionDB());
}

void TMainForm::AssetRegisterClick()
{
    // Stays available on a protected project, unlike the two entries that SetEditable greys, as
    // the register can also be looked at.
    RunAssetEditor([this] {
        Project().AssetRegister().ShowDialog(finance::kKSTZwischenablage, QStringLiteral("Anlagedaten"));
    });
}

void TMainForm::AssetsInConstructionClick()
{
    // exec keeps the window open until the user closes it, so RunAssetEditor tests for changes
    // only afterwards.
    RunAssetEditor([this] {
        finance::TfrmAbuBau window(Project().AssetRegister(), this);
        window.exec();
    });
}

// The statistics report false when there is nothing to show, and the user reads the given text
// instead. The caller supplies it because the menu and the tool bar word it differently.
void TMainForm::AssetStatisticsClick(bool withoutPayment, const QString& emptyText)
{
    finance::TAbus& assets = Project().AssetRegister();
    if (!(withoutPayment ? assets.ShowStatisticsOhneZahlung() : assets.ShowStatistics()))
        platform::ShowInfo(emptyText);
}

void TMainForm::FinanceStatisticsClick(int kind, const QString& emptyText)
{
    if (!Project().TransactionDB().ShowStatistics(kind))
        platform::ShowInfo(emptyText);
}

void TMainForm::EditorMenuClick()
{
    // The folder is made on demand, since it is needed only by those who keep notes.
    const QString folder = shell::UserDataFolder() + QStringLiteral("DOC");
    try {
        shell::EnsureFolder(folder);
    } catch (const platform::Exception&) {
        // The editor says itself when it cannot write the file.
    }
    const QString base = NotesBase();
    // Makes an empty file when there is none, so that the editor has something to open. The test
    // matters: opening for writing would empty notes that exist already.
    auto touch = [](const QString& path) {
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    };
    const shell::TPropertyObject& settings = Project().PropertyObject();
    const QString editor = settings.GetExternalEditor();
    // The external editor is used only when the settings do not ask for the program's own one, a
    // path is entered and the file is there. Otherwise the program's own editor opens the notes.
    if (!settings.IsOwnNotesEditor() && !editor.isEmpty() && QFileInfo(editor).isFile()) {
        // The setting holds the ending without its dot; an empty setting means ".rtf".
        QString extension = settings.GetNotesExtension().isEmpty() ? QStringLiteral(".rtf")
                                                                   : QLatin1Char('.') + settings.GetNotesExtension();
        // With the ending "doc" an existing "plan.doc" is opened. When it is missing, "plan.rtf"
        // is used and made if needed, because an empty file is not a valid document in every
        // format.
        if (!QFileInfo::exists(base + extension)) {
            extension = QStringLiteral(".rtf");
            touch(base + extension);
        }
        StartDetached(editor, {base + extension});
        return;
    }
    touch(base + QStringLiteral(".rtf"));
    // The same choice as in StartDetached, but with the program's own starter as the normal way.
    if (m_options.startProgram)
        m_options.startProgram(shell::TvrEditProgram(), {base + QStringLiteral(".rtf")});
    else
        shell::StartTvrEdit(base + QStringLiteral(".rtf"));
}

// Shows the version and the folders in use. Returns true only when the box was closed with its
// accepting button, which also marks the project for recalculation.
bool TMainForm::AboutMenuClick()
{
    TAboutInfo info;
    info.intVersion = m_intVersion;
    info.appPath = m_appPath;
    info.prjPath = m_files->PrjPath();
    info.filePath = m_files->FilePath();
    info.htmlPath = m_htmlPath;
    info.exportPath = m_exportPath;
    info.fileName = m_files->FileName();
    // The keys are read at the moment the box is made, so they have to be held while the command
    // is chosen.
    TAboutFormDlg box(info, TAboutFormDlg::PathKeysHeld(), this);
    if (box.exec() != QDialog::Accepted)
        return false;
    Project().Watcher().MarkChanged(shell::ChangeKind::RecalcOnly);
    return true;
}

// ------------------------------------------------------------------ variants

void TMainForm::RebuildVariants()
{
    // Brings the box and the menu in line with the project's variants. It has to run after a
    // variant was added, deleted or renamed and after a load, because both address variants by
    // position.
    calc::TVari& vari = Project().Vari();
    // The two permanent items stay. The others are taken out of the group and the menu before they
    // are deleted and are then made anew.
    while (m_variItems.size() > 2) {
        QAction* item = m_variItems.takeLast();
        m_variGroup->removeAction(item);
        m_variMenu->removeAction(item);
        delete item;
    }
    // Keeps the box silent while it is emptied and filled, as its index passes through values that
    // nobody chose.
    const QSignalBlocker block(m_variBox);
    m_variBox->clear();
    const int used = vari.GetUsedCount();
    for (int position = 0; position < used; ++position) {
        const QString name = vari.GetName(position);
        m_variBox->addItem(name);
        if (position < 2) {
            // The box shows the name as it is, but a menu would read an "&" in it as a shortcut
            // mark.
            m_variItems[position]->setText(platform::EscapeMnemonics(name));
            continue;
        }
        QAction* item = Item(m_variMenu, platform::EscapeMnemonics(name), QStringLiteral("meiVari%1").arg(position),
                             [this, position] { VariMenuItemClick(position); });
        item->setCheckable(true);
        item->setData(position);
        m_variGroup->addAction(item);
        m_variItems << item;
    }
    const int current = vari.GetCurrentIndex();
    m_variBox->setCurrentIndex(current);
    // The guard covers a project without a current variant as well as an index beyond the items.
    if (current >= 0 && current < m_variItems.size())
        m_variItems[current]->setChecked(true);
    UpdateVariantCommands();
}

void TMainForm::UpdateVariantCommands()
{
    // Can be called while the window is still being built; without the project files or the menu
    // there is nothing to set.
    if (!m_files || !m_newVariItem)
        return;
    calc::TVari& vari = Project().Vari();
    // A new variant needs a free slot as well as the right to write.
    const bool canNew = m_editable && vari.GetUsedCount() < calc::kVariSlotCount;
    m_newVariItem->setEnabled(canNew);
    m_spbNewVari->setEnabled(canNew);
    // Asks about the variant shown in the box, which is also the one DelVariClick deletes. The
    // index is -1 when the box is empty.
    const bool canDelete = vari.CanDelete(m_variBox->currentIndex());
    m_spbDelVari->setEnabled(m_editable && canDelete);
    m_delVariItem->setEnabled(m_editable && canDelete);
}

// Makes the variant shown in the box the project's current one and checks its menu item. It
// changes nothing in the project when the box is empty or already shows the current variant, so it
// can be called just to bring the display in step.
void TMainForm::VariBoxChange()
{
    calc::TVari& vari = Project().Vari();
    const int position = m_variBox->currentIndex();
    if (position >= 0 && position < m_variItems.size())
        m_variItems[position]->setChecked(true);
    if (position >= 0 && position != vari.GetCurrentIndex()) {
        // Set only for the length of the selection and taken back on both ways out, with or
        // without an exception.
        vari.SetInteractive(true);
        try {
            vari.SelectVariant(position);
        } catch (...) {
            vari.SetInteractive(false);
            // After a failed change the box would show a variant that is not the current one, so
            // it is filled again from the project before the exception goes on.
            RebuildVariants();
            throw;
        }
        vari.SetInteractive(false);
        // Told only after the variant has really changed, so that the tables can follow it.
        Project().CalcTable().VariantShown();
    }
    UpdateVariantCommands();
}

void TMainForm::VariMenuItemClick(int position)
{
    // Setting the index does not send activated, so the change has to be carried out by the call
    // below.
    m_variBox->setCurrentIndex(position);
    VariBoxChange();
}

void TMainForm::NewVariClick()
{
    // The lists are rebuilt only if a variant was really made; a false leaves the display as it
    // was.
    if (Project().Vari().NewVariant())
        RebuildVariants();
}

void TMainForm::DelVariClick()
{
    calc::TVari& vari = Project().Vari();
    if (vari.DeleteVariant(m_variBox->currentIndex())) {
        RebuildVariants();
        // After a deletion the positions have moved up. The box shows the project's current
        // variant again, and this call brings the menu mark and the commands in step with it.
        VariBoxChange();
    }
}

void TMainForm::RenameVariClick()
{
    calc::TVari& vari = Project().Vari();
    // Renames the project's current variant, so the position stays the same and only the names
    // shown have to be refreshed.
    if (vari.RenameVariant(vari.GetCurrentIndex())) {
        RebuildVariants();
        // A window's note on the variant shown names it as it is called now.
        Project().CalcTable().VariantShown();
    }
}

} // namespace app
