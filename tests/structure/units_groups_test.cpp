/*
 * Checks the unit list, the list of cost-unit groups and the files both are stored in. Saved files
 * are compared byte for byte with images put together by hand, and damaged variants must leave the
 * list as it was before the load. The group tests share a fixture with a watcher, a parameter
 * table of two entries and a scripted user interface that stands in for prompts and dialogs.
 * Groups point into that table and raise use counts there, so an edit is often checked on both
 * sides. A dialog edits a copy obtained from Values and hands it to Apply, which takes it whole or
 * refuses it.
 */
#include "structure/ktgroups.h"
#include "model/horizon.h"
#include "structure/paramlist.h"
#include "structure/units.h"

#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/structurebytes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFile>

#include <limits>

using namespace structure;
using testsupport::Bytes;
using testsupport::Hex;
using structuretest::I16;
using structuretest::I32;

namespace {

// ------------------------------------------------------------ units

// "Stk", an empty text and "Stück" (ü is 0xFC in Windows-1252).
const QByteArray kUnitsFile = I32(3) + I32(3) + QByteArray("Stk") + I32(0) + I32(5)
                              + Bytes({0x53, 0x74, 0xFC, 0x63, 0x6B});

// The first spelling wins: "STÜCK" and "stück" both match "Stück", so the folding has to cover ü
// as well as ASCII letters. That leaves "kg" at position 1, where the lookup of "KG" finds it.
TEST(Units, AddUnitIgnoresCase)
{
    TUnitList units;
    units.AddUnit(QStringLiteral("Stück"));
    units.AddUnit(QStringLiteral("STÜCK"));
    units.AddUnit(QStringLiteral("stück"));
    units.AddUnit(QStringLiteral("kg"));
    EXPECT_EQ(units.Units(), QStringList({QStringLiteral("Stück"), QStringLiteral("kg")}));
    EXPECT_EQ(units.IndexOf(QStringLiteral("KG")), 1);
    EXPECT_EQ(units.IndexOf(QStringLiteral("t")), -1);
}

// Saves three entries, the empty one included, and compares them with the image. A successful load
// then deletes the file, so a second load would need another save first.
TEST(Units, FileWorkedOutByHandReadOnceAndErased)
{
    testsupport::TempFolder folder;
    TUnitList units;
    units.SetFolder(folder.Path());
    units.AddUnit(QStringLiteral("Stk"));
    units.AddUnit(QString());
    units.AddUnit(QStringLiteral("Stück"));
    units.SaveToFile();
    const QString path = folder.File(QStringLiteral("UNITS.LST"));
    EXPECT_EQ(Hex(testsupport::ReadAll(path)), Hex(kUnitsFile));

    TUnitList loaded;
    // An entry present before the load shows that loading replaces the list and does not append to
    // it.
    loaded.AddUnit(QStringLiteral("alt"));
    loaded.SetFolder(folder.Path());
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.Units(), QStringList({QStringLiteral("Stk"), QString(), QStringLiteral("Stück")}));
    EXPECT_FALSE(QFile::exists(path));
    // Saving again must bring back the same bytes, which proves that the empty entry and the ü
    // survived the load.
    loaded.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(path)), Hex(kUnitsFile));
}

// A load that throws must change neither the list nor the disk: the old entry stays, and the file
// is not erased as it is after a successful load.
TEST(Units, DamagedFileLoadsNothing)
{
    testsupport::TempFolder folder;
    TUnitList units;
    units.SetFolder(folder.Path());
    units.AddUnit(QStringLiteral("alt"));
    EXPECT_THROW(units.LoadFromFile(), platform::EInOutError); // no file
    // In order: the last character missing, the count itself cut short, a huge count with nothing
    // behind it, a negative count, a text length of 100 with four bytes left, and a negative text
    // length.
    const QByteArray damaged[] = {
        kUnitsFile.left(kUnitsFile.size() - 1),
        kUnitsFile.left(2),
        I32(0x40000000),
        I32(-1),
        I32(1) + I32(100) + QByteArray("kurz"),
        I32(1) + I32(-5),
    };
    for (const QByteArray& bytes : damaged) {
        // Overwrites the file of the previous round, so the loop does not depend on what that
        // round left behind.
        testsupport::WriteAll(units.GetFileName(), bytes);
        EXPECT_THROW(units.LoadFromFile(), platform::EInOutError) << Hex(bytes).toStdString();
        EXPECT_EQ(units.Units(), QStringList({QStringLiteral("alt")}));
        EXPECT_TRUE(QFile::exists(units.GetFileName()));
    }
}

