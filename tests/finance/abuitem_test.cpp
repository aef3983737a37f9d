// The records of the fixed-asset register: their stored bytes, their
// defaults, flags and payment plan, and the apportionment use counts of a
// group.
#include "finance/abuitem.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "model/options.h"
#include "model/projectversion.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <string>

using namespace finance;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace {

std::string Hex(const QByteArray& bytes)
{
    return testsupport::Hex(bytes).toStdString();
}

// Extended values as their ten bytes.
const QByteArray kZero = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
// An Extended is stored little-endian: eight mantissa bytes with the leading 1 written out in the
// top bit, then sign and exponent with a bias of 16383. Here the mantissa is 1.0 and 0x3FFE is
// 16382, so the value is 2^-1 = 0.5.
const QByteArray kHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});
const QByteArray kOne = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
const QByteArray kTwo = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40});
const QByteArray kThousand = Bytes({0, 0, 0, 0, 0, 0, 0, 0xFA, 0x08, 0x40});
// Exponent 0x3FFA is -5 and the mantissa is 1.6 rounded in its last bit, giving 1.6 / 32 = 0.05.
// The rounding matters: these bytes are 0.05 in long double precision, not a widened double.
const QByteArray kFivePercent = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F});

// The asset "Pumpe" of AssetPumpe(), record by record field; S = 153 + 5.
QByteArray PumpeRecord()
{
    // The pieces stand in storage order without padding, and the offsets used by the tests below
    // follow from them: with the five-letter name, Invest starts at 79, ReservedRate ends at 148
    // and Eigenleistung at 158. Months are two little-endian bytes, so 24 5E is 0x5E24 = 24100,
    // the month AssetPumpe passes to SetAbgang.
    return Join({
        Le32(5), QByteArray("Pumpe"),
        Bytes({0x01, 0x00, 0x24, 0x5E}), kThousand, Bytes({0x01, 0x00}), // disposal 1/2008 for 1000
        Bytes({0x01}),                                                   // AfaArt linear
        kZero, kHalf,                                                    // Beitragsanteil 0, 50 %
        Bytes({0x60}),                                                   // ohneZahlung, Sonderposten
        kTwo, kZero,                                                     // Foerderanteil 2, 0
        Le32(7),                                                         // GRPID
        Bytes({0xE4, 0x5D}),                                             // Inbetriebnahme 1/2003
        Le32(42),                                                        // ID
        Bytes({0xD8, 0x5D}),                                             // Investdatum 1/2002
        kThousand, kZero,                                                // Invest, Kreditanteil
        Bytes({60, 30, 10}), QByteArray(22, '\0'),                       // Zahlungsplan
        kHalf,                                                           // Preissteigerung
        Le32(120),                                                       // Nutzungsdauer
        kFivePercent,                                                    // ReservedRate
        kOne,                                                            // Eigenleistung
    });
}

// Puts the four-byte size in front of a record. A size of 0 or more replaces the true one, which
// lets a test announce 159 bytes and deliver 158; a negative size cannot be passed this way
// because it means "use the length".
QByteArray Blob(const QByteArray& record, int size = -1)
{
    return Le32(std::uint32_t(size < 0 ? record.size() : size)) + record;
}

// Builds the asset whose stored form is PumpeRecord, so a change here needs the matching bytes
// there. The months of investment and commissioning and the ReservedRate are not set and come from
// the constructor's defaults.
TAbuItem AssetPumpe()
{
    TAbuItem item(nullptr, nullptr);
    item.SetName(QStringLiteral("Pumpe"));
    item.SetAbgang({true, 0, 24100, 1000, 1, 0});
    item.SetAfaArt(kAfaLinear);
    item.SetBeitragsanteil(1, 0.5L);
    item.SetOhneZahlung(true);
    item.SetSonderposten(true);
    item.SetFoerderanteil(0, 2);
    item.SetGRPID(7);
    item.SetID(42);
    item.SetInvest(1000);
    item.SetZahlung(0, 60);
    item.SetZahlung(1, 30);
    // The plan already holds 60 + 30, so this 30 is cut to the remaining 10; that is the third
    // plan byte in PumpeRecord.
    item.SetZahlung(2, 30);
    item.SetPreissteigerung(0.5L);
    item.SetNutzungsdauer(120);
    item.SetEigenleistung(1);
    return item;
}

