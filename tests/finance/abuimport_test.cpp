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

TEST(AssetImportFile, LinesSplitAtTheSeparatorWithQuotedFieldsPerField)
{
    struct Case {
        const char* what;
        QString line;
        QString separator;
        QStringList fields;
    };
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

TEST(AssetImportFile, TextInTheCodePageIsReadAndAnythingElseRefused)
{
    testsupport::TempFolder folder;
    const QString path = folder.File(QStringLiteral("a.csv"));
    testsupport::WriteAll(path, QByteArray("Name;KST\r\nB\xfc" "ro;K\xf6ln\r\n"));
    EXPECT_EQ(ReadImportFile(path), (QStringList{"Name;KST", QString::fromUtf8("Büro;Köln")}));

    testsupport::WriteAll(path, QByteArray("\xEF\xBB\xBFName\nB\xC3\xBCro\n"));
    EXPECT_EQ(ReadImportFile(path), (QStringList{"Name", QString::fromUtf8("Büro")}));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case refused[] = {
        {"binary", QByteArray("PK\x03\x04\x00\x00", 6)},
        {"undefined byte", QByteArray("a;\x81;b")},
        {"line too long", QByteArray(kMaxImportLineLength + 1, 'x')},
        {"too many fields", QByteArray(kMaxImportFields + 5, ';')},
    };
    for (const Case& c : refused) {
        testsupport::WriteAll(path, c.bytes);
        try {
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
    const TImportGrid grid = SplitImportFile({"a;1", "b;2;x"}, QStringLiteral(";"), false);
    EXPECT_EQ(grid.names, (QStringList{"Feld 1", "Feld 2", "Feld 3"}));
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.Cell(0, 1), "a");
    EXPECT_EQ(grid.Cell(1, 3), "x");
    EXPECT_EQ(grid.Cell(0, 3), "");
}

TEST(AssetImportMapping, AFieldHasOneColumnAndTheRequiredOnesAreNamed)
{
    TImportMapping mapping;
    EXPECT_EQ(MissingImportFields(mapping), (QStringList{"Anlagenname", "Investsumme", "Zugang / Inbetriebnahme",
                                                         "Nutzungsdauer in Monaten", "Kostenstelle"}));
    mapping.Assign(2, kImpName);
    mapping.Assign(3, kImpName); // moves
    EXPECT_EQ(mapping.FieldOf(2), 0);
    EXPECT_EQ(mapping.FieldOf(3), kImpName);
    mapping.Assign(3, kImpInvest); // the column's old field is released
    EXPECT_EQ(mapping.column[kImpName], 0);
    mapping.Assign(1, kImpName);
    mapping.Assign(4, kImpInbetriebnahme);
    mapping.Assign(5, kImpNutzungsdauer);
    mapping.Assign(6, kImpKostenstelle);
    EXPECT_TRUE(MissingImportFields(mapping).isEmpty());

    const TImportGrid grid = SplitImportFile({"1,5;3.2002;x", "2;31.2.2004;y"}, QStringLiteral(";"), false);
    EXPECT_TRUE(ImportColumnReadable(grid, 1, kImpInvest));
    EXPECT_FALSE(ImportColumnReadable(grid, 1, kImpNummer));
    EXPECT_FALSE(ImportColumnReadable(grid, 2, kImpZugang));
    EXPECT_TRUE(ImportColumnReadable(grid, 3, kImpGruppe));
}

// A project with the cost centre "Fertigung", a horizon of 2002 to 2004.
class AssetImportTest : public ::testing::Test {
protected:
    AssetImportTest() : m_model(m_folder.Path(), 3)
    {
        structure::TStrukt& kst = m_model.Strukt(structure::StructureKind::KST);
        m_fertigung = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung")))->GetId();
        m_abus = std::make_unique<TAbus>(m_model);
        m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
    }
    ~AssetImportTest() override
    {
        m_adapters.reset();
        m_abus.reset();
    }

    TImportResult Import(const QStringList& lines, const QString& separator, const TImportMapping& mapping)
    {
        m_adapters->Load();
        return RunAssetImport(*m_adapters, m_model.Time(), SplitImportFile(lines, separator, true), mapping);
    }

    // The register as the adapters show it: "name|kst|group|life|invest|zugang|inbetriebnahme".
    // withAfa: the asset's own depreciation kind at the end.
    QStringList Register(bool withAfa = true)
    {
        m_adapters->Load();
        QStringList out;
        TAnlageInterface& assets = m_adapters->Assets();
        for (int i = 0; i < assets.Count(); ++i) {
            const TAnlageItem& a = *assets.GetItem(i);
            QString line = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(a.Name, a.GetKSTName(), a.GetGroupName())
                       .arg(a.Nutzungsdauer)
                       .arg(double(a.Invest))
                       .arg(a.Investdatum.toString(QStringLiteral("M.yyyy")),
                            a.Inbetriebnahme.toString(QStringLiteral("M.yyyy")))
                       .arg(a.AfaIndex);
            if (!withAfa)
                line.chop(2);
            out << line;
        }
        return out;
    }

    static TImportMapping Columns(std::initializer_list<std::pair<int, int>> pairs)
    {
        TImportMapping mapping;
        for (const auto& [column, field] : pairs)
            mapping.Assign(column, field);
        return mapping;
    }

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
    const TImportResult result = Import({QString::fromUtf8("Name\tBetrag\tZugang\tStart\tND\tKST"),
                                         QString::fromUtf8("Presse\t1.200,50\t3.2002\t\t60\tFertigung"),
                                         QString::fromUtf8("\t500\t3.2002\t\t60\tFertigung"),
                                         QString::fromUtf8("Stapler\t800\t1.4.2002\t1.5.2002\t60\tLager Süd"),
                                         QString::fromUtf8("Regal\t100\t4.02\t\t60\tLager Süd"),
                                         QString::fromUtf8("Waage\t50\t4.2002\t\t36\tLager Süd"),
                                         QString::fromUtf8("Kaputt\tviel\t4.2002\t\t36\tLager Süd")},
                                        QStringLiteral("\t"), mapping);
    EXPECT_EQ(result.imported, 4);
    EXPECT_EQ(result.failed, (std::vector<int>{1, 5}));
    EXPECT_EQ(result.Text(),
              QStringLiteral("Es wurden 4 Anlagen importiert\r\n2 Anlagen konnten nicht importiert werden."));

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
    const TImportResult result = Import({"N;I;Z;ND;K;E", "A;NaN;1.2002;60;Fertigung;0", "B;inf;1.2002;60;Fertigung;0",
                                         "C;1e400;1.2002;60;Fertigung;0", "D;-inf;1.2002;60;Fertigung;0",
                                         "E;100;1.2002;nan;Fertigung;0", "F;100;1.2002;60;Fertigung;0"},
                                        QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.failed, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const char* text : {"NaN", "inf", "1e400", "-inf", "nan"})
        EXPECT_FALSE(ImportCellReadable(QString::fromLatin1(text), kImpInvest)) << text;
    EXPECT_TRUE(ImportCellReadable(QStringLiteral("-1.234,5"), kImpInvest));

    // The register reads again what the import wrote.
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("F|Fertigung|Fertigung - Rest|60|100|1.2002|1.2002")});
}