// ------------------------------------------------------------ groups

class GroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Menge" gets position 0 and "Fläche" position 1; the tests rely on this order, also for
        // the positions stored in group files.
        for (const char* name : {"Menge", "Fläche"}) {
            auto param = params.NewParam();
            param->SetName(QString::fromUtf8(name));
            params.AddParam(std::move(param));
        }
        // Clears what the setup may have raised, so that a later check for zero flags speaks about
        // the groups alone.
        testsupport::ClearWatchFlags(m_watcher);
    }

    // Looks up by position, so the same number names another parameter after an exchange or a
    // deletion. The table keeps ownership of the result.
    TParam* Param(int position) const { return params.GetParam(position); }

    // The order of these members matters: time and params are built from the watcher, so it has to
    // be declared first and is destroyed after them. The group lists are locals of the tests and
    // go before the table they point into.
    shell::TWatchIt m_watcher;
    model::TTime time{m_watcher};
    TKTParamList params{m_watcher, time};
    platform::ScriptedUiGuard ui;
};

// A fresh list already holds "Standard" with id 2 and a use count of 1, which cannot be deleted.
// New groups are numbered from 3.
TEST_F(GroupsTest, NewListAndNewGroups)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.GetGroupe(0)->GetName(), QStringLiteral("Standard"));
    EXPECT_EQ(groups.GetGroupe(0)->GetId(), 2);
    EXPECT_EQ(groups.GetGroupe(0)->GetUseCount(), 1);
    EXPECT_FALSE(groups.GetGroupe(0)->CanDelete());

    // Three answers for three calls of NewGroupe: a name, a cancelled prompt and an empty name.
    // The cancelled one uses up no id, so the group with the empty name gets 4.
    ui->inputs = {QStringLiteral("Gruppe A"), std::nullopt, QString()};
    QString name;
    EXPECT_TRUE(groups.NewGroupe(name));
    EXPECT_EQ(name, QStringLiteral("Gruppe A"));
    EXPECT_EQ(groups.GetGroupe(1)->GetId(), 3);
    EXPECT_FALSE(groups.NewGroupe(name));
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_TRUE(groups.NewGroupe(name)); // an empty name is taken
    EXPECT_EQ(groups.FindGroupeById(4)->GetName(), QString());
    EXPECT_EQ(groups.IndexOfId(4), 2);
    EXPECT_EQ(groups.IndexOfId(9), -1);
    EXPECT_EQ(ui->prompts.first(), QStringLiteral("Neue Kostenträgergruppe: Bezeichnung der Gruppe : "));

    ui->inputs = {QStringLiteral("Gruppe B")};
    name = QStringLiteral("Gruppe A");
    EXPECT_TRUE(groups.RenameGroupe(1, name));
    EXPECT_EQ(groups.GetGroupe(1)->GetName(), QStringLiteral("Gruppe B"));
    EXPECT_TRUE(groups.GetGroupe(1)->GetChanged());
    EXPECT_EQ(ui->prompts.last(), QStringLiteral("Kostengrägergruppe umbenennen: Neuer Name der Gruppe : "));
    // Only positions 0 to 2 exist here, so the rename is refused.
    EXPECT_FALSE(groups.RenameGroupe(7, name));
}