class AbuRecordTest : public ::testing::Test {
protected:
    shell::TWatchIt m_watcher;
    // Is built from m_watcher, so it must be declared after it: members are built in this order
    // and destroyed in reverse.
    model::TTime m_time{m_watcher}; // 5 business years from 1/2002
};

TEST_F(AbuRecordTest, AssetRecordHasItsBytesAndReadsBack)
{
    const TAbuItem item = AssetPumpe();
    EXPECT_EQ(item.GetRecordSize(), 158);
    // The writer is checked against bytes laid out by hand, and the reader is then fed the same
    // bytes, so an error made alike in both directions cannot cancel itself out.
    EXPECT_EQ(Hex(item.RecordBytes()), Hex(Blob(PumpeRecord())));

    const auto read = TAbuItem::CreateFromBlob(nullptr, Blob(PumpeRecord()), nullptr);
    EXPECT_EQ(Hex(read->RecordBytes()), Hex(Blob(PumpeRecord())));
    EXPECT_EQ(read->GetName(), QStringLiteral("Pumpe"));
    EXPECT_EQ(read->GetZahlung(2), 10);
    EXPECT_EQ(read->GetEigenleistung(), 1);
    // Only the stored bits come back: neither new nor changed.
    EXPECT_EQ(read->GetFlags(), kAbuOhneZahlung | kAbuSonderposten);
    EXPECT_FALSE(read->IsNew());
    EXPECT_FALSE(read->IsChanged());
    // Foerderanteil 2 + |0| + Kreditanteil 0.
    EXPECT_EQ(read->GetAbzugskapital(), 2);
}

TEST_F(AbuRecordTest, OlderAndShortRecords)
{
    // Older records end after ReservedRate (143 + L), one byte more is
    // tolerated; Eigenleistung reads as 0 and is written again.
    for (int extra : {0, 1}) {
        // Cutting at 148 drops the ten bytes of Eigenleistung; at 149 one stray byte of it is
        // left, which the reader must ignore rather than take for a value.
        const QByteArray old = PumpeRecord().left(148 + extra);
        const auto read = TAbuItem::CreateFromBlob(nullptr, Blob(old), nullptr);
        EXPECT_EQ(read->GetEigenleistung(), 0) << extra;
        EXPECT_EQ(read->GetRecordSize(), 158);
        EXPECT_EQ(Hex(read->RecordBytes()), Hex(Blob(PumpeRecord().left(148) + kZero)));
    }

    struct Case {
        const char* what;
        QByteArray blob;
    };
    const QByteArray record = PumpeRecord();
    // The blobs break the reader's checks one at a time. 147 bytes is one short of the shortest
    // valid record for this name, 150 leaves two of the ten Eigenleistung bytes, and mid(4) drops
    // the true name length so that a false one can take its place. The unnormal has the exponent
    // of 1000 but a clear top mantissa bit, which is no valid encoding for a nonzero exponent.
    const Case bad[] = {
        {"no size", Bytes({0x9E, 0x00})},
        {"size beyond the blob", Blob(record, 159)},
        {"negative size", Le32(0xFFFFFFFF) + record},
        {"record ends inside the fixed part", Blob(record.left(147))},
        {"half an Eigenleistung", Blob(record.left(150))},
        {"name longer than the record", Blob(Le32(200) + record.mid(4))},
        {"negative name length", Blob(Le32(0xFFFFFFFF) + record.mid(4))},
        {"Invest is an unnormal", Blob(record.left(79) + Bytes({0, 0, 0, 0, 0, 0, 0, 0x70, 0x08, 0x40}) + record.mid(89))},
    };
    for (const Case& c : bad)
        EXPECT_THROW(TAbuItem::CreateFromBlob(nullptr, c.blob, nullptr), platform::EInOutError) << c.what;

    // An amount that is no number came from an import that took "NaN": the
    // asset still reads, with 0, and is written back with 0; a record is
    // never written with such an amount.
    const auto repaired = TAbuItem::CreateFromBlob(
        nullptr, Blob(record.left(79) + Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}) + record.mid(89)), nullptr);
    // The ten bytes put in at offset 79 have exponent 0x7FFF and the top two mantissa bits set,
    // which is a quiet NaN. Unlike the unnormal above it does not make the read fail.
    EXPECT_EQ(repaired->GetInvest(), 0);
    EXPECT_EQ(repaired->RecordBytes().mid(4 + 79, 10), QByteArray(10, '\0'));
    repaired->SetInvest(std::numeric_limits<Extended>::infinity());
    EXPECT_THROW(repaired->RecordBytes(), platform::EConvertError);
}

