// The asset import from delimited text files and the asset export: files
// as other programs write them, the rows that fail, the cost centres and
// groups the import creates, the export's bytes, and a register that goes
// out and comes back in.

#include "finance/abuexport.h"
#include "finance/abuimport.h"

#include "finance/abuadapter.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/horizon.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/db/sqlnames.h"
#include "platform/db/query.h"
#include "platform/scriptedui.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QProcess>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Follows a list of assets into the register and out of it. On the way in, ReadImportFile decodes
// the bytes, SplitImportFile cuts the text into a grid, a TImportMapping ties columns to fields,
// and RunAssetImport turns the rows into assets, reporting those that fail. On the way out,
// AssetExportBytes builds a spreadsheet or a text file, and the round trip tests feed the text
// back to the import. The tests with a register share a fixture that renders it as lines to
// compare; its adapters have to be loaded before assets are read or imported through them.
TEST(AssetImportFile, LinesSplitAtTheSeparatorWithQuotedFieldsPerField)
{
    struct Case {
        const char* what;
        QString line;
        QString separator;
        QStringList fields;
    };
    // A qualifier counts only where it opens a field and is closed again: the quote in 5" Rohr is
    // plain text, and "offen;2 still splits into two fields. A separator at the end of the line
    // adds an empty field, so "a;b;" has three.
    const Case cases[] = {
        {"tab", QStringLiteral("a\tb\t\tc"), QStringLiteral("\t"), {"a", "b", "", "c"}},
        {"semicolon", QStringLiteral("a;b;"), QStringLiteral(";"), {"a", "b", ""}},
        {"quoted separator", QStringLiteral("\"Müller, Söhne\",12,x"), QStringLiteral(","),
         {QString::fromUtf8("Müller, Söhne"), "12", "x"}},
        {"doubled qualifier", QStringLiteral("\"sagt \"\"ja\"\"\";1"), QStringLiteral(";"), {"sagt \"ja\"", "1"}},
        {"apostrophes, one field only", QStringLiteral("'a;b';\"c\";d"), QStringLiteral(";"), {"a;b", "c", "d"}},
        {"quote inside a plain field", QStringLiteral("5\" Rohr;2"), QStringLiteral(";"), {"5\" Rohr", "2"}},
        {"unclosed qualifier", QStringLiteral("\"offen;2"), QStringLiteral(";"), {"\"offen", "2"}},
        {"quoted last field", QStringLiteral("1;\"x\""), QStringLiteral(";"), {"1", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitImportLine(c.line, c.separator), c.fields) << c.what;
}

// A line break inside a quoted field stays in the field, whichever break it
// is; an apostrophe that merely begins a text (or guards a formula) quotes
// nothing over a line break, unless the file's cells stand in apostrophes.
TEST(AssetImportFile, QuotedFieldsKeepTheirLineBreaks)
{
    const struct {
        const char* what;
        QString text;
        // Whether apostrophes quote is decided for the file as a whole. In the file where each
        // cell stands in apostrophes, '''-Rest' gives '-Rest; in the other, '-Rest keeps its
        // apostrophe, and 'Zitat in the last line does not run on in search of a closing one.
        std::vector<QStringList> rows;
    } cases[] = {
        {"CR LF", QStringLiteral("\"a\r\nb\";1\r\nc;2\r\n"), {{"a\r\nb", "1"}, {"c", "2"}}},
        {"CR alone", QStringLiteral("\"CR\rallein\";1\rx;2"), {{"CR\rallein", "1"}, {"x", "2"}}},
        {"LF alone, last field", QStringLiteral("1;\"LF\nx\"\n2;y"), {{"1", "LF\nx"}, {"2", "y"}}},
        {"doubled quote before the break", QStringLiteral("\"sagt \"\"ja\"\"\r\nnein\";1"), {{"sagt \"ja\"\r\nnein", "1"}}},
        {"apostrophes of texts and guards", QStringLiteral("'-Rest;1\r\n'=1;2\r\nJones';3\r\n'Zitat;4"),
         {{"'-Rest", "1"}, {"'=1", "2"}, {"Jones'", "3"}, {"'Zitat", "4"}}},
        {"a file in apostrophes", QStringLiteral("'Name';'KST'\r\n'a\r\nb';'K'\r\n'''-Rest';'K'"),
         {{"Name", "KST"}, {"a\r\nb", "K"}, {"'-Rest", "K"}}},
        {"a quote that never closes", QStringLiteral("\"offen;1\r\nx;2"), {{"\"offen", "1"}, {"x", "2"}}},
        {"empty lines and fields", QStringLiteral("a;\r\n\r\n;\"\""), {{"a", ""}, {""}, {"", ""}}},
    };
    for (const auto& c : cases) {
        // The false says that there is no line of titles, so the first line is a row as well. An
        // empty line between two others stays as a row with one empty field, while a line break at
        // the very end adds no row.
        const TImportGrid grid = SplitImportFile(c.text, QStringLiteral(";"), false);
        EXPECT_EQ(grid.rows, c.rows) << c.what;
    }
}

// Valid UTF-8 is UTF-8, with or without its mark; other bytes are the
// Windows code page, as before; line breaks stay as they stand.
TEST(AssetImportFile, TextInUtf8OrTheCodePageIsReadAndAnythingElseRefused)
{
    testsupport::TempFolder folder;
    const QString path = folder.File(QStringLiteral("a.csv"));
    // The encoding is chosen for the whole file. In the second case the bytes C3 BC would be a
    // valid ü, but the lone FC at the end is not UTF-8, so all of the file is read in the code
    // page and the pair becomes the two characters Ã¼.
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } read[] = {
        {"code page", QByteArray("Name;KST\r\nB\xfc" "ro;K\xf6ln\r\n"), QString::fromUtf8("Name;KST\r\nBüro;Köln\r\n")},
        {"code page, bytes of UTF-8 nearby", QByteArray("M\xc3\xbcller;\xfc"), QString::fromUtf8("MÃ¼ller;ü")},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBFName\nB\xC3\xBCro\n"), QString::fromUtf8("Name\nBüro\n")},
        {"UTF-8 without", QByteArray("M\xC3\xBCller-Presse;\xE2\x82\xAC\r"), QString::fromUtf8("Müller-Presse;€\r")},
        {"ASCII", QByteArray("a;b"), QStringLiteral("a;b")},
    };
    for (const auto& c : read) {
        testsupport::WriteAll(path, c.bytes);
        EXPECT_EQ(ReadImportFile(path), c.text) << c.what;
    }

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The length 6 has to be given for the binary case: without it the byte array would end at the
    // first zero byte. The last two cases exceed the import's own limits for the length of a line
    // and the number of fields.
    const Case refused[] = {
        {"binary", QByteArray("PK\x03\x04\x00\x00", 6)},
        {"undefined byte", QByteArray("a;\x81;b")},
        {"line too long", QByteArray(kMaxImportLineLength + 1, 'x')},
        {"too many fields", QByteArray(kMaxImportFields + 5, ';')},
    };
    for (const Case& c : refused) {
        testsupport::WriteAll(path, c.bytes);
        try {
            // Reading and splitting stand in one try block because either may refuse the file; the
            // test asks only that one of them does, and with a text that can be shown to the user.
            SplitImportFile(ReadImportFile(path), QStringLiteral(";"), true);
            ADD_FAILURE() << c.what;
        } catch (const platform::Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.what;
        }
    }
    EXPECT_THROW(ReadImportFile(folder.File(QStringLiteral("fehlt.csv"))), platform::Exception);
}

TEST(AssetImportFile, WithoutNamesTheFirstLineIsDataAndColumnsAreNumbered)
{
    // The second line is the longer one and sets the number of columns, so three names are made up
    // although the first line has two fields.
    const TImportGrid grid = SplitImportFile({"a;1", "b;2;x"}, QStringLiteral(";"), false);
    EXPECT_EQ(grid.names, (QStringList{"Feld 1", "Feld 2", "Feld 3"}));
    ASSERT_EQ(grid.rows.size(), 2u);
    // Rows are counted from 0 and columns from 1. A cell beyond the end of a short row reads as
    // empty, as the third one of the first row does.
    EXPECT_EQ(grid.Cell(0, 1), "a");
    EXPECT_EQ(grid.Cell(1, 3), "x");
    EXPECT_EQ(grid.Cell(0, 3), "");
}

TEST(AssetImportMapping, AFieldHasOneColumnAndTheRequiredOnesAreNamed)
{
    TImportMapping mapping;
    EXPECT_EQ(MissingImportFields(mapping), (QStringList{"Anlagenname", "Investsumme", "Zugang / Inbetriebnahme",
                                                         "Nutzungsdauer in Monaten", "Kostenstelle"}));
    // Assign keeps columns and fields one to one. Giving the name to column 3 frees column 2, and
    // giving column 3 the cost afterwards leaves the name without a column; 0 stands for none in
    // both directions.
    mapping.Assign(2, kImpName);
    mapping.Assign(3, kImpName); // moves
    EXPECT_EQ(mapping.FieldOf(2), 0);
    EXPECT_EQ(mapping.FieldOf(3), kImpName);
    mapping.Assign(3, kImpInvest); // the column's old field is released
    EXPECT_EQ(mapping.column[kImpName], 0);
    mapping.Assign(1, kImpName);
    // One of the two dates is enough for the required entry "Zugang / Inbetriebnahme"; the
    // addition has no column here, and still nothing is missing.
    mapping.Assign(4, kImpInbetriebnahme);
    mapping.Assign(5, kImpNutzungsdauer);
    mapping.Assign(6, kImpKostenstelle);
    EXPECT_TRUE(MissingImportFields(mapping).isEmpty());

    // A column is readable only if all its cells are. Column 1 holds 1,5, which is an amount but
    // no whole asset number; column 2 begins with a good month, but 31.2.2004 is not in the
    // calendar. A text field such as the group takes anything.
    const TImportGrid grid = SplitImportFile({"1,5;3.2002;x", "2;31.2.2004;y"}, QStringLiteral(";"), false);
    EXPECT_TRUE(ImportColumnReadable(grid, 1, kImpInvest));
    EXPECT_FALSE(ImportColumnReadable(grid, 1, kImpNummer));
    EXPECT_FALSE(ImportColumnReadable(grid, 2, kImpZugang));
    EXPECT_TRUE(ImportColumnReadable(grid, 3, kImpGruppe));
}

// An optional amount left empty is 0 to the import, so the assignment's
// question and the error list's colours take it as read; a text in it that
// is no number is still refused, and a required amount is never empty.
TEST(AssetImportMapping, AnEmptyOptionalAmountReadsAndATextInItDoesNot)
{
    // A cell of spaces counts as empty, so " " reads for the proceeds but not for the useful life,
    // which is required.
    const struct {
        int field;
        const char* text;
        bool reads;
    } cases[] = {
        {kImpEigenleistung, "", true},     {kImpErloes, " ", true},          {kImpPreissteigerung, "", true},
        {kImpEigenleistung, "1.5", false}, {kImpErloes, "1234.56", false},   {kImpPreissteigerung, "x", false},
        {kImpInvest, "", false},           {kImpNutzungsdauer, " ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportCellReadable(QString::fromLatin1(c.text), c.field), c.reads)
            << ImportFieldNames()[c.field].toStdString() << " '" << c.text << "'";

    // The second line consists of two empty cells. Column 1 therefore reads as own work, where
    // empty means 0, and not as the cost; column 2 fails because of the x in the first line.
    const TImportGrid grid = SplitImportFile({"1,5;x", ";"}, QStringLiteral(";"), false);
    EXPECT_TRUE(ImportColumnReadable(grid, 1, kImpEigenleistung));
    EXPECT_FALSE(ImportColumnReadable(grid, 1, kImpInvest));
    EXPECT_FALSE(ImportColumnReadable(grid, 2, kImpPreissteigerung));
}

// A project with the cost centre "Fertigung", a horizon of 2002 to 2004.
class AssetImportTest : public ::testing::Test {
protected:
    // The id of the cost centre is kept because the tests that fill the register directly tie
    // their groups to it by id, while the import finds it by its name.
    AssetImportTest() : m_model(m_folder.Path(), 3)
    {
        structure::TStrukt& kst = m_model.Strukt(structure::StructureKind::KST);
        m_fertigung = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung")))->GetId();
        m_abus = std::make_unique<TAbus>(m_model);
        m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
    }
    // The adapters are built on the register, so they go before it; FreshRegister keeps to the
    // same order.
    ~AssetImportTest() override
    {
        m_adapters.reset();
        m_abus.reset();
    }

    TImportResult Import(const QStringList& lines, const QString& separator, const TImportMapping& mapping)
    {
        // Loading first lets a second import in the same test start from the register as the first
        // one left it. The first of the lines holds the titles, so the row numbers in the result
        // count from the line after it, starting at 0.
        m_adapters->Load();
        return RunAssetImport(*m_adapters, m_model.Time(), SplitImportFile(lines, separator, true), mapping);
    }

    // The register as the adapters show it: "name|kst|group|life|invest|zugang|inbetriebnahme".
    // withAfa: the asset's own depreciation kind at the end.
    QStringList Register(bool withAfa = true)
    {
        // Loads anew, so the lines show what was stored and not what an import left in memory.
        m_adapters->Load();
        QStringList out;
        TAnlageInterface& assets = m_adapters->Assets();
        for (int i = 0; i < assets.Count(); ++i) {
            const TAnlageItem& a = *assets.GetItem(i);
            // Amounts appear with Qt's default of six significant digits: 1200.5 in full,
            // 500000.25 as 500000. A test that depends on more digits, or on a field not listed
            // here, reads the item itself.
            QString line = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(a.Name, a.GetKSTName(), a.GetGroupName())
                       .arg(a.Nutzungsdauer)
                       .arg(double(a.Invest))
                       .arg(a.Investdatum.toString(QStringLiteral("M.yyyy")),
                            a.Inbetriebnahme.toString(QStringLiteral("M.yyyy")))
                       .arg(a.AfaIndex);
            // The depreciation kind comes last and has one digit, so the two characters cut off
            // are that digit and the bar before it.
            if (!withAfa)
                line.chop(2);
            out << line;
        }
        return out;
    }

    static TImportMapping Columns(std::initializer_list<std::pair<int, int>> pairs)
    {
        TImportMapping mapping;
        // The pairs are column, then field, with columns counted from 1. Since they pass through
        // Assign, a field named twice would stay only with its last column.
        for (const auto& [column, field] : pairs)
            mapping.Assign(column, field);
        return mapping;
    }

    // Each column to the field of its title, as the export writes them.
    static TImportMapping MappingByTitles(const TImportGrid& grid)
    {
        TImportMapping mapping;
        // Columns count from 1 but the list of names from 0, hence the c - 1. The titles have to
        // match those of the export letter for letter; any other title gives kImpNone, and its
        // column is left out of the import.
        for (int c = 1; c <= grid.columns; ++c) {
            const QString name = grid.names[c - 1];
            const int field = name == QStringLiteral("Anlagename")                 ? kImpName
                              : name == QStringLiteral("Anlagennummer")            ? kImpNummer
                              : name == QStringLiteral("Investsumme")              ? kImpInvest
                              : name == QStringLiteral("Eigenleistung")            ? kImpEigenleistung
                              : name == QStringLiteral("Anlagenzugang")            ? kImpZugang
                              : name == QStringLiteral("Inbetriebnahme")           ? kImpInbetriebnahme
                              : name == QStringLiteral("Nutzungsdauer in Monaten") ? kImpNutzungsdauer
                              : name == QStringLiteral("Abgangsdatum")             ? kImpAbgang
                              : name == QString::fromUtf8("Abgangserlös")          ? kImpErloes
                              : name == QStringLiteral("Anlagengruppe")            ? kImpGruppe
                              : name == QStringLiteral("Abschreibungsart")         ? kImpAfaArt
                              : name == QStringLiteral("Preissteigerung")          ? kImpPreissteigerung
                              : name == QStringLiteral("Kostenstelle")             ? kImpKostenstelle
                                                                                   : kImpNone;
            mapping.Assign(c, field);
        }
        return mapping;
    }

    // A fresh, empty register of the same project.
    void FreshRegister()
    {
        // The adapters refer to the old register and have to be gone before it is replaced. The
        // cost centres belong to the model and stay, so an import into the new register finds them
        // again.
        m_adapters.reset();
        m_abus = std::make_unique<TAbus>(m_model);
        m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
    }

    // The folder comes first and the adapters last, so that they are destroyed in the opposite
    // order and nothing outlives what it was built on.
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    std::int32_t m_fertigung = 0;
    std::unique_ptr<TAbus> m_abus;
    std::unique_ptr<TAssetAdapters> m_adapters;
};

// Groups by life: two rows of 60 months share "ND = 60", the odd one goes
// to "<cost centre> - Rest" with 120 months; a new cost centre is made; a
// row without a name fails and only the added rows count.
TEST_F(AssetImportTest, RowsBecomeAssetsInCreatedCostCentresAndGroups)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang},
                                            {4, kImpInbetriebnahme}, {5, kImpNutzungsdauer}, {6, kImpKostenstelle}});
    // Besides the grouping, the lines vary how dates are written: 4.02 is April 2002, the days of
    // 1.4.2002 and 1.5.2002 are dropped, and an empty start takes the month of the addition.
    const TImportResult result = Import({QString::fromUtf8("Name\tBetrag\tZugang\tStart\tND\tKST"),
                                         QString::fromUtf8("Presse\t1.200,50\t3.2002\t\t60\tFertigung"),
                                         QString::fromUtf8("\t500\t3.2002\t\t60\tFertigung"),
                                         QString::fromUtf8("Stapler\t800\t1.4.2002\t1.5.2002\t60\tLager Süd"),
                                         QString::fromUtf8("Regal\t100\t4.02\t\t60\tLager Süd"),
                                         QString::fromUtf8("Waage\t50\t4.2002\t\t36\tLager Süd"),
                                         QString::fromUtf8("Kaputt\tviel\t4.2002\t\t36\tLager Süd")},
                                        QStringLiteral("\t"), mapping);
    EXPECT_EQ(result.imported, 4);
    // These are row numbers counted from 0 below the titles: 1 is the row without a name, 5 the
    // one whose amount is "viel".
    EXPECT_EQ(result.failed, (std::vector<int>{1, 5}));
    EXPECT_EQ(result.Text(),
              QStringLiteral("Es wurden 4 Anlagen importiert\r\n2 Anlagen konnten nicht importiert werden."));

    // An asset in a "Rest" group keeps its own life: Waage stays at 36 months although its group
    // has 120. Presse lands in such a group as well, since it is the only row with 60 months in
    // its cost centre; the two others of 60 belong to "Lager Süd".
    EXPECT_EQ(Register(), (QStringList{
                              QString::fromUtf8("Presse|Fertigung|Fertigung - Rest|60|1200.5|3.2002|3.2002|0"),
                              QString::fromUtf8("Stapler|Lager Süd|ND = 60|60|800|4.2002|5.2002|0"),
                              QString::fromUtf8("Regal|Lager Süd|ND = 60|60|100|4.2002|4.2002|0"),
                              QString::fromUtf8("Waage|Lager Süd|Lager Süd - Rest|36|50|4.2002|4.2002|0"),
                          }));
    TAnlageGruppeInterface& groups = m_adapters->Groups();
    for (int i = 0; i < groups.Count(); ++i) {
        const TAnlageGruppeItem& g = *groups.GetItem(i);
        EXPECT_EQ(g.Nutzungsdauer, g.Name == QStringLiteral("ND = 60") ? 60 : 120) << g.Name.toStdString();
    }
    // The new cost centre is looked up through the id stored in an asset, which shows that the
    // asset points at a node of the model and does not merely carry its name.
    const model::TNode* lager = m_model.Strukt(structure::StructureKind::KST).FindNodeById(
        m_adapters->Assets().GetItem(1)->GetKSTID());
    ASSERT_TRUE(lager);
    EXPECT_EQ(lager->GetCaption(), QString::fromUtf8("Lager Süd"));
    EXPECT_FALSE(lager->HasChildren());
}

