#pragma once
// The settings of an HTML export: "HTML Export Einstellungen". The export of
// a whole project shows the pages of periods, tables, options and extra
// files; the export of one table the pages of columns and options. The
// dialog keeps its choices per user in the program's settings file, below
// "Software/Kelvarion/Tivaro/Control/HTMLExport" and ".../ColorsHTML".

#include "calc/exportoptions.h"
#include "calc/kumufeld.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace model {
class TTime;
}

namespace platform {
class UiServices;
}

namespace shell {
class TWatchIt;
}

namespace output {

// The page bits of CreateWithPages.
struct THtmlPages {
    enum : int { Columns = 1, Periods = 2, Tables = 4, Options = 8, ExtraFiles = 16 };
};

// The 26 entries of the table list, as the dialog captions them.
const std::array<QString, 26>& HtmlDialogTableCaptions();

class TColourSample;

class THTMLExportDlg : public QDialog {
    Q_OBJECT
public:
    // pageMask: THtmlPages bits; pages outside it are hidden. previewColors:
    // the program's table colours ("Farben der Druckvorschau übernehmen").
    // horizon: the project's, for the period list (not changed; nullptr
    // hides the periods).
    THTMLExportDlg(int pageMask, const calc::TTableColors& previewColors, const model::TTime* horizon,
                   QWidget* parent = nullptr);
    ~THTMLExportDlg() override;

    // The settings as far as the dialog has them; complete after OK.
    const calc::TExportOptions& Options() const { return m_options; }
    QListWidget* Columns() const { return m_columns; }
    QListWidget* Periods() const { return m_periods; }
    QListWidget* Tables() const { return m_tables; }
    QListWidget* ExtraFiles() const { return m_extraFiles; }
    bool Preview() const;
    bool DontExportCollapsedRows() const;
    // The folders the file choice starts in; OK writes them to the settings.
    void SetFolders(const QString& htmlPath, const QString& exportPath);
    QString HtmlPath() const { return m_htmlPath; }

    // The own buttons' assignments and captions (27 characters "0"/"1").
    QString Assignment(int button) const { return m_assignment[button]; }
    QString OwnCaption(int button) const { return m_ownCaption[button]; }

    void accept() override;

    // Menu items of an own button, also for tests: rename, change, clear,
    // take over the current checks.
    void RenameOwnButton(int button);
    void ChangeAssignment(int button);
    void ClearAssignment(int button);
    void TakeAssignment(int button);
    void AddExtraFiles();

private:
    QWidget* BuildColumnsPage();
    QWidget* BuildPeriodsPage();
    QWidget* BuildTablesPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildExtraFilesPage();
    void ReadSettings();
    void WriteSettings() const;
    void WriteOwnButtons() const;
    void ApplyColourChoice();
    void ChooseColour(int which);
    void FillPeriods(int kind);
    void ToggleBlock(const std::vector<int>& entries);
    void SetAllChecked(QListWidget* list, bool checked);
    void ShowExtraFile();
    void RemoveExtraFile();

    calc::TExportOptions m_options;
    calc::TTableColors m_previewColors;
    std::unique_ptr<shell::TWatchIt> m_watch;
    std::unique_ptr<model::TTime> m_horizon; // a copy the overview kinds are tried on
    int m_projectKind = 0;

    // Settings kept for the user.
    std::int32_t m_ownFixed = 0xC0C0C0;
    std::int32_t m_ownResult = 0xFFFF;
    std::int32_t m_ownNeg = 0xFF;
    std::array<QString, 2> m_assignment;
    std::array<QString, 2> m_ownCaption;
    QString m_htmlPath;
    QString m_exportPath;

    QTabWidget* m_pages = nullptr;
    QListWidget* m_columns = nullptr;
    QListWidget* m_periods = nullptr;
    QListWidget* m_tables = nullptr;
    QListWidget* m_extraFiles = nullptr;
    std::array<QRadioButton*, 4> m_overview{};
    QRadioButton* m_previewColours = nullptr;
    QRadioButton* m_noColours = nullptr;
    QRadioButton* m_ownColours = nullptr;
    TColourSample* m_sample = nullptr;
    QCheckBox* m_preview = nullptr;
    QCheckBox* m_sideFiles = nullptr;
    QCheckBox* m_collapsed = nullptr;
    std::array<QPushButton*, 2> m_ownButtons{};
    QPushButton* m_exclude = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_fileTitle = nullptr;
    QLabel* m_fileDate = nullptr;
    QLabel* m_fileSize = nullptr;
};

// "Gruppe von Tabellen auswählen": the 26 entries to check.
class THTMLExportGruppeDlg : public QDialog {
    Q_OBJECT
public:
    explicit THTMLExportGruppeDlg(const QString& caption, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};

// Registers the dialog as the editor "THTMLExportDlg" of the HTML export
// requests; previewColors gives the program's table colours when it opens.
void RegisterHtmlExportDlg(platform::UiServices& ui, std::function<calc::TTableColors()> previewColors);

// The size text of the extra-file page: bytes divided by 1024 while above
// 1023, with " Byte", " kByte", " MByte" or " GByte".
QString HtmlFileSizeText(qint64 bytes);

} // namespace output