TEST_F(AbuRecordTest, EmptyNameWritesNoCharacters)
{
    TAbuItem item(nullptr, nullptr);
    item.SetName(QString());
    const QByteArray blob = item.RecordBytes();
    EXPECT_EQ(Hex(blob.left(8)), Hex(Join({Le32(153), Le32(0)})));
    EXPECT_EQ(blob.size(), 4 + 153);
    EXPECT_TRUE(TAbuItem::CreateFromBlob(nullptr, blob, nullptr)->GetName().isEmpty());
}

TEST_F(AbuRecordTest, NewAssetTakesItsDefaultsFromHorizonGroupAndRegister)
{
    // Without register and group: the horizon of the open project, or one at
    // its defaults: January 2002 for five years.
    const TAbuItem plain(nullptr, nullptr);
    EXPECT_EQ(plain.GetInvestdatum(), 24024);
    EXPECT_EQ(plain.GetInbetriebnahme(), 24036);
    // Five years from month 24024 are 60 months, the last being 24024 + 59 = 24083; the default
    // disposal month lies twelve months beyond that, at 24095.
    EXPECT_EQ(plain.GetAbgang().month, 24083 + 12);
    EXPECT_EQ(plain.GetAbgang().reserved2, 1);
    EXPECT_EQ(plain.GetNutzungsdauer(), 12);
    EXPECT_EQ(plain.GetID(), 0);
    EXPECT_EQ(plain.GetGRPID(), 0);
    EXPECT_EQ(plain.GetName(), QStringLiteral("Neue Investition"));
    EXPECT_EQ(plain.GetZahlung(0), 100);
    EXPECT_EQ(plain.GetZahlungTotal(), 100);
    // Filling in the defaults must not count as an edit, so the new flag stands alone without
    // kAbuChanged.
    EXPECT_EQ(plain.GetFlags(), kAbuNewAsset);

    TAbuGroupe group(nullptr);
    group.SetID(5);
    group.SetNutzungsdauer(60);
    const TAbuItem inGroup(nullptr, &group);
    EXPECT_EQ(inGroup.GetGRPID(), 5);
    EXPECT_EQ(inGroup.GetNutzungsdauer(), 60);
    EXPECT_EQ(inGroup.GetGroup(), &group);
}