// Amounts that are no number or beyond any amount fail their row and are
// marked in the error list; the register written by the rest opens again.
TEST_F(AssetImportTest, AmountsThatAreNoNumberFailTheirRow)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}, {6, kImpEigenleistung}});
    // The number parsers of common libraries accept words such as NaN and inf, so these have to be
    // turned away explicitly. Row E carries its nan in the useful life instead of the cost, and
    // only F is left to go in.
    const TImportResult result = Import({"N;I;Z;ND;K;E", "A;NaN;1.2002;60;Fertigung;0", "B;inf;1.2002;60;Fertigung;0",
                                         "C;1e400;1.2002;60;Fertigung;0", "D;-inf;1.2002;60;Fertigung;0",
                                         "E;100;1.2002;nan;Fertigung;0", "F;100;1.2002;60;Fertigung;0"},
                                        QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.failed, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const char* text : {"NaN", "inf", "1e400", "-inf", "nan"})
        EXPECT_FALSE(ImportCellReadable(QString::fromLatin1(text), kImpInvest)) << text;
    // Being readable concerns the form alone: a negative amount reads as a number here, and it is
    // the import's rules that refuse it as a cost.
    EXPECT_TRUE(ImportCellReadable(QStringLiteral("-1.234,5"), kImpInvest));

    // The register reads again what the import wrote.
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("F|Fertigung|Fertigung - Rest|60|100|1.2002|1.2002")});
}