// Follows the use count of a parameter as a group takes it, swaps it for another and is deleted. A
// parameter in use cannot be deleted from the table.
TEST_F(GroupsTest, DistributionParameterCountsItsUse)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    ui->inputs = {QStringLiteral("A")};
    QString name;
    groups.NewGroupe(name);
    TKTGroupe* group = groups.GetGroupe(1);
    group->SetParam(Param(0));
    EXPECT_EQ(Param(0)->GetUseCount(), 1);
    EXPECT_FALSE(params.DeleteParam(0));
    // Setting the same parameter again must not count it twice.
    group->SetParam(Param(0));
    EXPECT_EQ(Param(0)->GetUseCount(), 1);
    group->SetParam(Param(1));
    EXPECT_EQ(Param(0)->GetUseCount(), 0);
    EXPECT_EQ(Param(1)->GetUseCount(), 1);

    // Clones leave counts alone; deleting the group gives its use up.
    const auto copy = groups.Clone();
    EXPECT_EQ(copy->GetGroupe(1)->GetParam(), Param(1));
    EXPECT_EQ(Param(1)->GetUseCount(), 1);

    EXPECT_FALSE(groups.DeleteGroupe(0)); // "Standard"
    group->SetUseCount(2);
    EXPECT_FALSE(groups.DeleteGroupe(1)); // cost units in it
    // A negative count is held at 0, which also makes the group deletable.
    group->SetUseCount(-1);
    EXPECT_EQ(group->GetUseCount(), 0);
    EXPECT_TRUE(groups.DeleteGroupe(1));
    EXPECT_EQ(Param(1)->GetUseCount(), 0);
    EXPECT_TRUE(params.DeleteParam(1));
    // The clone never counted its use, so the table could delete the parameter although the clone
    // still referred to it. Its reference now reads as null instead of dangling.
    EXPECT_EQ(copy->GetGroupe(1)->GetParam(), nullptr); // the handle is stale now
}

// Runs the same editor twice, first cancelled and then confirmed. After the cancelled run the
// groups, the next id, both use counts and the watcher flags must all be untouched.
TEST_F(GroupsTest, DialogAppliesItsValueOnlyOnOk)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    groups.GetGroupe(0)->SetParam(Param(0));
    // The SetParam above belongs to the preparation; its flags must not reach the zero check after
    // the cancelled run.
    testsupport::ClearWatchFlags(m_watcher);
    bool confirm = false;
    ui->RegisterEditor(kKTGroupesEditorKind, [&](TKTGroupes& edited) {
        // Assign another parameter, add a group with one, delete nothing.
        TKTGroupes::TValue value = edited.Values();
        value.groups[0].paramId = Param(1)->GetId();
        // Add returns the position of the new entry. It runs before the element is looked up, so
        // the reference is taken from the list that has already grown.
        value.groups[std::size_t(value.Add(QStringLiteral("Neu")))].paramId = Param(1)->GetId();
        // While confirm is false, Apply is not called at all and the edited value is simply
        // dropped.
        return confirm && edited.Apply(value).Ok();
    });

    EXPECT_FALSE(groups.EditGroupes());
    EXPECT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.GetNextGroupId(), 3);
    EXPECT_EQ(groups.GetGroupe(0)->GetParam(), Param(0));
    EXPECT_EQ(Param(0)->GetUseCount(), 1);
    EXPECT_EQ(Param(1)->GetUseCount(), 0);
    EXPECT_EQ(m_watcher.Flags(), 0);

    confirm = true;
    EXPECT_TRUE(groups.EditGroupes());
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.GetGroupe(1)->GetName(), QStringLiteral("Neu"));
    EXPECT_EQ(groups.GetGroupe(1)->GetPosition(), 1);
    EXPECT_EQ(groups.GetNextGroupId(), 4);
    // Apply moves the counts along: parameter 0 goes from 1 to 0, and parameter 1 from 0 to 2,
    // once for "Standard" and once for "Neu".
    EXPECT_EQ(Param(0)->GetUseCount(), 0);
    EXPECT_EQ(Param(1)->GetUseCount(), 2);
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    EXPECT_TRUE(m_watcher.GetDataChanged());
}