TEST_F(AbuRecordTest, PaymentPlanKeepsItsTotalAtMostHundred)
{
    TAbuItem item(nullptr, nullptr);
    item.SetZahlung(0, 60);
    item.SetZahlung(1, 30);
    item.SetZahlung(2, 30);
    EXPECT_EQ(item.GetZahlung(0), 60);
    EXPECT_EQ(item.GetZahlung(1), 30);
    EXPECT_EQ(item.GetZahlung(2), 10);
    EXPECT_EQ(item.GetZahlungTotal(), 100);

    // Outside the 25 periods nothing happens; a byte holds at most 255, and
    // an entry never goes below 0.
    item.ClearChanged();
    item.SetZahlung(-1, 5);
    item.SetZahlung(25, 5);
    EXPECT_FALSE(item.IsChanged());
    EXPECT_EQ(item.GetZahlung(25), 0);
    // Clears the three entries and so frees the full 100; the cut of 300 in the next step then
    // shows the limit of the total and not a lack of room left by other entries.
    item.SetZahlung(0, 0);
    item.SetZahlung(1, 0);
    item.SetZahlung(2, 0);
    item.SetZahlung(3, 300);
    EXPECT_EQ(item.GetZahlung(3), 100);
    item.SetZahlung(4, -20);
    EXPECT_EQ(item.GetZahlung(4), 0);

    // An entry that ends where it was marks nothing.
    item.ClearChanged();
    // Period 3 holds all 100, so the 40 is cut to 0, which period 5 already held. The comparison
    // that decides about the mark must therefore use the cut value, not the one passed in.
    item.SetZahlung(5, 40);
    EXPECT_EQ(item.GetZahlung(5), 0);
    EXPECT_FALSE(item.IsChanged());
}

TEST_F(AbuRecordTest, SettersMarkOnlyRealChanges)
{
    TAbuItem item(nullptr, nullptr);
    // Removes the new flag, so that the checks below can compare the flags with exact values.
    item.SetFlags(0);
    item.SetInvest(0);
    item.SetName(QStringLiteral("Neue Investition"));
    item.SetOhneZahlung(false);
    item.SetAfaArt(1);         // no mark
    item.SetFoerderanteil(1, 0.2L); // no mark
    EXPECT_FALSE(item.IsChanged());
    item.SetReserved(true);
    EXPECT_EQ(item.GetFlags(), kAbuReserved | kAbuChanged);
    item.SetFlags(0);
    item.SetNew(false);
    EXPECT_FALSE(item.IsChanged());
    item.SetDeleted(true);
    EXPECT_TRUE(item.IsDeleted());
    EXPECT_TRUE(item.IsChanged());
}

TEST_F(AbuRecordTest, GroupRecordHasItsBytesAndReadsBack)
{
    TAbuGroupe group(nullptr);
    group.SetName(QStringLiteral("Halle"));
    group.SetBeitragsanteil(0.5L);
    group.SetID(3);
    // Ids 11 and 5 belong to no model here; SetUmlageValue keeps them as given, while SetUmlage,
    // tested further down, looks its targets up and counts their uses.
    group.SetUmlageValue({0.5L, 11, 2, 5});
    group.SetPreissteigerung(1);
    group.SetNutzungsdauer(60);
    const QByteArray record = Join({
        Le32(5), QByteArray("Halle"),
        Bytes({0x01}),                    // AfaArt
        kHalf,                            // Beitragsanteil
        Le32(3), Le32(0xFFFFFFF6),        // ID, KST -10
        kHalf, Bytes({0, 0}), Le32(11),   // 50 % on cost unit 11
        Bytes({2, 0, 0, 0}), Le32(5),     // the rest by parameter 5
        kOne, Le32(60), kFivePercent,
    });
    EXPECT_EQ(group.GetRecordSize(), 76);
    EXPECT_EQ(Hex(group.RecordBytes()), Hex(Blob(record)));

    const auto read = TAbuGroupe::CreateFromBlob(nullptr, Blob(record));
    EXPECT_EQ(Hex(read->RecordBytes()), Hex(Blob(record)));
    EXPECT_EQ(read->GetFlags(), 0);
    EXPECT_EQ(read->GetKST(), kKSTAll);
    EXPECT_EQ(read->GetUmlage(), (TUmlageInfo{0.5L, 11, 2, 5}));

    // The cuts leave nothing, part of the name length (3), all before the ID (20) and half of the
    // last ten-byte value (71 of 76). The size prefix is right for the cut record, so the refusal
    // has to come from the record's own content.
    for (int cut : {0, 3, 20, 71})
        EXPECT_THROW(TAbuGroupe::CreateFromBlob(nullptr, Blob(record.left(cut))), platform::EInOutError) << cut;
}