// Amounts are read in the German format only: a "." stands between groups
// of three digits before the comma or the row fails, at its cell, in every
// number field, never read as the digits without it ("1234.56" as 123456,
// "2.5" percent as 25). An empty optional amount is still 0.
TEST_F(AssetImportTest, AnAmountWithAPointOutsideItsThousandsFailsTheRow)
{
    TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                      {5, kImpKostenstelle}, {6, kImpEigenleistung}, {7, kImpAbgang},
                                      {8, kImpErloes}, {9, kImpPreissteigerung}});
    // Each line has one bad cell, and field names it. The points are wrong in different ways: two
    // digits or one after it, an exponent behind it, or four digits before it, which no grouping
    // by thousands allows.
    const struct {
        const char* line;
        int field;
        const char* message;
    } cases[] = {
        {"Punkt;1234.56;1.2002;60;Fertigung;;;;", kImpInvest, "Die Investsumme ist keine Zahl."},
        {"Dezimal;1.5;1.2002;60;Fertigung;;;;", kImpInvest, "Die Investsumme ist keine Zahl."},
        {"Exponent;1.7e38;1.2002;60;Fertigung;;;;", kImpInvest, "Die Investsumme ist keine Zahl."},
        {"Dauer;1;1.2002;1.5;Fertigung;;;;", kImpNutzungsdauer, "Die Nutzungsdauer ist keine Zahl."},
        {"Eigen;1;1.2002;60;Fertigung;12.50;;;", kImpEigenleistung, "Die Eigenleistung ist keine Zahl."},
        {"Erlös;1;1.2002;60;Fertigung;;1.2003;1234.56;", kImpErloes, "Der Abgangserlös ist keine Zahl."},
        {"Preis;1;1.2002;60;Fertigung;;;;2.5", kImpPreissteigerung, "Die Preissteigerung ist keine Zahl."},
    };
    // The titles play no part in finding the fields, as the mapping goes by column number; the
    // line is needed because Import treats the first one as titles.
    QStringList lines{"N;I;Z;ND;K;E;A;V;P"};
    for (const auto& c : cases)
        lines << QString::fromUtf8(c.line);
    // The counterpart with every point in its place: 1.234,56 is 1234.56, 1.000,5 is 1000.5 and
    // 1.000.000,00 is a million.
    lines << QStringLiteral("Komma;1.234,56;1.2002;60;Fertigung;1.000,5;1.2003;1.000.000,00;2,5");
    lines << QStringLiteral("Leer;1.000;1.2002;60;Fertigung; ;;;");
    const TImportResult result = Import(lines, QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.failed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // There is one fault for each failed row, in the order of the rows. The count is asserted
    // because the loop below uses the same index for cases and faults.
    ASSERT_EQ(result.faults.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result.faults[i].field, cases[i].field) << cases[i].line;
        EXPECT_EQ(result.faults[i].message.toStdString(), cases[i].message) << cases[i].line;
    }
    EXPECT_FALSE(ImportCellReadable(QStringLiteral("1234.56"), kImpInvest));
    EXPECT_TRUE(ImportCellReadable(QStringLiteral("1.234,56"), kImpInvest));

    m_adapters->Load();
    // The items are read directly, as the lines of Register hold neither own work nor proceeds nor
    // price increase.
    TAnlageInterface& assets = m_adapters->Assets();
    ASSERT_EQ(assets.Count(), 2);
    const TAnlageItem& komma = *assets.GetItem(0);
    EXPECT_EQ(komma.Name, QStringLiteral("Komma"));
    EXPECT_EQ(komma.Invest, Extended(1234.56));
    EXPECT_EQ(komma.Eigenleistung, Extended(1000.5));
    EXPECT_EQ(komma.Abgangserloes, Extended(1000000));
    EXPECT_EQ(komma.Preissteigerung, Extended(2.5));
    const TAnlageItem& leer = *assets.GetItem(1);
    EXPECT_EQ(leer.Invest, Extended(1000));
    EXPECT_EQ(leer.Eigenleistung, Extended(0));
}

