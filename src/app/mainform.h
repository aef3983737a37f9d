#pragma once
// The main window TMainForm "TIVARO Control": the MDI frame that holds the
// structure and result windows, with the menus, the three tool bars tobFirst
// (file and tools), tobCalc (report commands) and tobVari (variant box and
// buttons), the status line of twelve panels and the panel BarPanel that
// shows the progress of a load or a save.
//
// The window makes the program's working folder (workfolder.h) and the
// project files object (project.h), which owns the open project; every
// command works on the project through them. When a load replaces the
// project, the structure windows are made anew for the new one and the
// variant menu and box are rebuilt.
//
// Life: the constructor does the start-up (working folder, project, recent
// files, colours and version in the registry); the first show makes the
// structure windows, loads the tool-bar layout and starts the splash timer,
// whose end runs StartupOpen. Closing asks to save changes; the destructor
// writes the colours back and removes the working folder.
//
// Commands whose windows the program does not have yet (report tables,
// charts, the print spooler, the asset and financing dialogs, the opening
// balance, the key-figure windows, HTML export) are in their menus and tool
// bars, disabled; the node tables of the cost-unit tree (Kostenträgerstruktur,
// KTp, DK) are enabled only while table windows can be shown.
//
// Menu items and tool buttons carry the names the commands are known by
// (FileSaveItem, spbSave, spbBAB, VariBox, ...) as objectName, so tests
// drive the window as a user would.

#include "calc/reportlayouts.h"
#include "output/ui/chartwindow.h"
#include "shell/programsettings.h"
#include "shell/container.h"
#include "structure/paramaccess.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace output {
class TPrintSpooler;
class TSpooler;
} // namespace output
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace calc {
class TProject;
}

namespace structure {
class TStruktForm;
}

namespace shell {
class TCheckList;
class TFileHistory;
class TPostLoadChannel;
class TProjectFiles;
class TWorkFolder;
} // namespace shell

namespace app {

class TStartForm;

// What the window is started with; the defaults are the program's.
struct TMainFormOptions {
    // The program folder ("DEFAULT.INF" lies there); empty: the folder of
    // the executable.
    QString appPath;
    // Where the working folder is made; empty: QDir::tempPath().
    QString tempRoot;
    // The command line after the program's name: a project file to open.
    QStringList arguments;
    // Show the splash window on the first show; its end runs StartupOpen.
    bool splash = true;
    // Starting the companions; empty: shell::StartCalcDone and the notes
    // start of EditorMenuClick.
    std::function<void(const QString& fileName)> startCalcDone;
    std::function<void(const QString& program, const QStringList& arguments)> startProgram;
    // Whether the program is the active application; empty: Qt's
    // application state.
    std::function<bool()> isActiveApplication;
    // The per-user channel of post-load actions; empty: its usual name.
    QString postLoadChannelName;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("TIVARO Control");
    static constexpr int kStatusPanelCount = 12;

    explicit TMainForm(TMainFormOptions options = {});
    ~TMainForm() override;

    shell::TProjectFiles& Files() const { return *m_files; }
    // The types mode of the parameter tables for this session: the parameter
    // and contents dialogs show and switch it (paramaccess.h).
    structure::TParamAccess& ParamAccess() { return m_paramAccess; }
    // The program's store of objects set aside (container.h), from start-up
    // to shut-down.
    shell::TContainerList& Containers() { return m_containers; }
    // The open chart windows.
    output::TGraficList& GraficList() { return m_graficList; }
    calc::TProject& Project() const;
    shell::TWorkFolder& WorkFolder() const { return *m_work; }
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QLabel* StatusPanel(int index) const { return m_panels[std::size_t(index)]; }
    QWidget* BarPanel() const { return m_barPanel; }
    // Read at start, written back when the window goes.
    shell::TProgramSettings& ProgramSettings() { return m_programSettings; }

    // The program's version text "4.08.01" from the application version
    // "4.8.1.0"; empty when there is none.
    static QString GetIntVersion();
    // Caption "TIVARO Control - " + the file name (+ " [Geschützt]").
    void UpdateTitle();
    // The start-up open: the command line's file, else the start-up choice.
    void StartupOpen();
    // Applies the edit permission to the window's commands.
    void SetEditable(bool editable);