TEST_F(AbuRecordTest, AssignCopiesAllButShareAndUses)
{
    TAbuGroupe source(nullptr);
    source.SetName(QStringLiteral("Fuhrpark"));
    source.SetKST(12);
    source.SetAfaArt(0);
    source.SetID(9);
    source.SetBeitragsanteil(0.3L);
    source.SetUseCount(4);
    source.SetVariantsValue({false, true, true, false, false});
    TAbuGroupe target(nullptr);
    target.SetID(1);
    target.Assign(source);
    EXPECT_EQ(target.GetName(), QStringLiteral("Fuhrpark"));
    EXPECT_EQ(target.GetKST(), 12);
    EXPECT_EQ(target.GetAfaArt(), 0);
    EXPECT_EQ(target.GetVariants(), source.GetVariants());
    EXPECT_EQ(target.GetFlags(), source.GetFlags());
    EXPECT_EQ(target.GetID(), 1); // the source has no register
    EXPECT_EQ(target.GetBeitragsanteil(), 0);
    EXPECT_EQ(target.GetUseCount(), 0);
}

// ------------------------------------------------------------ with a model

class AbuGroupModelTest : public ::testing::Test {
protected:
    // m_folder is declared before m_model because the model is created in its path and must be
    // gone before the folder is. Flags raised while the model is set up are cleared so that tests
    // start without changes.
    AbuGroupModelTest() : m_model(m_folder.Path()) { testsupport::ClearWatchFlags(m_model.Watcher()); }

    static std::int32_t UseOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetUseCount(); }
    static std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
};

TEST_F(AbuGroupModelTest, NewGroupTakesShareVariantAndIdFromTheProject)
{
    auto& fmbe = m_model.Options().Register<TFMBEProperties>(m_model.Time());
    QByteArray section = model::WriteOptionSections({&fmbe});
    // The share is set by writing the ten bytes of 0.5 over its place in the freshly written
    // section, at offset 258, and loading the section back. Adding or removing stored bytes before
    // it would shift this offset.
    section.replace(256 + 2, 10, kHalf); // the group contribution share
    platform::BinaryReader reader(section);
    reader.SetVersion(model::kCurrentFormatVersion);
    ASSERT_TRUE(fmbe.LoadFromFile(reader));

    TAbus abus(m_model);
    const std::int32_t next = abus.GroupCounter();
    TAbuGroupe group(&abus);
    EXPECT_EQ(group.GetID(), next);
    EXPECT_EQ(abus.GroupCounter(), next + 1);
    EXPECT_EQ(group.GetBeitragsanteil(), 0.5L);
    EXPECT_EQ(group.GetKST(), kKSTAll);
    EXPECT_EQ(group.GetNutzungsdauer(), 120);
    EXPECT_EQ(group.GetFlags(), kGrpNewGroup);
    const int slot = m_model.Vari().GetCurrentSlot();
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(group.IsInVariant(s), s == slot) << s;

    TAbuItem item(&abus, &group);
    EXPECT_EQ(item.GetID(), abus.AssetCounter() - 1);
}