// An optional date or asset number that is there but does not read fails
// its row at its cell, rather than the asset going in as never disposed,
// with the other date or without its number; the proceeds too when no
// disposal is given. Left empty they are none, and the error list's colours
// agree with the import on every cell.
TEST_F(AssetImportTest, AnOptionalDateOrNumberThatDoesNotReadFailsTheRowAndAnEmptyOneIsNone)
{
    const TImportMapping mapping =
        Columns({{1, kImpName}, {2, kImpNummer}, {3, kImpInvest}, {4, kImpZugang}, {5, kImpInbetriebnahme},
                 {6, kImpNutzungsdauer}, {7, kImpKostenstelle}, {8, kImpAbgang}, {9, kImpErloes}});
    // A bad cell fails its row even where the import could do without it: "bald" as the addition
    // is not replaced by the valid start 3.2002, and "viel" as the proceeds fails although no
    // disposal is given.
    const struct {
        const char* line;
        int field;
        const char* message;
    } cases[] = {
        {"Abgang;1;1;1.2002;;60;Fertigung;Juni 2003;", kImpAbgang, "Das Abgangsdatum ist kein Datum."},
        {"Kalender;1;1;1.2002;;60;Fertigung;31.2.2004;100", kImpAbgang, "Das Abgangsdatum ist kein Datum."},
        {"Start;1;1;1.2002;sofort;60;Fertigung;;", kImpInbetriebnahme, "Die Inbetriebnahme ist kein Datum."},
        {"Zugang;1;1;bald;3.2002;60;Fertigung;;", kImpZugang, "Der Anlagenzugang ist kein Datum."},
        {"Nummer;A-7;1;1.2002;;60;Fertigung;;", kImpNummer, "Die Anlagennummer ist keine ganze Zahl."},
        {"Bruch;7,5;1;1.2002;;60;Fertigung;;", kImpNummer, "Die Anlagennummer ist keine ganze Zahl."},
        {"Erlös;1;1;1.2002;;60;Fertigung;;viel", kImpErloes, "Der Abgangserlös ist keine Zahl."},
    };
    QStringList lines{"N;Nr;I;Z;S;ND;K;A;V"};
    for (const auto& c : cases)
        lines << QString::fromUtf8(c.line);
    // Three rows that have to pass: optional cells left empty, the same cells holding only spaces,
    // and an asset number with spaces around it.
    lines << QStringLiteral("Leer;;1;1.2002;;60;Fertigung;;") << QStringLiteral("Blank; ;1; ;3.2002;60;Fertigung; ; ")
          << QStringLiteral("Weg; 12 ;1;1.2002;;60;Fertigung;15.6.2004;1.000");
    // Split a second time from the same lines, because Import keeps its grid to itself and the
    // cells are needed below to compare with the faults.
    const TImportGrid grid = SplitImportFile(lines, QStringLiteral(";"), true);
    const TImportResult result = Import(lines, QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 3);
    ASSERT_EQ(result.faults.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result.faults[i].row, int(i)) << cases[i].line;
        EXPECT_EQ(result.faults[i].field, cases[i].field) << cases[i].line;
        EXPECT_EQ(result.faults[i].message.toStdString(), cases[i].message) << cases[i].line;
    }
    // Checks all 90 cells, ten rows by nine columns: the cell named by a case must be unreadable
    // and every other one readable. The comparison of row with the number of cases keeps the three
    // good rows at the end from indexing past the cases.
    for (int row = 0; row < int(grid.rows.size()); ++row)
        for (int column = 1; column <= grid.columns; ++column) {
            const int field = mapping.FieldOf(column);
            const bool refused = row < int(std::size(cases)) && cases[row].field == field;
            EXPECT_EQ(ImportCellReadable(grid.Cell(row, column), field), !refused)
                << grid.rows[std::size_t(row)].join(';').toStdString() << " / " << column;
        }

    m_adapters->Load();
    TAnlageInterface& assets = m_adapters->Assets();
    ASSERT_EQ(assets.Count(), 3);
    const TAnlageItem& leer = *assets.GetItem(0);
    EXPECT_FALSE(leer.VorzeitigerAbgang);
    // Each date fills in for the other when that one is empty: this row gives only the addition,
    // the next one only the start in March 2002.
    EXPECT_EQ(leer.Inbetriebnahme, QDate(2002, 1, 1));
    const TAnlageItem& blank = *assets.GetItem(1);
    EXPECT_FALSE(blank.VorzeitigerAbgang);
    EXPECT_EQ(blank.Investdatum, QDate(2002, 3, 1));
    const TAnlageItem& weg = *assets.GetItem(2);
    EXPECT_TRUE(weg.VorzeitigerAbgang);
    // The register works in months, so the 15th of June becomes the first of June.
    EXPECT_EQ(weg.Abgang, QDate(2004, 6, 1));
    EXPECT_EQ(weg.Abgangserloes, Extended(1000));
}