// Apply checks the value itself, whichever editor produced it. A refusal must carry a message and
// leave the stored groups exactly as they were.
TEST_F(GroupsTest, GroupRulesHoldForEveryValue)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    ui->inputs = {QStringLiteral("Gruppe A"), QStringLiteral("Gruppe B")};
    QString name;
    groups.NewGroupe(name);
    groups.NewGroupe(name);
    groups.GetGroupe(1)->ChangeUseCount(1); // a cost unit in "Gruppe A"
    const TKTGroupes::TValue stored = groups.Values();
    struct Case {
        const char* what;
        std::function<void(TKTGroupes::TValue&)> change;
    };
    // Entry 0 is "Standard", entry 1 "Gruppe A" with one cost unit, entry 2 "Gruppe B" with none.
    // Each case breaks one rule on a new copy of the stored value.
    const Case cases[] = {
        {"Standard deleted", [](TKTGroupes::TValue& v) { v.groups.erase(v.groups.begin()); }},
        {"group with cost units deleted", [](TKTGroupes::TValue& v) { v.groups.erase(v.groups.begin() + 1); }},
        {"unknown id", [](TKTGroupes::TValue& v) { v.groups.push_back({99, QStringLiteral("X"), -1}); }},
        {"id twice", [](TKTGroupes::TValue& v) { v.groups.push_back(v.groups[2]); }},
        {"unknown parameter", [](TKTGroupes::TValue& v) { v.groups[2].paramId = 4711; }},
    };
    for (const Case& c : cases) {
        TKTGroupes::TValue value = stored;
        c.change(value);
        const auto result = groups.Apply(value);
        EXPECT_FALSE(result.message.isEmpty()) << c.what;
        EXPECT_EQ(groups.Values(), stored) << c.what;
    }
    // Nothing clears the flags after the setup, so this also expects that NewGroupe and
    // ChangeUseCount raised none.
    EXPECT_EQ(m_watcher.Flags(), 0);

    // "Gruppe B" has no cost units: it may go.
    TKTGroupes::TValue value = stored;
    value.groups.pop_back();
    EXPECT_TRUE(groups.Apply(value).Ok());
    EXPECT_EQ(groups.Count(), 2);
}

// With writing disallowed, the same kind of edit must fail even though the editor tries to confirm
// it; neither the group nor the use count may move.
TEST_F(GroupsTest, DialogOnAProtectedProjectChangesNothing)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    ui->RegisterEditor(kKTGroupesEditorKind, [&](TKTGroupes& edited) {
        TKTGroupes::TValue value = edited.Values();
        value.groups[0].paramId = Param(0)->GetId();
        return edited.Apply(value).Ok();
    });
    m_watcher.SetWriteAllowed(false);
    EXPECT_FALSE(groups.EditGroupes());
    m_watcher.SetWriteAllowed(true);
    EXPECT_EQ(groups.GetGroupe(0)->GetParam(), nullptr);
    EXPECT_EQ(Param(0)->GetUseCount(), 0);
}

// NextGroupId 4; "Standard" (id 2, no parameter, use count 1), "Gruppe A"
// (id 3, parameter at position 1, use count 0).
const QByteArray kGroupsFile = I32(4) + I32(2) + I32(8) + QByteArray("Standard") + I32(2) + I16(-1) + I32(1)
                               + I32(8) + QByteArray("Gruppe A") + I32(3) + I16(1) + I32(0);

// The file stores the position of a parameter, not its id: "Fläche" at position 1 becomes I16(1),
// and no parameter becomes -1. Loading turns the position back into a reference through the
// parameter table, so SetParamList comes before the load.
TEST_F(GroupsTest, FileWorkedOutByHand)
{
    testsupport::TempFolder folder;
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    groups.SetFolder(folder.Path());
    ui->inputs = {QStringLiteral("Gruppe A")};
    QString name;
    groups.NewGroupe(name);
    groups.GetGroupe(1)->SetParam(Param(1));
    groups.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File(QStringLiteral("KTGRP.GRP")))), Hex(kGroupsFile));
    EXPECT_EQ(Param(1)->GetUseCount(), 1);

    TKTGroupes loaded(m_watcher);
    loaded.SetParamList(&params);
    loaded.SetFolder(folder.Path());
    loaded.LoadFromFile();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetNextGroupId(), 4);
    EXPECT_EQ(loaded.GetGroupe(1)->GetName(), QStringLiteral("Gruppe A"));
    EXPECT_EQ(loaded.GetGroupe(1)->GetParam(), Param(1));
    EXPECT_EQ(loaded.GetGroupe(0)->GetParam(), nullptr);
    EXPECT_EQ(loaded.GetGroupe(0)->GetUseCount(), 1);
    EXPECT_EQ(Param(1)->GetUseCount(), 1); // loading does not recount
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(kGroupsFile));

    // A position outside the parameter table names no parameter.
    TKTGroupes outside(m_watcher);
    outside.SetParamList(&params);
    // The image has 52 bytes. Offset 46 holds the two-byte position of "Gruppe A", followed by its
    // four-byte use count. Changing 1 to 5 points past the table of two, which loads as no
    // parameter and is not an error.
    outside.LoadFromBytes(QByteArray(kGroupsFile).replace(kGroupsFile.size() - 6, 2, I16(5)));
    EXPECT_EQ(outside.GetGroupe(1)->GetParam(), nullptr);
}