    // --- commands (the names of the menu commands)
    // The calculation trigger: 0 to 16 calculate and show a report, above 19
    // a full recalculation when one is required, 17 to 19 nothing. Answers
    // whether a calculation ran and succeeded.
    bool CalculateTableByTag(int tag);
    // The planning-horizon command; true when the dialog was confirmed.
    bool TimeMenuClick();
    // The settings command; without a sender no dialog: the settings are
    // only applied.
    void EinstellMenuClick(bool withSender);
    // An asset or financing editor: the change mark is cleared first, and
    // when the editor changed data the opening balance is taken from the
    // data again.
    void RunAssetEditor(const std::function<void()>& edit);
    // The structure-cost option; without a sender it is taken from the
    // report registry.
    void KTUmlageClick(bool withSender);
    // The project notes.
    void EditorMenuClick();
    // "HTML Export": the chosen tables of the project as HTML pages with an
    // index page.
    void ProjektHTMLExport1Click();
    // The list dialog of a kind of the transaction database (0 subsidies,
    // 1 contributions, 2 loans, 3 current-account credits); when it changed
    // data, the opening balance is offered to be recomputed from the data.
    void FinanceListClick(int kind);
    // The asset register and the assets under construction, from the menu
    // and from the drop-down button alike.
    void AssetRegisterClick();
    void AssetsInConstructionClick();
    void AssetStatisticsClick(bool withoutPayment, const QString& emptyText);
    // The statistics table of a kind; emptyText when it has no items.
    void FinanceStatisticsClick(int kind, const QString& emptyText);
    // The about box; true when it was closed by its picture.
    bool AboutMenuClick();
    // The statistics box: the counts of the project's entries.
    void StatistikClick();
    // The total the statistics box ends with: asset rows, accounts of kinds
    // 1 and 2, cost-centre and cost-unit nodes, global, cost-centre and
    // cost-unit parameters, cost-unit groups, variants in use, periods and
    // the stored items of the transaction database, plus extra.
    int CountProjectEntries(int extra);
    // "Symbole anordnen": the minimised windows in rows along the bottom.
    void ArrangeIcons();
    // "Tabellen und Grafiken verkleinern": every report and chart window to
    // an icon, the other windows as they were.
    void MinimizeTablesAndCharts();
    // The minimised windows in front of the open ones, or behind a maximised
    // one, which fills the area and would lose its bottom to them.
    void StackIcons();
    // StackIcons once the events under way are done (the area raises the
    // window it activates).
    void StackIconsLater();
    // The variant box's change: makes the selected variant current.
    void VariBoxChange();
    // The check list's entry handler.
    int CheckListPeriodCallback(int firstId, int state);

    // The notes file of the open project without its extension: the folder
    // "DOC" of the per-user data folder and the project's file name without
    // its extension.
    QString NotesBase() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildFileMenu(QMenuBar* bar);
    void BuildCalcMenu(QMenuBar* bar);
    void BuildInputMenu(QMenuBar* bar);
    void BuildKTInputMenu(QMenu* input);
    void BuildKSTInputMenu(QMenu* input);
    void BuildAssetsMenu(QMenu* input);
    void BuildFinanceMenu(QMenu* input);
    void BuildBalanceMenu(QMenu* input);
    void BuildVariantsMenu(QMenuBar* bar);
    void BuildExtrasMenu(QMenuBar* bar);
    void BuildImportExportMenu(QMenuBar* bar);
    void BuildDrillDownMenu(QMenuBar* bar);
    void BuildRasterMenu(QMenuBar* bar);
    void BuildWindowMenu(QMenuBar* bar);
    void BuildAboutMenu(QMenuBar* bar);
    void BuildToolBars();
    void BuildStandardBar(QToolBar* first);
    void BuildCalcBar(QToolBar* bar);
    void BuildVariBar(QToolBar* bar);
    void BuildStatusLine();
    void BuildCentre();
    void AddCheckListButton(shell::TCheckList& list);
    void ConnectProject();
    // Follows the change watcher of the project now open: its status shows in
    // the status line and the Save button.
    void ConnectWatcher();
    // Table windows that no report lists (drill-downs, dropped rows, tables
    // from the store) keep numbers that a change or another project makes
    // old: they are marked stale; the registry marks its own windows.
    void MarkFreeTablesStale();
    QAction* Item(QMenu* menu, const QString& caption, const QString& name, std::function<void()> handler,
                  bool enabled = true);
    QToolButton* Button(QToolBar* bar, const QString& caption, const QString& hint, const QString& name,
                        std::function<void()> handler, bool enabled = true);
    QAction* CalcItem(QMenu* menu, const QString& caption, const QString& name, calc::TReportNumber tag);
    QToolButton* CalcButton(const QString& caption, const QString& hint, const QString& name, calc::TReportNumber tag);