// A row whose asset would break a rule of the register (a disposal before
// the addition, a negative cost) fails like an unreadable one; the rest go
// in, as one change marked once.
TEST_F(AssetImportTest, RowsThatBreakARuleFailTheirRow)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}, {6, kImpAbgang}});
    // The fixture has already changed the project by adding the cost centre; clearing its marks
    // lets the spy count the import alone.
    testsupport::ClearWatchFlags(m_model.Watcher());
    QSignalSpy status(&m_model.Watcher(), &shell::TWatchIt::statusChanged);
    // The first row is disposed of in January 2002 but added only in March, the second has a
    // negative cost. The third is disposed of after its addition, and its empty neighbour in row B
    // shows that the disposal is optional.
    const TImportResult result =
        Import({"N;I;Z;ND;K;A", "A;100;3.2002;60;Fertigung;1.2002", "B;-100;3.2002;60;Fertigung;",
                "C;100;3.2002;60;Fertigung;5.2003"},
               QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.failed, (std::vector<int>{0, 1}));
    // One signal for the import as a whole, although it stores a group as well as an asset.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("C|Fertigung|Fertigung - Rest|60|100|3.2002|3.2002")});
}

// A register whose asset holds an amount that is no number (written by an
// import that took it) opens with 0 in its place; the user hears of it once.
TEST_F(AssetImportTest, ARegisterWithAnAmountThatIsNoNumberStillOpens)
{
    // The guard collects the messages in place of windows, so that they can be counted at the end.
    platform::ScriptedUiGuard ui;
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}});
    // The asset goes in with a good amount first, because the import would refuse the bad one; the
    // stored bytes are then changed directly in the table.
    Import({"N;I;Z;ND;K", "Presse;1234;1.2002;60;Fertigung"}, QStringLiteral(";"), mapping);
    // The asset's Invest (70 bytes after its name in the record behind the
    // blob's size) made a NaN in the table.
    {
        platform::db::Query query(m_abus->Db());
        // VALUES is a reserved word in SQL, so the column's name has to stand in quotes here and
        // in the update.
        query.SetSql(QStringLiteral("SELECT ID, \"VALUES\" FROM ")
                     + platform::db::QuoteIdentifier(m_abus->FindWorkFile(kAbuTable)));
        query.Open();
        ASSERT_FALSE(query.Eof());
        const std::int32_t id = query.FieldByName(QStringLiteral("ID")).AsInteger();
        QByteArray blob = query.FieldByName(QStringLiteral("VALUES")).AsBlob();
        query.Close();
        // The place depends on the name: the 6 is the length of "Presse", so a longer name would
        // move the amount. The ten bytes of an extended real are replaced by ten others, which
        // leaves the size of the blob and everything behind them as they were.
        blob.replace(4 + 4 + 6 + 70, 10, QByteArray::fromHex("00000000000000c0ff7f"));
        platform::db::Query update(m_abus->Db());
        update.SetSql(QStringLiteral("UPDATE ") + platform::db::QuoteIdentifier(m_abus->FindWorkFile(kAbuTable))
                      + QStringLiteral(" SET \"VALUES\" = :V WHERE ID = :ID"));
        // The record is binary, so it travels as a parameter and not as part of the statement's
        // text.
        update.SetParam(QStringLiteral("V"), blob);
        update.SetParam(QStringLiteral("ID"), id);
        update.ExecSql();
    }
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("Presse|Fertigung|Fertigung - Rest|60|0|1.2002|1.2002")});
    // The register is loaded a second time just to show that the message does not come again; the
    // count below would otherwise be 2.
    Register(false);
    ASSERT_EQ(ui->MessageTexts().size(), 1) << ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui->MessageTexts()[0].contains(QStringLiteral(">Presse<")));
}

