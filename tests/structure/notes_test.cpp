// Notes on nodes: the VALUE blob byte by byte, one note per node and tree,
// the selection protocol of the node dialogs, the project member read back,
// damaged members that change nothing, and a write-protected project.

#include "model/archive.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "structure/notes.h"
#include "structuretest.h"

#include <QDir>
#include <QFile>

using namespace structure;
using namespace structuretest;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace db = platform::db;

namespace {

// The bytes are built by hand and checked in both directions, so a mistake shared by encoder and
// decoder cannot cancel itself out. The expected value is 29 bytes long: 4 for the count, 4 + 5, 4
// + 8 and 4 for the three lines.
TEST(NoteBytesTest, TwoLinesAndAnEmptyThird)
{
    // Count 3; "Miete" (5), "für Büro" in Windows-1252 (8 bytes: ü is 0xFC),
    // and the empty line with length 0 and no bytes.
    const QByteArray expected = Join({Le32(3), Le32(5), "Miete", Le32(8),
                                      Bytes({'f', 0xFC, 'r', ' ', 'B', 0xFC, 'r', 'o'}), Le32(0)});
    const QStringList lines{QStringLiteral("Miete"), QStringLiteral("für Büro"), QString()};
    EXPECT_EQ(testsupport::Hex(EncodeNote(lines)), testsupport::Hex(expected));
    EXPECT_EQ(DecodeNote(expected), lines);
    EXPECT_EQ(EncodeNote({}), Le32(0));
    // Zero bytes decode to no lines as well, although the encoder writes a four-byte count of 0
    // for an empty list.
    EXPECT_TRUE(DecodeNote(QByteArray()).isEmpty());
}

TEST(NoteBytesTest, DamagedValuesAreRefused)
{
    // Each value breaks one rule of the layout. In "bytes left over" one line of length 1 takes
    // the "a" and the "b" remains; in "count beyond the bytes" two lines are announced but only
    // one length follows. Counts and lengths are signed, so 0xFFFFFFFE is -2.
    const struct {
        const char* name;
        QByteArray value;
    } cases[] = {
        {"short count", Bytes({1, 0})},
        {"negative count", Le32(0xFFFFFFFF)},
        {"count beyond the bytes", Join({Le32(2), Le32(0)})},
        {"huge count", Join({Le32(0x7FFFFFFF), Le32(0)})},
        {"length beyond the end", Join({Le32(1), Le32(4), "abc"})},
        {"negative length", Join({Le32(1), Le32(0xFFFFFFFE), "ab"})},
        {"bytes left over", Join({Le32(1), Le32(1), "ab"})},
    };
    for (const auto& c : cases)
        EXPECT_THROW(DecodeNote(c.value), platform::EInOutError) << c.name;
}

// Write and Read go through the selection protocol of the model's single notes object and leave
// nothing selected, so they can be called in any order. Rows goes around that object and reads the
// stored table itself.
class NotesTest : public ModelFixture {
protected:

    TStruktInfo& Notes() { return m_model.StruktNotes(); }

    // The node's note written as a node dialog does it.
    void Write(StructureKind kind, model::TNode* node, const QStringList& lines)
    {
        // The lines belong to the selected node, so the selection comes first. SetNoteLines only
        // makes them pending; CloseNote stores them, which is why no WriteNote call is needed
        // here.
        Notes().SelectNode(kind, node);
        Notes().SetNoteLines(lines);
        Notes().CloseNote();
    }
    QStringList Read(StructureKind kind, model::TNode* node)
    {
        Notes().SelectNode(kind, node);
        // The lines are copied before CloseNote, which drops the selection they belong to. Closing
        // also matters for later HasNote calls, because a node that is still selected answers
        // false.
        const QStringList lines = Notes().NoteLines();
        Notes().CloseNote();
        return lines;
    }

    // The table's rows as (ID, ART, VALUE).
    struct Row {
        std::int32_t id;
        // The StructureKind as a number; together with the id it identifies a note, since ids
        // repeat between the trees.
        std::int32_t art;
        QByteArray value;
    };
    std::vector<Row> Rows(db::Database& base, const QString& file)
    {
        std::vector<Row> rows;
        db::Table table(base, file);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back({table.FieldByName("ID").AsInteger(), table.FieldByName("ART").AsInteger(),
                            table.FieldByName("VALUE").AsBlob()});
        return rows;
    }