// "Fläche" moves from position 1 to 0 after the group has taken it. The position must therefore be
// worked out when saving; an old 1 would load as "Menge".
TEST_F(GroupsTest, SwappedParameterKeepsItsGroupThroughSave)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    groups.GetGroupe(0)->SetParam(Param(1));
    params.ExchangeParams(0, 1);
    TKTGroupes loaded(m_watcher);
    loaded.SetParamList(&params);
    loaded.LoadFromBytes(groups.SaveToBytes());
    EXPECT_EQ(loaded.GetGroupe(0)->GetParam()->GetName(), QStringLiteral("Fläche"));
}

TEST_F(GroupsTest, DamagedFileLoadsNothing)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    const QByteArray before = groups.SaveToBytes();
    // Tries every proper prefix, from the empty file up to 51 of the 52 bytes, so a cut inside any
    // field must be noticed.
    for (int length = 0; length < kGroupsFile.size(); ++length) {
        EXPECT_THROW(groups.LoadFromBytes(kGroupsFile.left(length)), platform::EInOutError) << length;
        EXPECT_TRUE(groups.SaveToBytes() == before) << length;
    }
    // The use count of "Gruppe A" is the last field.
    const auto useCount = [](std::int64_t n) {
        return QByteArray(kGroupsFile).replace(kGroupsFile.size() - 4, 4, I32(n));
    };
    // A huge group count, a negative one, a name length of 9999 with ten bytes left, and two use
    // counts above the cap. Unlike the prefixes, the last two have the full length, so only a
    // range check can reject them.
    for (const QByteArray& bytes : {I32(4) + I32(0x10000000), I32(4) + I32(-1),
                                    I32(4) + I32(1) + I32(9999) + QByteArray(10, 'x'),
                                    useCount(std::numeric_limits<std::int32_t>::max()),
                                    useCount(kMaxStoredCount + 1)}) {
        EXPECT_THROW(groups.LoadFromBytes(bytes), platform::EInOutError) << Hex(bytes).toStdString();
        EXPECT_TRUE(groups.SaveToBytes() == before);
    }

    // At the cap the file loads, and the count cannot be moved past it.
    groups.LoadFromBytes(useCount(kMaxStoredCount));
    TKTGroupe* full = groups.GetGroupe(1);
    EXPECT_THROW(full->ChangeUseCount(+1), platform::EOverflow);
    EXPECT_THROW(full->SetUseCount(kMaxStoredCount + 1), platform::EOverflow);
    EXPECT_EQ(full->GetUseCount(), kMaxStoredCount);
    // The sum is negative and is held at 0; going below zero does not throw, unlike going past the
    // cap.
    full->ChangeUseCount(std::numeric_limits<int>::min());
    EXPECT_EQ(full->GetUseCount(), 0);
}

TEST_F(GroupsTest, SelectGroupe)
{
    TKTGroupes groups(m_watcher);
    groups.SetParamList(&params);
    QString caption;
    ui->RegisterEditor(kListSearchEditorKind, [&](TListSearchRequest& request) {
        caption = request.caption;
        // Picks the first row. SelectGroupe then returns 0, the position of "Standard", and not
        // its id 2.
        request.selected = 0;
        return true;
    });
    EXPECT_EQ(groups.SelectGroupe(), 0);
    EXPECT_EQ(caption, QStringLiteral("Kostenträgergruppe auswählen"));
}

} // namespace