// Many rows over two cost centres: every one arrives with its own values;
// the groups by life come out as for a few rows.
TEST_F(AssetImportTest, ManyRowsAllArriveWithTheirValues)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}});
    QStringList lines{"N;I;Z;ND;K"};
    // Even rows go to Halle, odd ones to Fertigung, and the lives run through 12, 24 and 36
    // months: row 4 is A4 with cost 5 and 24 months in Halle. The last row alone has 99 months, so
    // one cost centre gets a life that occurs once.
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("A%1;%2;1.2002;%3;%4")
                     .arg(i)
                     .arg(i + 1)
                     .arg(i == 599 ? 99 : 12 * (1 + i % 3))
                     .arg(i % 2 ? QStringLiteral("Fertigung") : QStringLiteral("Halle"));
    EXPECT_EQ(Import(lines, QStringLiteral(";"), mapping).imported, 600);
    const QStringList reg = Register(false);
    ASSERT_EQ(reg.size(), 600);
    QStringList expected;
    for (int i = 0; i < 600; ++i) {
        const QString kst = i % 2 ? QStringLiteral("Fertigung") : QStringLiteral("Halle");
        const int life = i == 599 ? 99 : 12 * (1 + i % 3);
        // Row 599 is odd, so its group is "Fertigung - Rest". The groups by life have the same
        // names in both cost centres, which is why the lines compare the cost centre too.
        const QString group = i == 599 ? kst + QStringLiteral(" - Rest") : QStringLiteral("ND = %1").arg(life);
        expected << QStringLiteral("A%1|%2|%3|%4|%5|1.2002|1.2002").arg(i).arg(kst, group).arg(life).arg(i + 1);
    }
    // Both lists are sorted because the test is about the values and not about the order in which
    // the register holds the assets.
    QStringList sorted = reg;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(AssetImportTest, UsefulLifeInYearsOrPercentAndAfaKind)
{
    TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                      {5, kImpKostenstelle}});
    // Unit 2 reads the life as percent a year: 10 % is 100 / 10 = 10 years, or 120 months. The
    // cell may carry the percent sign, with or without a space before it.
    mapping.lifeUnit = 2;
    Import({"N;I;Z;ND;K", "A;1;1.2002;10 %;Fertigung", "B;1;1.2002;0%;Fertigung"}, QStringLiteral(";"), mapping);
    // Unit 1 reads years, with a decimal comma: 2,5 becomes 2.5 * 12 = 30 months. The second
    // import adds to the register, so its row comes after the first two.
    mapping.lifeUnit = 1;
    Import({"N;I;Z;ND;K", "C;1;1.2002;2,5;Fertigung"}, QStringLiteral(";"), mapping);
    const QStringList reg = Register();
    ASSERT_EQ(reg.size(), 3);
    EXPECT_TRUE(reg[0].startsWith(QStringLiteral("A|Fertigung|Fertigung - Rest|120|"))) << reg[0].toStdString();
    // No number of months follows from 0 %, so the asset goes in with a life of 0 and depreciation
    // kind 1, where the other rows of these tests get 0.
    EXPECT_TRUE(reg[1].endsWith(QStringLiteral("|0|1|1.2002|1.2002|1"))) << reg[1].toStdString();
    EXPECT_TRUE(reg[2].startsWith(QStringLiteral("C|Fertigung|Fertigung - Rest|30|"))) << reg[2].toStdString();
}

TEST_F(AssetImportTest, ARowWhoseCostCentreCannotBeMadeFails)
{
    // With writing forbidden the cost centre "Neu", which the model does not have yet, cannot be
    // added, and the row has nowhere to go.
    m_model.Watcher().SetWriteAllowed(false);
    const TImportResult result =
        Import({"N;I;Z;ND;K", "A;1;1.2002;12;Neu"},
               QStringLiteral(";"),
               Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer}, {5, kImpKostenstelle}}));
    // Writing is allowed again before the register is read; the check that follows shows that no
    // half-made asset was left behind.
    m_model.Watcher().SetWriteAllowed(true);
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.failed, (std::vector<int>{0}));
    EXPECT_TRUE(Register().isEmpty());
}

// ------------------------------------------------------------ export

TEST_F(AssetImportTest, TheSpreadsheetAndTextFilesHoldTheBytesOfTheirFormat)
{
    TAsset fraese(QString::fromUtf8("Fräse"), 1234.5, Month(3, 2002), Month(4, 2002), 24);
    aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("M"), m_fertigung), {fraese});
    m_adapters->Load();
    TAssetExportOptions options;
    // Each digit switches an optional part of the export on or off. The second stands for the
    // cost, and the name is written without being asked for, so the file has two columns.
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000000000"));
    int count = -1;
    // A record states its length after its type, low byte first. For a text that is 8 bytes of
    // position, format and text length plus the letters: 8 + 10 = 18 for "Anlagename", 8 + 5 = 13
    // for "Fräse", whose umlaut takes one byte. A number has 6 + 8 = 14.
    EXPECT_EQ(Hex(AssetExportBytes(m_adapters->Assets(), options, &count)),
              Hex(Bytes({0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                         // "Anlagename" at 0/0
                         0x04, 0x02, 18, 0, 0, 0, 0, 0, 0, 0, 10, 0, 'A', 'n', 'l', 'a', 'g', 'e', 'n', 'a', 'm', 'e',
                         // "Investsumme" at 0/1
                         0x04, 0x02, 19, 0, 0, 0, 1, 0, 0, 0, 11, 0, 'I', 'n', 'v', 'e', 's', 't', 's', 'u', 'm', 'm',
                         'e',
                         // "Fräse" at 1/0, the umlaut in the code page
                         0x04, 0x02, 13, 0, 1, 0, 0, 0, 0, 0, 5, 0, 'F', 'r', 0xE4, 's', 'e',
                         // 1234.5 at 1/1: 0x40934A0000000000
                         0x03, 0x02, 14, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x4A, 0x93, 0x40,
                         0x0A, 0x00, 0x00, 0x00})));
    // Counts the assets and not the row of titles. It starts at -1, so an export that left it
    // untouched would be noticed.
    EXPECT_EQ(count, 1);

    options.spreadsheet = false;
    options.separator = ExportSeparator(QStringLiteral("Tab"));
    options.qualifier = ExportQualifier(QStringLiteral("<kein>"));
    // The seventh digit brings two columns at once, the date of the disposal and its proceeds.
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000010000"));
    // The cost has a decimal comma and two places. An asset without a disposal leaves both cells
    // empty, and no line break follows the last row.
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("Anlagename\tInvestsumme\tAbgangsdatum\tAbgangserl\xf6s\r\nFr\xe4se\t1234,50\t\t"));
}

// Names that a spreadsheet program would run as formulas stay text in the
// text file, and no qualifier inside a name ends its cell early; numbers,
// negative ones too, stay numbers. The spreadsheet file's labels are text
// already and keep the names as they are.
TEST_F(AssetImportTest, ExportedNamesNeverBecomeFormulas)
{
    // The name holds both the default separator and the default qualifier, so it would break the
    // row if it were written as it stands.
    const QString name = QStringLiteral("=HYPERLINK(\"x\";\"y\")");
    TAsset a(name, -1234.5, Month(3, 2002), Month(4, 2002), 24);
    a.abgang = Month(6, 2004);
    a.erloes = -50;
    aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("@Gruppe"), m_fertigung), {a});
    m_adapters->Load();
    TAssetExportOptions options;
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000010100"));
    options.spreadsheet = false;
    // The guard is an apostrophe inside the qualifiers, put before the = and the @ only; each
    // quote in the name is doubled. The cost stands without qualifiers, while the proceeds have
    // them but get no guard in spite of their minus sign.
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("\"Anlagename\";\"Investsumme\";\"Abgangsdatum\";\"Abgangserl\xf6s\";\"Anlagengruppe\"\r\n"
                         "\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";-1234,50;\"01.06.2004\";\"-50,00\";\"'@Gruppe\""));
    options.separator = ExportSeparator(QStringLiteral("Tab"));
    options.qualifier = ExportQualifier(QStringLiteral("<kein>"));
    // Without a qualifier nothing is doubled, since a quote no longer ends a cell; the guards are
    // still needed and stay.
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("Anlagename\tInvestsumme\tAbgangsdatum\tAbgangserl\xf6s\tAnlagengruppe\r\n"
                         "'=HYPERLINK(\"x\";\"y\")\t-1234,50\t01.06.2004\t-50,00\t'@Gruppe"));
    options.spreadsheet = true;
    const QByteArray biff = AssetExportBytes(m_adapters->Assets(), options);
    // The two bytes of the text length directly before the name prove that nothing was put in
    // front of it, and the last check covers the group's name as well.
    EXPECT_TRUE(biff.contains(testsupport::Join({Bytes({int(name.size()), 0}), name.toLatin1()})));
    EXPECT_FALSE(biff.contains('\''));
}