    // A cost centre and a cost unit that have the same id.
    std::pair<model::TNode*, model::TNode*> SameId()
    {
        // The cost centre comes first and its id is the target. Ids of the cost-unit tree are then
        // used up until the next one matches: with target 12 and next id 10, two are taken and the
        // new node gets 12. If that tree were already past the target, the loop would not run and
        // the check below would fail.
        model::TNode* kst = KST().AddChildNode(KST().Root(), QStringLiteral("Werkstatt"));
        while (KT().GetNextId() < IdOf(kst))
            KT().TakeId();
        model::TNode* kt = KT().AddChildNode(KT().Root(), QStringLiteral("Tische"));
        EXPECT_EQ(IdOf(kst), IdOf(kt));
        return {kst, kt};
    }
};

TEST_F(NotesTest, RowHoldsIdKindAndTheLines)
{
    model::TNode* node = KA().Root();
    Write(StructureKind::KA, node, {QStringLiteral("a"), QString()});
    const std::vector<Row> rows = Rows(m_model.TvrBase(), Notes().GetTableFileName());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, IdOf(node));
    EXPECT_EQ(rows[0].art, 1);
    // The empty last line counts as a line: count 2, then "a" with length 1, then a bare length 0.
    EXPECT_EQ(rows[0].value, Join({Le32(2), Le32(1), "a", Le32(0)}));

    // Written again: the row is replaced, not added.
    Write(StructureKind::KA, node, {QStringLiteral("b")});
    ASSERT_EQ(Rows(m_model.TvrBase(), Notes().GetTableFileName()).size(), 1u);
    EXPECT_EQ(Read(StructureKind::KA, node), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(Watcher().GetDataChanged());
    EXPECT_FALSE(Watcher().GetNeedsRecalc()) << "notes take no part in a calculation";
}

TEST_F(NotesTest, SameIdInTwoTreesKeepsTwoNotes)
{
    const auto [kst, kt] = SameId();
    Write(StructureKind::KST, kst, {QStringLiteral("Kostenstelle")});
    // Asked while only the cost centre's row exists, so a lookup by id alone would wrongly find
    // it.
    EXPECT_FALSE(Notes().HasNote(StructureKind::KT, kt));
    Write(StructureKind::KT, kt, {QStringLiteral("Kostenträger")});
    EXPECT_EQ(Read(StructureKind::KST, kst), QStringList{QStringLiteral("Kostenstelle")});
    EXPECT_EQ(Read(StructureKind::KT, kt), QStringList{QStringLiteral("Kostenträger")});
    EXPECT_TRUE(Notes().HasNote(StructureKind::KST, kst));
    EXPECT_TRUE(Notes().HasNote(StructureKind::KT, kt));
    EXPECT_FALSE(Notes().HasNote(StructureKind::KA, kst)) << "the kind counts, not only the id";
}

// The steps build on each other: node a keeps its stored "alt" through a dropped edit, and only
// the deletion at the end removes it.
TEST_F(NotesTest, SelectionProtocol)
{
    model::TNode* a = KST().Root();
    model::TNode* b = KST().AddChildNode(a, QStringLiteral("b"));
    Write(StructureKind::KST, a, {QStringLiteral("alt")});

    Notes().SelectNode(StructureKind::KST, a);
    EXPECT_FALSE(Notes().HasNote(StructureKind::KST, a)) << "the selected node answers false without looking";
    Notes().SetNoteLines({QStringLiteral("neu")});
    // The same node again keeps what is pending.
    Notes().SelectNode(StructureKind::KST, a);
    EXPECT_TRUE(Notes().NoteDirty());
    EXPECT_EQ(Notes().NoteLines(), QStringList{QStringLiteral("neu")});
    // Another node drops it unwritten.
    Notes().SelectNode(StructureKind::KST, b);
    EXPECT_FALSE(Notes().NoteDirty());
    EXPECT_TRUE(Notes().NoteLines().isEmpty());
    Notes().CloseNote();
    EXPECT_EQ(Read(StructureKind::KST, a), QStringList{QStringLiteral("alt")});

    // Closing without saving writes nothing, and leaves nothing selected.
    testsupport::ClearWatchFlags(Watcher());
    // No lines are set between selecting and closing, so nothing is pending. The flags had to be
    // cleared before this, because storing "alt" had already marked the data as changed.
    Notes().SelectNode(StructureKind::KST, b);
    Notes().CloseNote();
    EXPECT_EQ(Notes().NoteNode(), nullptr);
    EXPECT_FALSE(Notes().HasNote(StructureKind::KST, b));
    EXPECT_FALSE(Watcher().GetDataChanged());

    // Deleting removes the row of the node and kind only.
    Notes().SelectNode(StructureKind::KST, a);
    // DeleteNote works on the selected node, so it needs the selection before it, and the
    // CloseNote after it must not bring the row back.
    EXPECT_TRUE(Notes().DeleteNote());
    Notes().CloseNote();
    EXPECT_FALSE(Notes().HasNote(StructureKind::KST, a));
    EXPECT_TRUE(Watcher().GetDataChanged());
}

TEST_F(NotesTest, WriteProtectedProjectRefusesEveryEdit)
{
    model::TNode* node = KST().Root();
    Write(StructureKind::KST, node, {QStringLiteral("alt")});
    // The note was stored while writing was allowed and set the changed flag; without clearing it
    // the check below would prove nothing.
    testsupport::ClearWatchFlags(Watcher());
    Watcher().SetWriteAllowed(false);

    Write(StructureKind::KST, node, {QStringLiteral("neu")});
    Notes().SelectNode(StructureKind::KST, node);
    // The lines stay pending through the refused WriteNote, so the CloseNote below is a further
    // attempt to store them and must be refused too.
    Notes().SetNoteLines({QStringLiteral("neu")});
    EXPECT_FALSE(Notes().WriteNote());
    EXPECT_FALSE(Notes().DeleteNote());
    Notes().CloseNote();
    EXPECT_FALSE(Watcher().GetDataChanged());

    Watcher().SetWriteAllowed(true);
    EXPECT_EQ(Read(StructureKind::KST, node), QStringList{QStringLiteral("alt")});
}

TEST_F(NotesTest, ProjectMemberRoundTrip)
{
    // Equal ids in both trees make the round trip depend on the kind being saved with each row.
    const auto [kst, kt] = SameId();
    Write(StructureKind::KST, kst, {QStringLiteral("eins"), QString(), QStringLiteral("drei")});
    Write(StructureKind::KT, kt, {QStringLiteral("T")});
    Notes().SaveToProject();
    const QString archive = Notes().GetArchiveFileName();
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(Notes().GetTableFileName())) << "the table stays in the working folder";

