/*
 * Checks how the list of named table values is read from its fixed-size records, and how these
 * names join key figures and node values in one catalogue. The first tests feed hand-made bytes to
 * the parser and compare entries. The later ones use a project with three periods: they follow the
 * shipped list from its codes through the report rows to calculated series, and turn catalogue
 * names into handles and back.
 */
#include "calc/run/kzlst.h"

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace calc;
using structure::TReferenceEntry;

namespace {

// One record of "KZ.LST": the length byte, the characters, zeros to 256.
QByteArray Record(const QByteArray& text, int lengthByte = -1)
{
    // A length byte of -1 stands for the true length of the text; another value lets a record lie
    // about it.
    return testsupport::ShortStringBlock(text, lengthByte);
}

struct TExpected {
    QString prefix, text;
    std::int32_t value;
};

void ExpectEntries(const structure::TReferenceList& list, const std::vector<TExpected>& expected)
{
    // Stops before the loop when the sizes differ, since the index would otherwise run past the
    // shorter list.
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].entryType, 0) << i;
        EXPECT_EQ(list[i].prefix, expected[i].prefix) << i;
        EXPECT_EQ(list[i].text, expected[i].text) << i;
        EXPECT_EQ(list[i].reference, expected[i].value) << i;
    }
}

TEST(KZListFile, CategoriesAndEntriesAsTheRecordsSay)
{
    // Eleven records give eight entries: the empty one, the comment and "(x)" have no number as
    // code and are dropped. A category passes its short name on as prefix to the entries below it,
    // and one without a short name leaves just " : ". "(7)" is kept with an empty text, and a
    // bracket that is never closed gives an unnamed category.
    const QByteArray bytes = Record("[Bilanz](BIL)") + Record("Eigenkapital (63)") + Record("") +
                             Record("nur ein Kommentar") + Record("[Sehr lange Namen](ABCDEFGHIJKL)") +
                             Record("Wert (5)") + Record("[Ohne K\xfc" "rzel]") + Record("Zeile (-2)") +
                             Record("kein Code (x)") + Record("(7)") + Record("[ohne Ende");
    ExpectEntries(ParseKZList(bytes), {
                                          {"", "Bilanz", -1},
                                          {"BIL : ", "Eigenkapital", 63 << 16},
                                          {"", "Sehr lange Namen", -1},
                                          // "ABCDEFGHIJK" + " : " cut to 10
                                          {"ABCDEFGHIJ", "Wert", 5 << 16},
                                          {"", "Ohne Kürzel", -1},
                                          {" : ", "Zeile", EncodeKZValue(-2, 0)},
                                          {" : ", "", 7 << 16},
                                          {"", "", -1},
                                      });
}

TEST(KZListFile, HostileBytesReadOnlyWhatIsThere)
{
    // A length byte beyond the short last record, a record of 255 characters
    // and a lone length byte at the end.
    const QByteArray lastShort = Record("[A](P)") + QByteArray("\xc8" "Ende (9)", 9);
    ExpectEntries(ParseKZList(lastShort), {{"", "A", -1}, {"P : ", "Ende", 9 << 16}});
    // 250 characters and " (12)" make 255, the most that one length byte can state.
    const QByteArray full = Record(QByteArray(250, 'x') + " (12)");
    ASSERT_EQ(ParseKZList(full).size(), 1u);
    EXPECT_EQ(ParseKZList(full)[0].text, QString(250, QLatin1Char('x')));
    EXPECT_TRUE(ParseKZList(QByteArray("\xff", 1)).empty());
    // A code that does not fit the high half names no table value.
    EXPECT_TRUE(ParseKZList(Record("zu gross (70000)")).empty());
}

TEST(KZListFile, MissingOrOversizedFileRaises)
{
    testsupport::TempFolder folder;
    // Has to run before the valid file is written further down, as both use the same name in the
    // same folder.
    EXPECT_THROW(ReadKZList(folder.Path() + QStringLiteral("/KZ.LST")), platform::EInOutError);
    const QString big = folder.Path() + QStringLiteral("/gross.lst");
    {
        // The inner block closes the file before it is read. One byte above the limit is enough to
        // be refused.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxKZListSize + 1));
    }
    EXPECT_THROW(ReadKZList(big), platform::EInOutError);
    const QString good = folder.Path() + QStringLiteral("/KZ.LST");
    testsupport::WriteAll(good, Record("[Bilanz](BIL)") + Record("Eigenkapital (63)"));
    SetKZListFileName(good);
    EXPECT_EQ(ReadKZList().size(), 2u);
    // The name is kept outside the test, so it is cleared again for the tests that follow.
    SetKZListFileName(QString());
}

// ------------------------------------------------------------ on a project

class KZCatalogueTest : public ::testing::Test {
protected:
    KZCatalogueTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), 3);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~KZCatalogueTest() override
    {
        // The project goes first, while its folder and the scripted user interface still exist.
        m_project.reset();
    }

    structure::TStrukt& KT() { return m_project->Strukt(structure::StructureKind::KT); }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TProject> m_project;
};