TEST_F(AbuGroupModelTest, SetUmlageMovesUseCountsAndDropsTargetsThatAreGone)
{
    structure::TStrukt& kt = m_model.Strukt(structure::StructureKind::KT);
    model::TNode* a = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
    model::TNode* b = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt B"));
    structure::TParam* param = m_model.KTParams().AddParam(m_model.KTParams().NewParam());
    structure::TKTGroupe* standard = m_model.KTGroups().FindGroupeById(structure::TKTGroupe::kStandardId);
    ASSERT_TRUE(a && b && param && standard);
    // The standard group may already be in use in a fresh model, so the later checks count from
    // this number instead of from 0.
    const std::int32_t standardUses = standard->GetUseCount();

    TAbus abus(m_model);
    TAbuGroupe group(&abus);
    group.ClearChanged();

    // 20 % onto A, the rest onto B.
    group.SetUmlage({0.2L, IdOf(a), 1, IdOf(b)});
    EXPECT_TRUE(group.IsChanged());
    EXPECT_EQ(UseOf(a), 1);
    EXPECT_EQ(UseOf(b), 1);

    // The same record again moves nothing and marks nothing.
    group.ClearChanged();
    group.SetUmlage({0.2L, IdOf(a), 1, IdOf(b)});
    EXPECT_FALSE(group.IsChanged());
    EXPECT_EQ(UseOf(a), 1);

    // The rest by the parameter: B gives its use to it; A keeps one.
    group.SetUmlage({0.2L, IdOf(a), 2, param->GetId()});
    EXPECT_EQ(UseOf(a), 1);
    EXPECT_EQ(UseOf(b), 0);
    EXPECT_EQ(param->GetUseCount(), 1);

    // Onto the group "Standard".
    group.SetUmlage({0, -1, 3, standard->GetId()});
    EXPECT_EQ(UseOf(a), 0);
    EXPECT_EQ(param->GetUseCount(), 0);
    EXPECT_EQ(standard->GetUseCount(), standardUses + 1);

    // A parameter that was deleted meanwhile: no apportionment; a node that
    // is gone: none.
    const std::int32_t goneId = param->GetId();
    int position = 0;
    while (m_model.KTParams().GetParam(position) != param)
        ++position;
    ASSERT_TRUE(m_model.KTParams().DeleteParam(position));
    // Both targets are missing: 9999 becomes -1 and kind 2 becomes 0. The old target is still
    // released, which brings the standard group's count back to its start.
    group.SetUmlage({0.1L, 9999, 2, goneId});
    EXPECT_EQ(group.GetUmlage().kind, 0);
    EXPECT_EQ(group.GetUmlage().ktNodeId, -1);
    EXPECT_EQ(standard->GetUseCount(), standardUses);

    // "über Kostenstelle" has no target; ReleaseUmlage gives back the node.
    group.SetUmlage({0.5L, IdOf(b), kUmlageUeberKostenstelle, 0});
    EXPECT_EQ(UseOf(b), 1);
    group.ReleaseUmlage();
    EXPECT_EQ(UseOf(b), 0);
}

} // namespace

