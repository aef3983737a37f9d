#pragma once
// The cube windows of the BAB (report 1) and the cost units (report 8).

#include "calc/cubetables.h"
#include "calc/run/reportwindows.h"
#include "calc/ui/aleaform.h"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QActionGroup;

namespace platform {
class BinaryReader;
}

namespace calc {

class TCalcTable;

// A new, empty cube window for report 1 (BAB) or 8 (cost units); nullptr for
// any other number. The window is not shown yet; the registry gives it its cube.
IReportWindow* NewCubeWindow(TCalcTable& registry, int number);
// A cube window of report 1 or 8 read from its file form, the cube included.
// Raises platform::EInOutError(platform::ReadErrorText()) for a short or
// damaged stream; no window is left then.
IReportWindow* ReadCubeWindow(TCalcTable& registry, int number, platform::BinaryReader& reader);

} // namespace calc

// ------------------------------------------------------------ the windows

namespace calc {

class TBAB_KT;

class TfrmBAB_KT_Cube : public TfrmAlea, public IReportWindow {
    Q_OBJECT
public:
    // A window of report 1 or 8 without a cube (SetCube gives it one).
    TfrmBAB_KT_Cube(int number, TCalcTable& registry, QWidget* parent = nullptr);
    ~TfrmBAB_KT_Cube() override;

    int Number() const { return m_number; }
    const QString& UnitText() const { return m_unit; }
    // The cube forgets the window it had and records this one; rebuilds.
    void SetCube(std::unique_ptr<TBAB_KT> cube);
    // The window caption, " - " and the page selections (once a base
    // caption exists).
    void UpdatePageCaption();
    QMenu* Popup() const { return m_popup; }
    // The chart of the table shown: the marked rows (all when none is
    // marked) without the empty ones; nothing when none is left.
    void ShowChart();

    // --- IReportWindow
    TKumuFeld* Table() const override { return nullptr; }
    std::unique_ptr<TKumuFeld> TakeTable() override { return nullptr; }
    void GiveTable(std::unique_ptr<TKumuFeld>) override {}
    TBAB_KT* Cube() const override { return m_cube.get(); }
    std::unique_ptr<TBAB_KT> TakeCube() override;
    void GiveCube(std::unique_ptr<TBAB_KT> cube) override { SetCube(std::move(cube)); }
    std::int32_t Serial() const override;
    void Refresh() override { RebuildDescriptors(); }
    void ShowVariantNote() override;
    void SetStale(bool stale) override { SetStaleMark(stale); }
    bool IsStale() const override { return HasStaleMark(); }
    QString Caption() const override { return Title(); }
    // The base caption; the page selections follow it.
    void SetCaption(const QString& caption) override;
    void ShowFitted() override;
    void BringToFront() override;
    void Minimize() override;
    void Close() override;
    void FreeByOwner() override;
    void SetGroupTitles(bool) override {}
    void AddGroupTitle(int, int, const QString&) override {}
    void SaveToStream(platform::BinaryWriter& writer) override;
    // Reads the head of the file form and the cube.
    void ReadFromStream(platform::BinaryReader& reader);

protected:
    virtual void RebuildDescriptors() = 0;
    virtual void WriteOwnForm(TCubeWindowForm& form) const = 0;
    virtual void ReadOwnForm(const TCubeWindowForm& form) = 0;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void AddPopupItems();

    TCalcTable& m_registry;
    QString m_baseCaption;
    std::unique_ptr<TBAB_KT> m_cube;
    QString m_unit;
    bool m_freedByRegistry = false;
    int m_number;
    QMenu* m_popup = nullptr;
    QAction* m_popupCaption = nullptr;

private:
    void ReportClosed();
    void RestoreFrame();
    void RestoreState();
    bool m_reported = false;
    // The calculation set of the cube shown, once there is one.
    std::optional<std::uint8_t> m_calcSet;
    // Read from the file form, applied when the window is shown.
    QRect m_restoreRect;
    std::uint8_t m_restoreState = 0;
};

class TfrmBABCube : public TfrmBAB_KT_Cube {
    Q_OBJECT
public:
    TfrmBABCube(TCalcTable& registry, QWidget* parent = nullptr);
    bool ShowDirect() const { return m_showDirect; }
    void ToggleDirect();
    QAction* DirectAction() const { return m_direct; }

protected:
    void RebuildDescriptors() override;
    void WriteOwnForm(TCubeWindowForm& form) const override;
    void ReadOwnForm(const TCubeWindowForm& form) override;

private:
    bool m_showDirect = false;
    QAction* m_direct = nullptr;
};

class TfrmKTCube : public TfrmBAB_KT_Cube {
    Q_OBJECT
public:
    // The unit of a group's distribution parameter, "-" for none.
    using TGroupUnit = std::function<QString(std::int32_t group)>;
    // The drill-down of a cost unit: (node id, text) → table or nullptr.
    using TDrill = std::function<std::unique_ptr<TKumuFeld>(std::int32_t node, const QString& text)>;

    TfrmKTCube(TCalcTable& registry, QWidget* parent = nullptr);
    bool PerUnit() const { return m_perUnit; }
    void SetSpecific(bool perUnit);
    void UpdateUnitText();
    void RefreshPages() override;
    // A double click on a row title (grid column and row).
    void RowDoubleClick(int column, int row);
    void SetGroupUnit(TGroupUnit unit) { m_groupUnit = std::move(unit); }
    void SetDrill(TDrill drill) { m_drill = std::move(drill); }
    const QString& ParameterUnit() const { return m_parameterUnit; }

protected:
    void RebuildDescriptors() override;
    void WriteOwnForm(TCubeWindowForm& form) const override;
    void ReadOwnForm(const TCubeWindowForm& form) override;

private:
    bool m_perUnit = false;
    QString m_parameterUnit = QStringLiteral("-");
    QAction* m_specific = nullptr;
    QAction* m_amounts = nullptr;
    TGroupUnit m_groupUnit;
    TDrill m_drill;
};

} // namespace calc