    void FormShow();
    void CreateStructureWindows();
    // The topmost window of the area that is neither hidden nor minimised.
    QMdiSubWindow* FrontWindow() const;
    // Makes the window in front the area's current one when the current one
    // lies under another window.
    void ActivateFrontWindow();
    void FreeStructureWindows();
    void RebuildVariants();
    void UpdateVariantCommands();
    void NewVariClick();
    void DelVariClick();
    void RenameVariClick();
    void VariMenuItemClick(int position);
    void RebuildHistoryMenus(const QString& path = QString());
    void ShowStatus(const QString& statusText, bool saveEnabled);
    void ShowProgressStart(const QString& text, int maximum);
    void ShowProgressEnd();
    // Every window inside the area, shrunk to it where larger.
    void KeepWindowsInArea();
    // Shows or hides the progress strip and the status line (swap); the
    // windows follow the area's size once it has settled, not the sizes it
    // passes through on the way.
    void SwapStrip(const std::function<void()>& swap);
    void ReadRegistry();
    void WriteColors() const;
    void LoadFinished();
    void WindowMenuAboutToShow();
    void ShowHint(const QString& hint);
    // A structure window that becomes active merges its "&Bearbeiten" menu
    // and binds the edit tool buttons; the one before gives them back.
    void SubWindowActivated(QMdiSubWindow* window);
    void ApplyEditState(bool undo, bool cut, bool copy, bool paste);
    // The two parameter items name the types while the types mode is on.
    void UpdateParamCaptions();
    void UpdateTableCommands();
    void StartDetached(const QString& program, const QStringList& arguments);

    TMainFormOptions m_options;
    shell::TProgramSettings m_programSettings;
    QString m_appPath;
    QString m_htmlPath;
    QString m_exportPath;
    QString m_intVersion;
    bool m_shown = false;
    bool m_editable = true;
    QMetaObject::Connection m_watcherConnection;
    bool m_saveWanted = false;
    // While the progress strip and the status line change places: the area
    // passes through sizes on the way that its windows must not follow.
    bool m_swappingStrip = false;
    QPointer<TStartForm> m_splash;

    structure::TParamAccess m_paramAccess;
    shell::TContainerList m_containers;
    output::TGraficList m_graficList;
    std::unique_ptr<shell::TFileHistory> m_history;
    std::unique_ptr<shell::TWorkFolder> m_work;
    std::unique_ptr<shell::TProjectFiles> m_files;
    // Another program of the user asks through it for the load under way to
    // end with a save; a second running instance has none.
    std::unique_ptr<shell::TPostLoadChannel> m_postLoadChannel;
    std::unique_ptr<output::TSpooler> m_spooler;
    output::TPrintSpooler* m_spoolerButton = nullptr;

    QMdiArea* m_mdiArea = nullptr;
    QWidget* m_barPanel = nullptr;
    QLabel* m_fileLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    std::array<QLabel*, kStatusPanelCount> m_panels{};
    std::array<QToolBar*, 3> m_bars{};

    QMenu* m_fileMenu = nullptr;
    QMenu* m_lastFilePop = nullptr;
    QMenu* m_variMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QActionGroup* m_variGroup = nullptr;
    QList<QAction*> m_variItems;
    int m_fileMenuFixed = 0;
    QComboBox* m_variBox = nullptr;
    QAction* m_saveItem = nullptr;
    QAction* m_saveAsItem = nullptr;
    QAction* m_newVariItem = nullptr;
    QAction* m_delVariItem = nullptr;
    QAction* m_renameVariItem = nullptr;
    QAction* m_copyVariItem = nullptr;
    QAction* m_avNeuItem = nullptr;
    QAction* m_assetImportItem = nullptr;
    QAction* m_ktUmlageItem = nullptr;
    QAction* m_ktWithUmlageItem = nullptr;
    QAction* m_ktStruktItem = nullptr;
    QAction* m_ktParamsItem = nullptr;
    QAction* m_kstParamsItem = nullptr;
    QToolButton* m_spbCut = nullptr;
    QToolButton* m_spbCopy = nullptr;
    QToolButton* m_spbPaste = nullptr;
    QToolButton* m_spbUndo = nullptr;
    QToolButton* m_spbKTp = nullptr;
    QToolButton* m_spbDK = nullptr;
    QPointer<structure::TStruktForm> m_activeStrukt;
    QToolButton* m_spbSave = nullptr;
    QToolButton* m_spbSaveas = nullptr;
    QToolButton* m_spbNewVari = nullptr;
    QToolButton* m_spbDelVari = nullptr;
    QToolButton* m_spbKT = nullptr;
    QMenu* m_symbolPopup = nullptr;
};

// The running program's main window, nullptr outside its life.
TMainForm* MainForm();

} // namespace app