namespace {

// Each rule of an asset refuses its value with its message and field; the
// value "Pumpe" holds keeps them all.
TEST(AssetRules, EachRuleRefusesWithItsMessageAndField)
{
    // This value must pass the rules first, otherwise a case below could fail for a reason other
    // than the one it names.
    const TAssetValue pumpe = AssetPumpe().Values();
    EXPECT_TRUE(TAbuItem::Rules(pumpe).Ok());
    // Each entry breaks one value and names the field and message that must result. NaN has its
    // own entry because it compares false with everything: a plain test for "less than 0" would
    // let it through. The payment entry writes 1 into period 3 without SetZahlung, which would
    // have cut it, and so takes the plan from 100 to 101.
    const struct {
        const char* name;
        std::function<void(TAssetValue&)> breakIt;
        TAssetField field;
        const char* message;
    } cases[] = {
        {"leerer Name", [](TAssetValue& v) { v.name = QStringLiteral("  "); }, TAssetField::Name,
         "Bitte geben Sie eine Bezeichnung ein !"},
        {"negative Investition", [](TAssetValue& v) { v.invest = -0.01L; }, TAssetField::Invest,
         "Die Investitionssumme darf nicht negativ sein."},
        {"NaN als Investition", [](TAssetValue& v) { v.invest = std::numeric_limits<Extended>::quiet_NaN(); },
         TAssetField::Invest, "Die Investitionssumme darf nicht negativ sein."},
        {"negative Eigenleistung", [](TAssetValue& v) { v.eigenleistung = -1; }, TAssetField::Eigenleistung,
         "Die aktivierte Eigenleistung darf nicht negativ sein."},
        {"Inbetriebnahme vor Zugang", [](TAssetValue& v) { v.inbetriebnahme = v.investdatum - 1; },
         TAssetField::Inbetriebnahme, "Die Inbetriebnahme darf nicht vor dem Zugang liegen."},
        {"Abgang vor Zugang", [](TAssetValue& v) { v.abgang.month = std::uint16_t(v.investdatum - 1); },
         TAssetField::Abgang, "Der Abgang darf nicht vor dem Zugang liegen."},
        {"negativer Erlös", [](TAssetValue& v) { v.abgang.erloes = -5; }, TAssetField::Erloes,
         "Der Verkaufserlös darf nicht negativ sein."},
        {"negative Nutzungsdauer", [](TAssetValue& v) { v.nutzungsdauer = -1; }, TAssetField::Nutzungsdauer,
         "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
        {"zu lange Nutzungsdauer", [](TAssetValue& v) { v.nutzungsdauer = kMaxAssetLife + 1; },
         TAssetField::Nutzungsdauer, "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
        {"Preissteigerung über 100 %", [](TAssetValue& v) { v.preissteigerung = 1.01L; },
         TAssetField::Preissteigerung, "Die Preissteigerung muss zwischen 0 und 100 % liegen."},
        {"Zahlungen über 100 %", [](TAssetValue& v) { v.zahlung[3] = 1; }, TAssetField::Zahlung,
         "Die Zahlungen dürfen zusammen höchstens 100 % betragen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAssetValue value = pumpe;
        c.breakIt(value);
        const auto result = TAbuItem::Rules(value);
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_EQ(result.field, c.field);
    }
    // A disposal that is not planned may name any month.
    TAssetValue unplanned = pumpe;
    // Month 0 lies before the investment month, but the first member, false, says no disposal is
    // planned, so the month is not checked.
    unplanned.abgang = {false, 0, 0, 0, 1, 0};
    EXPECT_TRUE(TAbuItem::Rules(unplanned).Ok());
    // Nor may a group go without a name or a life.
    TAssetGroupValue group = TAbuGroupe(nullptr).Values();
    EXPECT_TRUE(TAbuGroupe::Rules(group).Ok());
    group.nutzungsdauer = 0;
    EXPECT_EQ(TAbuGroupe::Rules(group).field, TAssetGroupField::Nutzungsdauer);
    group = TAbuGroupe(nullptr).Values();
    group.name.clear();
    EXPECT_EQ(TAbuGroupe::Rules(group).message, QStringLiteral("Bitte geben Sie eine Bezeichnung ein !"));
}

// A record written before the rules held (commissioned before its
// addition) still reads with every value as stored; only an edit of it is
// held to the rules, and it changes nothing when refused.
TEST_F(AbuRecordTest, AStoredAssetThatBreaksARuleReadsAsStored)
{
    TAbuItem stored = AssetPumpe();
    // The setter checks no rule: commissioning goes to three months before the investment month,
    // 24021 against 24024.
    stored.SetInbetriebnahme(stored.GetInvestdatum() - 3);
    const std::unique_ptr<TAbuItem> read = TAbuItem::CreateFromBlob(nullptr, stored.RecordBytes(), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Values(), stored.Values());
    TAssetValue value = read->Values();
    value.invest = 2000;
    // The new amount is valid by itself, but Apply judges the whole value, and the old
    // commissioning month in it still breaks a rule. Nothing is taken over, so Invest stays at
    // 1000.
    const auto result = read->Apply(value);
    EXPECT_EQ(result.field, TAssetField::Inbetriebnahme);
    EXPECT_EQ(double(read->GetInvest()), 1000);
    // Equal months keep the rule, so this single correction lets both changes through at once.
    value.inbetriebnahme = value.investdatum;
    EXPECT_TRUE(read->Apply(value).changed);
    EXPECT_EQ(double(read->GetInvest()), 2000);
}

} // namespace