// Everything out as text with qualifiers and back in through the import:
// the same register in a fresh project; and the spreadsheet reads in a
// spreadsheet reader with the same values.
TEST_F(AssetImportTest, AnExportedRegisterComesBackThroughTheImport)
{
    // The name contains the separator of the text file, so it comes back whole only if the export
    // quotes it.
    TAsset a(QString::fromUtf8("Fräse; groß"), 12000, Month(3, 2002), Month(4, 2002), 24);
    TAsset b(QStringLiteral("Halle"), 500000.25, Month(1, 2001), Month(1, 2001), 480);
    b.abgang = Month(6, 2004);
    b.erloes = 1000;
    // A name that begins like a formula leaves with the apostrophe that keeps
    // it text and comes back without it.
    aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("-Maschinen"), m_fertigung), {a, b});
    // The register of the fixture gives its assets no depreciation kind of
    // their own; the export writes the group's.
    const QStringList before = Register(false);

    TAssetExportOptions options;
    options.spreadsheet = false;
    // Both files have to be made here, before the register they are taken from is replaced by an
    // empty one.
    const QByteArray csv = AssetExportBytes(m_adapters->Assets(), options);
    options.spreadsheet = true;
    const QString xls = m_folder.File(QStringLiteral("a.xls"));
    testsupport::WriteAll(xls, AssetExportBytes(m_adapters->Assets(), options));

    // A fresh register of the same project.
    m_adapters.reset();
    m_abus = std::make_unique<TAbus>(m_model);
    m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
    const QString path = m_folder.File(QStringLiteral("a.csv"));
    testsupport::WriteAll(path, csv);
    const TImportGrid grid = SplitImportFile(ReadImportFile(path), QStringLiteral(";"), true);
    const TImportMapping mapping = MappingByTitles(grid);
    m_adapters->Load();
    const TImportResult result = RunAssetImport(*m_adapters, m_model.Time(), grid, mapping);
    EXPECT_EQ(result.imported, 2);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(Register(false).join('\n').toStdString(), before.join('\n').toStdString());
    const TAnlageItem& halle = *m_adapters->Assets().GetItem(1);
    EXPECT_TRUE(halle.VorzeitigerAbgang);
    EXPECT_EQ(halle.Abgang, QDate(2004, 6, 1));
    EXPECT_EQ(double(halle.Abgangserloes), 1000);
    EXPECT_EQ(double(halle.Preissteigerung), 3);

    QString python;
    // Takes the first interpreter that can load xlrd; one that is not installed gives a result
    // other than 0, just like one without the module.
    for (const QString candidate : {"/usr/bin/python3", "python3"})
        if (python.isEmpty() && QProcess::execute(candidate, {"-c", "import xlrd"}) == 0)
            python = candidate;
    // The round trip above has been checked by now; only the reading of the spreadsheet is left
    // out.
    if (python.isEmpty())
        GTEST_SKIP() << "python3-xlrd fehlt";
    // The encoding is given because the file itself does not name its code page. The script writes
    // bytes in UTF-8, so its output does not depend on the locale of the machine.
    const char* script = "import sys, xlrd\n"
                         "book = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')\n"
                         "sheet = book.sheet_by_index(0)\n"
                         "for r in range(sheet.nrows):\n"
                         "    sys.stdout.buffer.write(('|'.join(str(v) for v in sheet.row_values(r)) + "
                         "'\\n').encode('utf-8'))\n";
    QProcess reader;
    reader.start(python, {"-c", script, xls});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromUtf8("Anlagename|Anlagennummer|Investsumme|Eigenleistung|Anlagenzugang|"
                                          "Inbetriebnahme|Nutzungsdauer in Monaten|Abgangsdatum|Abgangserlös|"
                                          "Anlagengruppe|Abschreibungsart|Preissteigerung|Kostenstelle"));
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("Fräse; groß|"))) << lines[1].toStdString();
    // The cost and the price increase arrive as numbers, hence 500000.25 and 3.0 with a point;
    // dates and proceeds are text cells and keep the German form, as in 1000,00.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("|500000.25|0.0|01.01.2001|01.01.2001|480|01.06.2004|1000,00|"
                                                 "-Maschinen|linear|3.0|Fertigung")))
        << lines[2].toStdString();
}