    // Changed after the save; the load brings back what was saved.
    Write(StructureKind::KST, kst, {QStringLiteral("anders")});
    // One note is overwritten and the other deleted, so the load has to replace a row as well as
    // bring back a missing one.
    Notes().SelectNode(StructureKind::KT, kt);
    Notes().DeleteNote();
    Notes().CloseNote();

    Notes().LoadFromProject();
    EXPECT_FALSE(QFile::exists(archive)) << "the archive is erased after the load";
    EXPECT_EQ(Read(StructureKind::KST, kst), (QStringList{"eins", "", "drei"}));
    EXPECT_EQ(Read(StructureKind::KT, kt), QStringList{QStringLiteral("T")});

    // A project without the member has no notes.
    Notes().LoadFromProject();
    // A missing member empties the notes, whereas a damaged one throws and leaves them as they
    // were.
    EXPECT_FALSE(Notes().HasNote(StructureKind::KST, kst));
    EXPECT_FALSE(Notes().HasNote(StructureKind::KT, kt));
}

TEST_F(NotesTest, DamagedMemberChangesNothing)
{
    model::TNode* node = KST().Root();
    Write(StructureKind::KST, node, {QStringLiteral("bleibt")});
    const QString archive = Notes().GetArchiveFileName();

    // A notes table of the test's own, packed as the member.
    testsupport::TempFolder other;
    const auto packTable = [&](const std::vector<std::pair<std::int64_t, QByteArray>>& rows, int art = 0) {
        // A separate database in a folder of its own, so building the damaged table never touches
        // the notes table of the model.
        db::Database base(db::Durability::Scratch);
        base.SetPath(other.Path());
        {
            // The inner block ends the table's life before CloseAll, and the database is closed
            // before its file is packed.
            db::Table table(base, QStringLiteral("SINFO.DB"));
            table.SetFieldDefs({{"ID", db::FieldKind::Integer},
                                {"ART", db::FieldKind::Integer},
                                {"VALUE", db::FieldKind::Blob}});
            table.CreateTable();
            table.Open();
            for (const auto& [id, value] : rows) {
                table.Append();
                table.FieldByName("ID").SetInteger(std::int32_t(id));
                table.FieldByName("ART").SetInteger(art);
                table.FieldByName("VALUE").SetBlob(value);
                table.Post();
            }
        }
        base.CloseAll();
        ASSERT_TRUE(model::PackArchive({other.File("SINFO.DB")}, archive));
    };
    // A valid value, placed ahead of the faulty row in two of the cases: a load that took over
    // rows one by one would already have changed the notes before it met the fault.
    const QByteArray good = EncodeNote({QStringLiteral("fremd")});

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"no archive at all", [&] { testsupport::WriteAll(archive, "SINFO.DB ist das nicht"); }},
        {"a damaged VALUE", [&] { packTable({{10, good}, {11, Join({Le32(5), Le32(0)})}}); }},
        {"two rows for one node", [&] { packTable({{10, good}, {10, good}}); }},
        {"an unknown kind", [&] { packTable({{10, good}}, 7); }},
        {"no table in it",
         [&] {
             testsupport::WriteAll(other.File("OTHER.DB"), "x");
             ASSERT_TRUE(model::PackArchive({other.File("OTHER.DB")}, archive));
         }},
    };
    // Each archive is made just before its load. An ASSERT that fails inside make leaves only
    // make, not this test, and the loop goes on to the load.
    for (const auto& [name, make] : cases) {
        make();
        EXPECT_THROW(Notes().LoadFromProject(), platform::EInOutError) << name;
        EXPECT_EQ(Read(StructureKind::KST, node), QStringList{QStringLiteral("bleibt")}) << name;
        // Only a successful load is known to erase the archive, so it is removed here to let the
        // next case start without it.
        QFile::remove(archive);
    }
}

} // namespace
