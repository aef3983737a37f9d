#pragma once
// The table objects of the report registry: one per report number, holding
// the report's state, its result not yet shown and the windows that show it.
//
// Flags (one byte, also in the result cache):
//   bit 0 layout built: an empty or calculated result that no window shows
//         yet lies with the report;
//   bit 1 calculated;
//   bit 2 destroying: the object goes and its windows must not call back;
//   bit 3 reuse the newest window when a new result is shown (the registry's
//         UpdateExistingTables).
// A report with bit 0 always holds its result. It may hold a result without
// bit 0: the result of its last window, which came back when that window
// closed; showing the report shows it again without a new calculation.
//
// Lifecycle of one report: empty -> layout built (bit 0) -> calculated (bits
// 0 and 1) -> shown (bit 1; the newest window owns the result) -> empty
// again when a recalculation becomes necessary (Reset).

#include "calc/babcube.h"
#include "calc/kumufeld.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class IReportWindow;
class TCalcTable;

// What a table object takes over from a result cache: flags, the result and
// the windows read. Windows still here when it goes are let go
// (FreeByOwner).
struct TTableState {
    TTableState() = default;
    TTableState(TTableState&&) = default;
    TTableState& operator=(TTableState&&) = default;
    ~TTableState();

    std::uint8_t flags = 0;
    std::unique_ptr<TKumuFeld> table;
    std::unique_ptr<TBAB_KT> cube;
    std::vector<IReportWindow*> windows;
};

class TTableObject {
public:
    static constexpr std::uint8_t kLayoutBuilt = 0x01;
    static constexpr std::uint8_t kCalculated = 0x02;
    static constexpr std::uint8_t kDestroying = 0x04;
    static constexpr std::uint8_t kReuseNewest = 0x08;

    // Flags 0, no windows. The layout builder and the show step of a report
    // are the registry's (TCalcTable::BuildReportLayout, ShowReport).
    TTableObject(TCalcTable& owner, int number);
    // Sets bit 2 and lets every window go without a report.
    virtual ~TTableObject();
    TTableObject(const TTableObject&) = delete;
    TTableObject& operator=(const TTableObject&) = delete;

    TCalcTable& Owner() const { return m_owner; }
    int Number() const { return m_number; }
    std::uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(std::uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(std::uint8_t flag, bool on);

    // The windows, oldest first.
    const std::vector<IReportWindow*>& Windows() const { return m_windows; }
    IReportWindow* NewestWindow() const { return m_windows.empty() ? nullptr : m_windows.back(); }

    // --- the slots
    // The serial number of the held result (-1 without), raised to those of
    // the windows' results.
    virtual std::int32_t NewestSerial() const { return -1; }
    // The held result, its layout built first when there is none; nullptr
    // for another kind of report and when no layout can be had.
    virtual TBABCube* GetBABCube() { return nullptr; }
    virtual TKTCube* GetKTCube() { return nullptr; }
    virtual TKumuFeld* GetResult() { return nullptr; }
    // The result held, without building: nullptr when there is none.
    virtual TKumuFeld* HeldTable() const { return nullptr; }
    virtual TBAB_KT* HeldCube() const { return nullptr; }
    bool HoldsResult() const { return HeldTable() || HeldCube(); }
    // Closes the windows and resets.
    void Clear();
    // Without bit 0: the held result goes and the builder makes a new one;
    // bit 0 then tells whether there is one. With bit 0 nothing changes.
    virtual void BuildLayout() {}
    // A window of this report closed and reports it.
    virtual void WindowClosed(IReportWindow* window);
    // The held result goes; bits 0 and 1 are cleared.
    virtual void Reset();
    // Shows the held result in a window (see TCalcTable::ShowTable).
    virtual void Show() {}
    // Closes every window; each reports as usual, so the newest result stays.
    void CloseWindows();

    // --- result cache
    // Flags, number, and the result and windows of the report.
    virtual void SaveToStream(platform::BinaryWriter& writer) const;
    // Reads what SaveToStream wrote after flags and number into the state.
    virtual void ReadContents(platform::BinaryReader& reader, TTableState& state) const;
    // Takes over the state read: bits 0 and 1 of its flags (bit 3 stays the
    // registry's), its result and its windows. The object holds nothing and
    // has no window before.
    virtual void Restore(TTableState& state) { RestoreState(state); }

protected:
    // Sets bit 2 and lets every window go without a report; every
    // destructor calls it first, so no window reaches a half-destroyed
    // object.
    void ReleaseWindows();
    // Flags and windows of Restore.
    void RestoreState(TTableState& state);
    // The windows as written to the result cache and read back.
    void SaveWindows(platform::BinaryWriter& writer) const;
    void ReadWindows(platform::BinaryReader& reader, TTableState& state) const;
    // Takes the window out of the list; false when it was not listed.
    bool Unlist(IReportWindow* window);
    // The newest window for a new result (bit 3), else a new one from the
    // registry's factory, appended; nullptr when there is no factory.
    IReportWindow* WindowForShow(bool& reused);

    TCalcTable& m_owner;
    std::uint8_t m_flags = 0;
    std::uint8_t m_number = 0;
    std::vector<IReportWindow*> m_windows;
};

// A report with a result table (reports 0, 2 to 16, and the window numbers 17
// and 18, which never hold a result).
class TKumuTable : public TTableObject {
public:
    using TTableObject::TTableObject;
    ~TKumuTable() override;

    std::int32_t NewestSerial() const override;
    TKumuFeld* GetResult() override;
    TKumuFeld* HeldTable() const override { return m_result.get(); }
    void BuildLayout() override;
    void WindowClosed(IReportWindow* window) override;
    void Reset() override;
    void Show() override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ReadContents(platform::BinaryReader& reader, TTableState& state) const override;
    void Restore(TTableState& state) override;

private:
    std::unique_ptr<TKumuFeld> m_result;
};

// Report 1: the BAB cube.
class TBABObject : public TTableObject {
public:
    using TTableObject::TTableObject;
    ~TBABObject() override;

    std::int32_t NewestSerial() const override;
    TBABCube* GetBABCube() override;
    TBAB_KT* HeldCube() const override { return m_cube.get(); }
    // The builder's new cube; the cube held before goes.
    void SetCube(std::unique_ptr<TBAB_KT> cube);
    void BuildLayout() override;
    void WindowClosed(IReportWindow* window) override;
    void Reset() override;
    void Show() override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ReadContents(platform::BinaryReader& reader, TTableState& state) const override;
    void Restore(TTableState& state) override;

protected:
    // The held cube, its layout built first when there is none.
    TBAB_KT* GetCube();
    // Reads the cube of this report from its stream.
    virtual std::unique_ptr<TBAB_KT> ReadCube(platform::BinaryReader& reader) const;

private:
    std::unique_ptr<TBAB_KT> m_cube;
};

// Report 8: the cost-unit cube.
class TKTObject final : public TBABObject {
public:
    using TBABObject::TBABObject;

    TBABCube* GetBABCube() override { return nullptr; }
    TKTCube* GetKTCube() override;

protected:
    std::unique_ptr<TBAB_KT> ReadCube(platform::BinaryReader& reader) const override;
};

} // namespace calc