// A register with umlauts (composed and decomposed), quotes, line breaks
// and names that a spreadsheet program would take for formulas goes out as
// a text file and comes back the same, with either qualifier. Without one a
// line break or separator cannot stay, nor quotes around a whole text; the
// rest still comes back the same.
TEST_F(AssetImportTest, ARegisterWithAnyTextComesBackThroughTheImport)
{
    // The ü as a plain u followed by a combining mark: it looks the same as the single letter but
    // compares as different.
    const QString decomposed = QString::fromUtf8("Mu\u0308ller");
    const struct {
        const char* separator;
        const char* qualifier;
        bool qualified;
    } files[] = {{";", "\"", true}, {"Tab", "'", true}, {"Tab", "<kein>", false}};
    // The three rounds cover both qualifiers and none, with the register emptied at the start of
    // each so that no assets of the round before are counted.
    for (const auto& file : files) {
        SCOPED_TRACE(std::string(file.separator) + " " + file.qualifier);
        FreshRegister();
        std::vector<TAsset> assets;
        for (const QString& name :
             {QString::fromUtf8("Müller-Presse"), decomposed, QStringLiteral("Sagt \"ja\""), QStringLiteral("=SUM(1)"),
              QStringLiteral("-Rest"), QStringLiteral("+1"), QStringLiteral("@x"), QStringLiteral("'quoted"),
              QStringLiteral("'=1"), QStringLiteral("''"), QStringLiteral("Jones'")})
            assets.emplace_back(name, 100, Month(1, 2002), Month(1, 2002), 12);
        // Six more names that need a qualifier to survive: line breaks, separators, and quotes or
        // apostrophes around a whole text. The rounds with a qualifier therefore have 17 assets,
        // the last one 11.
        if (file.qualified)
            for (const QString& name : {QStringLiteral("Zeile 1\r\nZeile 2"), QStringLiteral("CR\rallein"),
                                        QStringLiteral("LF\nallein"), QStringLiteral("Fräse; groß\t2"),
                                        QStringLiteral("\"Zoll\" 5\""), QStringLiteral("'Zitat'")})
                assets.emplace_back(name, 100, Month(1, 2002), Month(1, 2002), 12);
        // Each asset has a group of its own. The two names taken in turn test the group column
        // too: one begins like a formula, the other with an apostrophe that belongs to it.
        for (std::size_t i = 0; i < assets.size(); ++i)
            aburuntest::AddGroup(*m_abus, TGroup(i % 2 ? QStringLiteral("-Rest") : QStringLiteral("'Gruppe"), m_fertigung),
                                 {assets[i]});
        QStringList before = Register(false);
        std::sort(before.begin(), before.end());
        ASSERT_EQ(before.size(), int(assets.size()));
        // The bar after the name keeps "Müller-Presse" out, so the one match is the name that was
        // given with the combining mark and stored with the single letter.
        const auto isMueller = [](const QString& line) { return line.startsWith(QString::fromUtf8("Müller|")); };
        EXPECT_EQ(std::count_if(before.begin(), before.end(), isMueller), 1) << "stored composed";

        TAssetExportOptions options;
        options.spreadsheet = false;
        options.separator = ExportSeparator(QString::fromUtf8(file.separator));
        options.qualifier = ExportQualifier(QString::fromUtf8(file.qualifier));
        // The items loaded here are only a copy in memory: the name put back below reaches the
        // export but not the register, and the lines to compare were taken before.
        m_adapters->Load();
        // A name held with its combining mark leaves with the accented letter.
        for (int i = 0; i < m_adapters->Assets().Count(); ++i)
            if (m_adapters->Assets().GetItem(i)->Name == QString::fromUtf8("Müller"))
                m_adapters->Assets().GetItem(i)->Name = decomposed;
        const QByteArray csv = AssetExportBytes(m_adapters->Assets(), options);
        EXPECT_FALSE(csv.contains('?'));

        FreshRegister();
        const QString path = m_folder.File(QStringLiteral("a.csv"));
        testsupport::WriteAll(path, csv);
        // Only the separator is passed on; which qualifier the file uses, if any, the import has
        // to find out from the text.
        const TImportGrid grid = SplitImportFile(ReadImportFile(path), options.separator, true);
        m_adapters->Load();
        const TImportResult result = RunAssetImport(*m_adapters, m_model.Time(), grid, MappingByTitles(grid));
        EXPECT_EQ(result.imported, int(assets.size()));
        EXPECT_TRUE(result.failed.empty());
        QStringList after = Register(false);
        std::sort(after.begin(), after.end());
        // The names may contain line breaks themselves, so a line of dashes is put between the
        // entries to keep them apart when a difference is printed.
        EXPECT_EQ(after.join(QStringLiteral("\n--\n")).toStdString(), before.join(QStringLiteral("\n--\n")).toStdString());
    }
}

// Amounts beyond what the calculation's 6-byte reals hold are refused at
// the import, each with its message and its cell; one just within is taken.
// So are the other rows that break a rule: each says why, at its cell.
TEST_F(AssetImportTest, ARowThatBreaksARuleSaysWhyAndWhere)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}, {6, kImpEigenleistung}, {7, kImpAbgang},
                                            {8, kImpErloes}});
    // Where a rule concerns two fields, one of them is named: 1e38 + 1e38 = 2e38 is over 1,7E+38
    // although each part is within it, and the fault is put at the cost. Of the name Łódź only Ł
    // and ź are reported, since the ó is part of the Windows code page.
    const struct {
        const char* what;
        const char* line;
        int field;
        const char* message;
    } cases[] = {
        {"cost too large", "Presse;1e308;1.2002;60;Fertigung;;;", kImpInvest,
         "Die Investitionssumme ist zu groß: ein Betrag darf höchstens 1,7E+38 sein."},
        {"own work too large", "Presse;1;1.2002;60;Fertigung;2e38;;", kImpEigenleistung,
         "Die aktivierte Eigenleistung ist zu groß: ein Betrag darf höchstens 1,7E+38 sein."},
        {"both together too large", "Presse;1e38;1.2002;60;Fertigung;1e38;;", kImpInvest,
         "Investitionssumme und Eigenleistung sind zusammen zu groß: ein Betrag darf höchstens 1,7E+38 sein."},
        {"proceeds too large", "Presse;1;1.2002;60;Fertigung;;1.2003;1e300", kImpErloes,
         "Der Verkaufserlös ist zu groß: ein Betrag darf höchstens 1,7E+38 sein."},
        {"negative cost", "Presse;-1;1.2002;60;Fertigung;;;", kImpInvest, "Die Investitionssumme darf nicht negativ sein."},
        {"negative life", "Presse;1;1.2002;-12;Fertigung;;;", kImpNutzungsdauer,
         "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
        {"life beyond any", "Presse;1;1.2002;1e300;Fertigung;;;", kImpNutzungsdauer,
         "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
        {"no name", " ;1;1.2002;60;Fertigung;;;", kImpName, "Die Anlage hat keinen Namen."},
        {"no cost centre", "Presse;1;1.2002;60;;;;", kImpKostenstelle, "Die Kostenstelle fehlt."},
        {"cost no number", "Presse;viel;1.2002;60;Fertigung;;;", kImpInvest, "Die Investsumme ist keine Zahl."},
        {"no date", "Presse;1;;60;Fertigung;;;", kImpZugang,
         "Weder Anlagenzugang noch Inbetriebnahme ist ein gültiges Datum."},
        {"disposal before addition", "Presse;1;3.2002;60;Fertigung;;1.2002;", kImpAbgang,
         "Der Abgang darf nicht vor dem Zugang liegen."},
        {"letter the project cannot store", "Łódź;1;1.2002;60;Fertigung;;;", kImpName,
         "Der Anlagenname enthält Zeichen, die das Projekt nicht speichern kann: Łź"},
    };
    QStringList lines{"N;I;Z;ND;K;E;A;V"};
    for (const auto& c : cases)
        lines << QString::fromUtf8(c.line);
    // The limit itself is allowed: 1,7e38 goes in, and the exponent is read along with the decimal
    // comma.
    lines << QStringLiteral("Grenze;1,7e38;1.2002;60;Fertigung;;;");
    const TImportResult result = Import(lines, QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 1);
    // Each row is reported once, with a single field and message; the equal counts let the loop
    // compare case and fault by the same index.
    ASSERT_EQ(result.faults.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result.faults[i].row, int(i)) << cases[i].what;
        EXPECT_EQ(result.faults[i].field, cases[i].field) << cases[i].what;
        EXPECT_EQ(result.faults[i].message.toStdString(), cases[i].message) << cases[i].what;
    }
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("Grenze|Fertigung|Fertigung - Rest|60|1.7e+38|1.2002|1.2002")});
}

} // namespace
