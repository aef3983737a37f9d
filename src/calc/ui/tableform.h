#pragma once
// The report table window: one result grid with the menu "&Tabelle" and a
// popup menu (export, font, period kind, row labels, deleting marked rows,
// the container, hiding variant columns) and the reaction to a double click
// on a row title (the row rule of a free table, the drill-down of a report
// row, or another report).
//
// Numbers: 0 and 2 to 16 the reports (the registry lists the window), 17 the
// node tables and 18 the free tables (drill-down results, queries, dropped
// rows, restored containers).
//
// What it shows: the table it was given stays with the window ("kept")
// while a copy summed into coarser periods or without some variant columns
// is shown; Table() always answers the table given, which is what the
// registry takes back when the window closes. Both views are made by
// calc/periodconvert.h on copies.
//
// Closing: a window listed by the registry reports once to
// TCalcTable::TableWindowClosed before it goes (user or registry closing
// it); FreeByOwner lets it go without a report.
//
// File form (SaveToStream), after the grid window's form (kumuform.h):
//   4 x int32  window rectangle (left, top, right, bottom)
//   uint8      window state (0 normal, 1 minimised, 2 maximised)
//   uint8      shown period kind; uint8 calculated period kind
//   int32      period count; int16 begin month
//   uint8      table number
//   int32 n + n Windows-1252 bytes: the caption
//   uint8      1 when the kept table follows (its table form), else 0

#include "calc/babcube.h"
#include "calc/periodconvert.h"
#include "calc/run/calctable.h"
#include "calc/run/reportwindows.h"
#include "calc/ui/kumuform.h"
#include "shell/container.h"

#include <QMdiArea>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace platform {
class UiServices;
}

namespace calc {

class TCalcTable;
class TKumuGrid;
class TVari;

class TTableForm : public TKumuForm, public IReportWindow {
    Q_OBJECT
public:
    // The drill-down of a report row: (report number, row id, text) → the
    // table, or nullptr when there is nothing to show. Without one set,
    // TTableDrillDown::DrillReport over the project of the window's registry
    // (the open project for a window nobody lists) answers.
    using TDrillDown = std::function<std::unique_ptr<TKumuFeld>(int, int, const QString&)>;

    // A plain window for the table number: period fields of frame (those of
    // the project's horizon, see FrameOf), no table, no variant list, no
    // period conversion. registry lists the window (nullptr for windows
    // nobody lists); containers is the program's store that "Ablegen" puts
    // the table into (nullptr: the window offers none).
    TTableForm(int number, TCalcTable* registry, const TPeriodFrame& frame, shell::TContainerList* containers = nullptr,
               QWidget* parent = nullptr);
    // Kind, count and first month of the horizon.
    static TPeriodFrame FrameOf(const model::TTime& horizon);
    ~TTableForm() override;

    // --- set-up
    // One visible variant record per name of TVari::GetColumnNames when there
    // are more than one.
    void InitVariantColumns(const TVari& vari);
    void SetVariantColumns(std::optional<std::vector<TVariRecord>> records) { m_variants = std::move(records); }
    const std::optional<std::vector<TVariRecord>>& VariantColumns() const { return m_variants; }
    // Whether the period kind may be changed (reports and drill-downs).
    void SetPeriodConversion(bool on) { m_canConvert = on; }
    bool HasPeriodConversion() const { return m_canConvert; }
    void SetPeriodFrame(const TPeriodFrame& frame, int shownKind);
    const TPeriodFrame& PeriodFrame() const { return m_frame; }
    int ShownPeriodKind() const { return m_shownKind; }
    int Number() const { return m_number; }
    TCalcTable* Registry() const { return m_registry; }
    void SetRegistry(TCalcTable* registry) { m_registry = registry; }
    const QString& BaseCaption() const { return m_baseCaption; }
    // The kept table while a copy is shown, else nullptr.
    TKumuFeld* KeptTable() const { return m_kept.get(); }
    // The table on screen.
    TKumuFeld* ShownTable() const;

    // Where drill-down results come from (tests put their own).
    static void SetDrillDown(TDrillDown drillDown);

    // --- IReportWindow
    TKumuFeld* Table() const override;
    std::unique_ptr<TKumuFeld> TakeTable() override;
    void GiveTable(std::unique_ptr<TKumuFeld> table) override;
    TBAB_KT* Cube() const override { return nullptr; }
    std::unique_ptr<TBAB_KT> TakeCube() override { return nullptr; }
    void GiveCube(std::unique_ptr<TBAB_KT>) override {}
    std::int32_t Serial() const override;
    void Refresh() override {}
    void ShowVariantNote() override;
    void SetStale(bool stale) override { SetStaleMark(stale); }
    bool IsStale() const override { return HasStaleMark(); }
    QString Caption() const override { return TKumuForm::Caption(); }
    void SetCaption(const QString& caption) override;
    void ShowFitted() override { TKumuForm::ShowFitted(); }
    void BringToFront() override;
    void Minimize() override;
    void Close() override;
    void FreeByOwner() override;
    void SetGroupTitles(bool on) override;
    void AddGroupTitle(int first, int last, const QString& caption) override;
    void SaveToStream(platform::BinaryWriter& writer) override;
    void SaveToStream(platform::BinaryWriter& writer) const override;