// Every entry of the shipped list names a row of its report that a
// calculated project reads.
TEST_F(KZCatalogueTest, EveryShippedTableValueReadsARowOfACalculatedProject)
{
    const structure::TReferenceList list = ParseKZList(MakeKZListBytes());
    // The reports have to be calculated before the loop, because it reads rows from their result
    // tables.
    ASSERT_TRUE(m_project->CalcTable().CalculateTable(kReportBAB));
    int entries = 0;
    for (const TReferenceEntry& entry : list) {
        if (entry.reference == kKZCategory)
            continue;
        ++entries;
        // The code sits in the high half and the low half is 0, which marks a table value and not
        // a node value.
        const int code = entry.reference >> 16;
        EXPECT_EQ(entry.reference & 0xFFFF, 0) << entry.text.toStdString();
        const TKeyFigureTableRow where = KeyFigureTableRow(code);
        ASSERT_GE(where.report, 0) << code;
        TKumuFeld* table = m_project->CalcTable().GetResultField(where.report).Table();
        ASSERT_NE(table, nullptr) << code;
        // Rows below closed nodes must be counted too, since a code may point at one of them.
        table->ExpandAll();
        EXPECT_LE(where.row, table->GetRowCount()) << code;
        const auto series = EncodedValueSeries(m_project->KeyFigures(), entry.reference);
        ASSERT_NE(series, nullptr) << code;
        EXPECT_EQ(series->Count(), 3) << code;
    }
    // Matches the codes 1 to 97 that have a report row; categories are not counted.
    EXPECT_EQ(entries, 97);
    // The rows keep their report's names: code 69 is "A. Eigenkapital".
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const TReferenceEntry& e) { return e.reference == (69 << 16); });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->prefix, QStringLiteral("BIL : "));
    EXPECT_EQ(it->text, QStringLiteral("A. Eigenkapital"));
}

TEST_F(KZCatalogueTest, CatalogueNamesObjectsTableAndNodeValues)
{
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("Produkt A"));
    const std::int32_t id = structure::NodeDataOf(product)->GetId();
    TKZList& list = m_project->KeyFigures();
    TKZ* self = list.NewKeyFigure();
    self->SetName(QStringLiteral("Selbst"));
    TKZ* other = list.NewKeyFigure();
    other->SetName(QStringLiteral("Andere"));

    // The key figure being edited is passed in and left out of the catalogue, so only "Andere" is
    // offered. The positions in keyFigures are indexes into references, not ids.
    const TKZCatalogue catalogue =
        BuildKZCatalogue(list, self, ParseKZList(Record("[Bilanz](BIL)") + Record("Eigenkapital (63)")));
    ASSERT_EQ(catalogue.keyFigures.size(), 1u);
    EXPECT_EQ(catalogue.references[std::size_t(catalogue.keyFigures[0])].text, QStringLiteral("Andere"));
    ASSERT_EQ(catalogue.tables.size(), 1u);
    EXPECT_EQ(catalogue.tables[0].name, QStringLiteral("Bilanz"));
    ASSERT_EQ(catalogue.tables[0].entries.size(), 1u);

    // Names answer handles, and the handles their names again.
    struct TCase {
        QString name;
        std::int32_t value; // -1: an object
    };
    const std::vector<TCase> cases = {
        {"KNZ : Andere", -1},
        {"BIL : Eigenkapital", 63 << 16},
        {"KT : Produkt A, GESAMT", EncodeKZValue(id, -1)},
        {"KT : Produkt A, Auflösung FM", EncodeKZValue(id, -13)},
        {"KT : Produkt A, V+V-ERLÖSE", EncodeKZValue(id, -10)},
    };
    // Goes from the name to a handle, from the handle to the value, and back to the same name. For
    // "BIL : Eigenkapital" the value is 63 * 65536 = 4128768; a key figure is compared by its own
    // handle, as it has no encoded value.
    for (const TCase& c : cases) {
        const std::int32_t handle = catalogue.NameToId(c.name, list);
        ASSERT_GT(handle, 0) << c.name.toStdString();
        if (c.value == -1)
            EXPECT_EQ(handle, other->Handle());
        else
            EXPECT_EQ(list.EncodedValueOf(handle), c.value) << c.name.toStdString();
        EXPECT_EQ(catalogue.IdToName(handle, list), c.name);
    }
    // -1 means that no entry can be chosen under this name: the first is the excluded key figure,
    // the second a category heading.
    EXPECT_EQ(catalogue.NameToId(QStringLiteral("KNZ : Selbst"), list), -1);
    EXPECT_EQ(catalogue.NameToId(QStringLiteral("Bilanz"), list), -1);
    EXPECT_FALSE(list.EncodedValueOf(other->Handle()));

    const TKZPickerItems units = KZPickerItems(list, false);
    // The flag selects between the two kinds of picker: with false 15 account names are offered,
    // with true none.
    EXPECT_EQ(units.accounts.size(), 15);
    EXPECT_TRUE(units.accounts.contains(QStringLiteral("GESAMT")));
    EXPECT_TRUE(KZPickerItems(list, true).accounts.isEmpty());
}

} // namespace