// A row whose asset would break a rule of the register (a disposal before
// the addition, a negative cost) fails like an unreadable one; the rest go
// in, as one change marked once.
TEST_F(AssetImportTest, RowsThatBreakARuleFailTheirRow)
{
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}, {6, kImpAbgang}});
    testsupport::ClearWatchFlags(m_model.Watcher());
    QSignalSpy status(&m_model.Watcher(), &shell::TWatchIt::statusChanged);
    const TImportResult result =
        Import({"N;I;Z;ND;K;A", "A;100;3.2002;60;Fertigung;1.2002", "B;-100;3.2002;60;Fertigung;",
                "C;100;3.2002;60;Fertigung;5.2003"},
               QStringLiteral(";"), mapping);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.failed, (std::vector<int>{0, 1}));
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("C|Fertigung|Fertigung - Rest|60|100|3.2002|3.2002")});
}

// A register whose asset holds an amount that is no number (written by an
// import that took it) opens with 0 in its place; the user hears of it once.
TEST_F(AssetImportTest, ARegisterWithAnAmountThatIsNoNumberStillOpens)
{
    platform::ScriptedUiGuard ui;
    const TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                            {5, kImpKostenstelle}});
    Import({"N;I;Z;ND;K", "Presse;1234;1.2002;60;Fertigung"}, QStringLiteral(";"), mapping);
    // The asset's Invest (70 bytes after its name in the record behind the
    // blob's size) made a NaN in the table.
    {
        platform::db::Query query(m_abus->Db());
        query.SetSql(QStringLiteral("SELECT ID, \"VALUES\" FROM ")
                     + platform::db::QuoteIdentifier(m_abus->FindWorkFile(kAbuTable)));
        query.Open();
        ASSERT_FALSE(query.Eof());
        const std::int32_t id = query.FieldByName(QStringLiteral("ID")).AsInteger();
        QByteArray blob = query.FieldByName(QStringLiteral("VALUES")).AsBlob();
        query.Close();
        blob.replace(4 + 4 + 6 + 70, 10, QByteArray::fromHex("00000000000000c0ff7f"));
        platform::db::Query update(m_abus->Db());
        update.SetSql(QStringLiteral("UPDATE ") + platform::db::QuoteIdentifier(m_abus->FindWorkFile(kAbuTable))
                      + QStringLiteral(" SET \"VALUES\" = :V WHERE ID = :ID"));
        update.SetParam(QStringLiteral("V"), blob);
        update.SetParam(QStringLiteral("ID"), id);
        update.ExecSql();
    }
    EXPECT_EQ(Register(false), QStringList{QStringLiteral("Presse|Fertigung|Fertigung - Rest|60|0|1.2002|1.2002")});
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
        const QString group = i == 599 ? kst + QStringLiteral(" - Rest") : QStringLiteral("ND = %1").arg(life);
        expected << QStringLiteral("A%1|%2|%3|%4|%5|1.2002|1.2002").arg(i).arg(kst, group).arg(life).arg(i + 1);
    }
    QStringList sorted = reg;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(AssetImportTest, UsefulLifeInYearsOrPercentAndAfaKind)
{
    TImportMapping mapping = Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer},
                                      {5, kImpKostenstelle}});
    mapping.lifeUnit = 2;
    Import({"N;I;Z;ND;K", "A;1;1.2002;10 %;Fertigung", "B;1;1.2002;0%;Fertigung"}, QStringLiteral(";"), mapping);
    mapping.lifeUnit = 1;
    Import({"N;I;Z;ND;K", "C;1;1.2002;2,5;Fertigung"}, QStringLiteral(";"), mapping);
    const QStringList reg = Register();
    ASSERT_EQ(reg.size(), 3);
    EXPECT_TRUE(reg[0].startsWith(QStringLiteral("A|Fertigung|Fertigung - Rest|120|"))) << reg[0].toStdString();
    EXPECT_TRUE(reg[1].endsWith(QStringLiteral("|0|1|1.2002|1.2002|1"))) << reg[1].toStdString();
    EXPECT_TRUE(reg[2].startsWith(QStringLiteral("C|Fertigung|Fertigung - Rest|30|"))) << reg[2].toStdString();
}