    // Reads the window's file form into this new window. Raises
    // platform::EInOutError on a short or damaged stream.
    void CreateFromStream(platform::BinaryReader& file) override;
    // Rows dropped onto the main window: a new free table "Neue Tabelle".
    void NewTable(TKumuGrid* grid, std::unique_ptr<TKumuFeld> table) override;

    // --- commands
    void PrintMenuClick();
    void ExportMenuClick();
    void CopyClick();
    void HTMLMenuClick();
    void GrafMenuClick();
    void FontMenuClick();
    void PeriMenuClick();
    void RowsMenuClick();
    void DelRowsMenuClick();
    void ContainMenuClick();
    // With sender: asks with the dialog; without: applies the stored
    // visibility.
    void VariMenuClick(bool withSender = true);
    void RenameTable();
    // (grid column, grid row) of a double click on a title.
    void GridRowDblClick(int column, int row);

    // What the dialogs' OK does.
    void ApplyPeriodKind(int kind);
    void ApplyVariantVisibility(const std::vector<bool>& visible);

    // The popup menu with its enabled states set as for a mouse-down.
    QMenu* PreparePopup();
    QMenu* PopupMenu() const { return m_popup; }
    QMenuBar* MenuBar() const { return m_menuBar; }

protected:
    bool event(QEvent* e) override;

private:
    void BuildMenus();
    void UpdateContainItem();
    // Shows what the period kind and the variant records ask for, made from
    // the kept table (or the shown one when nothing is kept).
    void Rebuild();
    // A report's window follows the project's "Nullzeilen unterdrücken": it
    // shows a copy without the empty rows, which keeps the ids of the rows in
    // the table given (TKumuFeld::RemoveEmptyRowsKeepingIds) for drill-down.
    bool HidesZeroRows() const;
    void HideZeroRows();
    void ReportClosed();
    // A new free window (number 18, listed nowhere) with this window's
    // period fields.
    TTableForm* NewFreeWindow(std::unique_ptr<TKumuFeld> table, const QString& caption, bool withGroupTitles);
    void OpenReport(int number);

    std::uint8_t m_number;
    QPointer<TCalcTable> m_registry;
    QPointer<shell::TContainerList> m_containers;
    int m_shownKind = 0;
    TPeriodFrame m_frame;
    std::unique_ptr<TKumuFeld> m_kept;
    QString m_baseCaption;
    std::optional<std::vector<TVariRecord>> m_variants;
    bool m_canConvert = false;
    // The calculation set of the report's result shown, once there is one.
    std::optional<std::uint8_t> m_calcSet;
    bool m_freedByOwner = false;
    bool m_reported = false;

    QMenuBar* m_menuBar = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_meiPeri = nullptr;
    QAction* m_meiRows = nullptr;
    QAction* m_meiContain = nullptr;
};

// A copy of a table window kept in a container: number, variant records and
// the table; restored as a new free table window in the area the object was
// made with (top-level without one).
class TTableContainer : public shell::TContainerObject {
public:
    // area: where a restored table's window goes; containers: the store whose
    // table windows it becomes one of (nullptr: a window without a store).
    explicit TTableContainer(QMdiArea* area, shell::TContainerList* containers = nullptr)
        : m_containers(containers), m_area(area)
    {
    }

    void SetContent(QObject* source) override;
    void ReadFromFile(platform::BinaryReader& file) override;
    QString GetTag() const override;
    void SaveToFile(platform::BinaryWriter& file) const override;
    void Restore() override;

    int Number() const { return m_number; }
    const std::optional<std::vector<TVariRecord>>& VariantColumns() const { return m_variants; }
    TKumuFeld* StoredTable() const { return m_table.get(); }

private:
    shell::TContainerList* m_containers;
    std::uint8_t m_number = 0;
    std::optional<std::vector<TVariRecord>> m_variants;
    std::unique_ptr<TKumuFeld> m_table;
    QPointer<QMdiArea> m_area;
};

// The class of tables kept in the store: its objects restore into windows
// of that store, in the area.
shell::TContainerObjectClass TableContainerClass(shell::TContainerList& containers, QMdiArea* area);
// Registers TTableContainer with the store, its objects restoring into the
// area; by the main window once its area exists.
void RegisterTableContainer(shell::TContainerList& containers, QMdiArea* area);

} // namespace calc
