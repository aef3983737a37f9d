#pragma once
// What the registry's tests share: report windows that record what the
// registry does with them, their factory, and a model with a registry.

#include "calc/babcube.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/reportwindows.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "structure/structuretest.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace registrytest {

class FakeFactory;

// A window that holds what the registry gives it and reports its closing as
// a report window must. Its file form: the caption (int32 length and
// characters), then a byte 1 and the table or 0, then a byte 1 and the cube
// or 0.
class FakeWindow final : public calc::IReportWindow {
public:
    FakeWindow(FakeFactory& factory, calc::TCalcTable& registry, int number);
    ~FakeWindow() override;

    calc::TKumuFeld* Table() const override { return table.get(); }
    std::unique_ptr<calc::TKumuFeld> TakeTable() override { return std::move(table); }
    void GiveTable(std::unique_ptr<calc::TKumuFeld> given) override { table = std::move(given); }
    calc::TBAB_KT* Cube() const override { return cube.get(); }
    std::unique_ptr<calc::TBAB_KT> TakeCube() override { return std::move(cube); }
    void GiveCube(std::unique_ptr<calc::TBAB_KT> given) override { cube = std::move(given); }
    std::int32_t Serial() const override
    {
        return table ? table->GetSerial() : cube ? cube->GetSerial() : -1;
    }
    void Refresh() override { ++refreshed; }
    void SetStale(bool on) override { stale = on; }
    bool IsStale() const override { return stale; }

    QString Caption() const override { return caption; }
    void SetCaption(const QString& text) override { caption = text; }
    void ShowFitted() override { ++shown; }
    void BringToFront() override { ++broughtToFront; }
    void Minimize() override { minimized = true; }
    void Close() override;
    void FreeByOwner() override { delete this; }

    void SetGroupTitles(bool on) override
    {
        groupTitles = on;
        if (!on)
            groups.clear();
    }
    void AddGroupTitle(int first, int last, const QString& text) override { groups.emplace_back(first, last, text); }

    void SaveToStream(platform::BinaryWriter& writer) override;
    void ReadFromStream(platform::BinaryReader& reader);

    FakeFactory& factory;
    calc::TCalcTable& registry;
    int number;
    std::unique_ptr<calc::TKumuFeld> table;
    std::unique_ptr<calc::TBAB_KT> cube;
    QString caption;
    int shown = 0;
    int broughtToFront = 0;
    int refreshed = 0;
    bool minimized = false;
    bool stale = false;
    bool groupTitles = false;
    std::vector<std::tuple<int, int, QString>> groups;
    // SaveToStream raises this error when set.
    bool failSave = false;
};

class FakeFactory final : public calc::IReportWindowFactory {
public:
    calc::IReportWindow* NewWindow(calc::TCalcTable& registry, int number) override
    {
        return new FakeWindow(*this, registry, number);
    }
    calc::IReportWindow* ReadWindow(calc::TCalcTable& registry, int number, platform::BinaryReader& reader) override
    {
        auto window = std::make_unique<FakeWindow>(*this, registry, number);
        window->ReadFromStream(reader);
        ++read;
        return window.release();
    }

    // The windows that live.
    std::set<FakeWindow*> alive;
    int closed = 0;
    int read = 0;
};

inline FakeWindow::FakeWindow(FakeFactory& owner, calc::TCalcTable& reg, int reportNumber)
    : factory(owner)
    , registry(reg)
    , number(reportNumber)
{
    factory.alive.insert(this);
}

inline FakeWindow::~FakeWindow() { factory.alive.erase(this); }

inline void FakeWindow::Close()
{
    ++factory.closed;
    registry.TableWindowClosed(this, number);
    delete this;
}

inline void FakeWindow::SaveToStream(platform::BinaryWriter& writer)
{
    if (failSave)
        throw platform::EInOutError(platform::WriteErrorText());
    writer.WriteLongString(caption);
    writer.WriteU8(table ? 1 : 0);
    if (table)
        table->SaveToFile(writer);
    writer.WriteU8(cube ? 1 : 0);
    if (cube)
        cube->SaveToStream(writer);
}

inline void FakeWindow::ReadFromStream(platform::BinaryReader& reader)
{
    caption = reader.ReadLongString();
    if (reader.ReadU8())
        table = calc::TKumuFeld::CreateFromFile(reader);
    if (reader.ReadU8()) {
        const calc::ICubeStructure& structure = registry.Model().CubeStructure();
        if (number == calc::kReportKostentraeger)
            cube = calc::TKTCube::CreateFromStream(structure, reader);
        else
            cube = calc::TBABCube::CreateFromStream(structure, reader);
    }
}

// A model of three periods with a registry whose windows come from a fake
// factory.
class RegistryFixture : public structuretest::ModelFixture {
protected:
    RegistryFixture()
    {
        m_model.Time().SetPeriodCount(3);
        MakeRegistry();
    }
    ~RegistryFixture() override { m_registry.reset(); }

    void MakeRegistry()
    {
        m_registry.reset();
        m_registry = std::make_unique<calc::TCalcTable>(m_model);
        m_registry->SetWindowFactory(&m_factory);
    }
    calc::TCalcTable& Registry() { return *m_registry; }

    // Every report 0 to 16 with its empty layout, the results list pointing
    // at them, and all of them marked calculated: the state a run leaves.
    void Calculated()
    {
        Registry().RebuildResultList(true);
        for (int number = 0; number < calc::kReportCount; ++number)
            Registry().SetCalculated(number, true);
    }
    calc::TKumuFeld* Table(int number) { return Registry().GetResultField(number).Table(); }

    FakeWindow* Newest(int number) { return static_cast<FakeWindow*>(Registry().NewestWindow(number)); }
    FakeWindow* WindowAt(int number, int index) { return static_cast<FakeWindow*>(Registry().Window(number, index)); }

    // Calculates and shows report 2 anew, with one value in row 1, period 1.
    calc::TKumuFeld* ShowNewResult(platform::Extended value, int number = 2)
    {
        Watcher().SetNeedsRecalc(true);
        Calculated();
        calc::TKumuFeld* table = Table(number);
        table->SetValue(1, 1, value);
        Registry().ShowTable(number);
        return table;
    }

    FakeFactory m_factory;
    std::unique_ptr<calc::TCalcTable> m_registry;
};

} // namespace registrytest