TEST_F(AssetImportTest, ARowWhoseCostCentreCannotBeMadeFails)
{
    m_model.Watcher().SetWriteAllowed(false);
    const TImportResult result =
        Import({"N;I;Z;ND;K", "A;1;1.2002;12;Neu"},
               QStringLiteral(";"),
               Columns({{1, kImpName}, {2, kImpInvest}, {3, kImpZugang}, {4, kImpNutzungsdauer}, {5, kImpKostenstelle}}));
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
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000000000"));
    int count = -1;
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
    EXPECT_EQ(count, 1);

    options.spreadsheet = false;
    options.separator = ExportSeparator(QStringLiteral("Tab"));
    options.qualifier = ExportQualifier(QStringLiteral("<kein>"));
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000010000"));
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("Anlagename\tInvestsumme\tAbgangsdatum\tAbgangserl\xf6s\r\nFr\xe4se\t1234,50\t\t"));
}

// Names that a spreadsheet program would run as formulas stay text in the
// text file, and no qualifier inside a name ends its cell early; numbers,
// negative ones too, stay numbers. The spreadsheet file's labels are text
// already and keep the names as they are.
TEST_F(AssetImportTest, ExportedNamesNeverBecomeFormulas)
{
    const QString name = QStringLiteral("=HYPERLINK(\"x\";\"y\")");
    TAsset a(name, -1234.5, Month(3, 2002), Month(4, 2002), 24);
    a.abgang = Month(6, 2004);
    a.erloes = -50;
    aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("@Gruppe"), m_fertigung), {a});
    m_adapters->Load();
    TAssetExportOptions options;
    options.fields = TAssetExportFields::FromText(QStringLiteral("01000010100"));
    options.spreadsheet = false;
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("\"Anlagename\";\"Investsumme\";\"Abgangsdatum\";\"Abgangserl\xf6s\";\"Anlagengruppe\"\r\n"
                         "\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";-1234,50;\"01.06.2004\";\"-50,00\";\"'@Gruppe\""));
    options.separator = ExportSeparator(QStringLiteral("Tab"));
    options.qualifier = ExportQualifier(QStringLiteral("<kein>"));
    EXPECT_EQ(AssetExportBytes(m_adapters->Assets(), options),
              QByteArray("Anlagename\tInvestsumme\tAbgangsdatum\tAbgangserl\xf6s\tAnlagengruppe\r\n"
                         "'=HYPERLINK(\"x\";\"y\")\t-1234,50\t01.06.2004\t-50,00\t'@Gruppe"));
    options.spreadsheet = true;
    const QByteArray biff = AssetExportBytes(m_adapters->Assets(), options);
    EXPECT_TRUE(biff.contains(testsupport::Join({Bytes({int(name.size()), 0}), name.toLatin1()})));
    EXPECT_FALSE(biff.contains('\''));
}

// Everything out as text with qualifiers and back in through the import:
// the same register in a fresh project; and the spreadsheet reads in a
// spreadsheet reader with the same values.
TEST_F(AssetImportTest, AnExportedRegisterComesBackThroughTheImport)
{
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
    TImportMapping mapping;
    for (int c = 1; c <= grid.columns; ++c) {
        const QString name = grid.names[c - 1];
        const int field = name == QStringLiteral("Anlagename")                 ? kImpName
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
    for (const QString candidate : {"/usr/bin/python3", "python3"})
        if (python.isEmpty() && QProcess::execute(candidate, {"-c", "import xlrd"}) == 0)
            python = candidate;
    if (python.isEmpty())
        GTEST_SKIP() << "python3-xlrd fehlt";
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
    EXPECT_TRUE(lines[2].contains(QStringLiteral("|500000.25|0.0|01.01.2001|01.01.2001|480|01.06.2004|1000,00|"
                                                 "-Maschinen|linear|3.0|Fertigung")))
        << lines[2].toStdString();
}

} // namespace
