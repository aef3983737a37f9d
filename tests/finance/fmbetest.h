#pragma once
// The fixture of the subsidy and contribution tests: a model with the
// default horizon (five business years from January 2002, month 24024;
// period p is the year 2002 + p), an asset register, the defaults object,
// the result tables the items book into, and the checks that the planned
// balance sheet stays balanced.

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "model/currency.h"
#include "finance/foerder.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace fmbetest {

using finance::Extended;
using V = std::vector<double>;

inline constexpr int kJan2001 = 24012;
inline constexpr int kJan2002 = 24024;
inline constexpr int kJul2002 = 24030;
inline constexpr int kJan2003 = 24036;
inline constexpr int kJul2003 = 24042;
inline constexpr int kJul2006 = 24078;
inline constexpr int kJan2007 = 24084;

inline double Cents(Extended v)
{
    return std::round(double(v) * 100) / 100;
}

// The reports the items book into.
inline constexpr int kReports[] = {3, 4, 7, 9, 10, 11};

class FMBEFixture : public ::testing::Test {
protected:
    FMBEFixture() : m_model(m_folder.Path()), m_abus(m_model)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        m_context.model = &m_model;
        m_context.assets = &m_abus;
        m_properties = m_model.Options().Find<finance::TFMBEProperties>();
        if (!m_properties)
            m_properties = &m_model.Options().Register<finance::TFMBEProperties>(m_model.Time());
    }

    // An asset of a new group in the Zwischenablage with Invest and useful
    // life, written to the register; answers its id.
    std::int32_t NewAsset(Extended invest, std::int32_t lifeMonths)
    {
        const auto& loaded = m_abus.LoadGroups(finance::kKSTZwischenablage, false);
        EXPECT_FALSE(loaded.empty());
        finance::TAbuGroupe* group = m_abus.AddGroup(finance::kKSTZwischenablage, nullptr);
        finance::TAbuItem* asset = m_abus.NewAsset(*loaded.front(), *group);
        asset->SetInvest(invest);
        asset->SetNutzungsdauer(lifeMonths);
        const std::int32_t id = asset->GetID();
        m_abus.SaveChanges();
        m_abus.FreeGroups();
        return id;
    }

    // Fresh result tables; the items book in the first pass of a run.
    void Book(std::initializer_list<finance::TVorgabenObject*> items)
    {
        m_tables.clear();
        m_results.Clear();
        calc::TVari& vari = m_model.Vari();
        for (int number : kReports) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        if (m_inRun)
            m_inRun();
        m_row = 1;
        for (finance::TVorgabenObject* item : items)
            EXPECT_EQ(item->Calculate(finance::kVorgabenBook, m_row, &m_results, 0), 0);
        vari.EndRun();
    }

    // The five periods of a report row, to the cent.
    V Row(int report, int row) const
    {
        V values;
        for (int p = 1; p <= 5; ++p)
            values.push_back(Cents(m_tables.at(report)->GetValue(row, p)));
        return values;
    }

    // In every period the change of assets less liabilities is the result in
    // profit and loss, the bank balance and the funds flow move as the
    // liquidity plan's balance, and the totals are the sums of their rows.
    void ExpectBalanced() const
    {
        for (int p = 0; p < 5; ++p) {
            SCOPED_TRACE(testing::Message() << "period " << p + 1);
            const auto at = [&](int report, int row) { return Row(report, row)[std::size_t(p)]; };
            EXPECT_NEAR(at(3, 1) - at(3, 12), at(4, 1), 0.011);
            EXPECT_NEAR(at(3, 1), at(3, 5), 0.011);
            EXPECT_NEAR(at(3, 5), at(3, 9) + at(3, 11), 0.011);
            EXPECT_NEAR(at(3, 12), at(3, 13) + at(3, 20), 0.011);
            EXPECT_NEAR(at(3, 11), at(9, 22), 0.011);
            EXPECT_NEAR(at(7, 1), at(9, 22), 0.011);
            EXPECT_NEAR(at(9, 4), at(9, 22), 0.011);
        }
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    finance::TAbus m_abus;
    finance::TVorgabenContext m_context;
    finance::TFMBEProperties* m_properties = nullptr;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    int m_row = 1;
    // Runs in the run's variant before the items book.
    std::function<void()> m_inRun;
};

// Catches the entries handed to the dissolution.
class Registry final : public finance::TFMBERegistry {
public:
    void AddFM(const finance::TFMEntry& entry) override { fm.push_back(entry); }
    void AddBE(const finance::TBEEntry& entry) override { be.push_back(entry); }
    std::vector<finance::TFMEntry> fm;
    std::vector<finance::TBEEntry> be;
};

// Hand-made record bytes. Extended: eight little-endian mantissa bytes with
// the integer bit, then the sign and the 15-bit exponent (bias 16383).
inline const QByteArray kExt0 = QByteArray(10, '\0');
inline const QByteArray kExt1 = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});     // 1.0
inline const QByteArray kExtHalf = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});  // 0.5
inline const QByteArray kExt005 =
    testsupport::Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F}); // 0.05
inline const QByteArray kExt01 =
    testsupport::Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}); // 0.1
inline const QByteArray kExt1000 = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0xFA, 0x08, 0x40}); // 1.953125 * 2^9
inline const QByteArray kExtMinus1 = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF}); // -1.0
inline const QByteArray kExtNaN = QByteArray(10, char(0xFF));
inline const QByteArray kMarker = QByteArrayLiteral("1234554321");

inline QByteArray Block101(const QByteArray& text)
{
    QByteArray block(101, '\0');
    block[0] = char(text.size());
    block.replace(1, text.size(), text);
    return block;
}

// Base record: start month 7/2002 (24030 = 0x5DDE), 1000, unit 1, id 7,
// investment 4, "Zuschuss", no allocation (percentage 0, cost unit -1,
// kind 0, target -1).
inline QByteArray BaseRecord()
{
    using testsupport::Bytes;
    using testsupport::Le32;
    return testsupport::Join({Bytes({0xDE, 0x5D}), kExt1000, Bytes({0x01}), Le32(7), Le32(4), Block101("Zuschuss"),
                              kExt0, Bytes({0, 0}), Le32(0xFFFFFFFF), Bytes({0, 0, 0, 0}), Le32(0xFFFFFFFF)});
}

inline QByteArray Blob(const QByteArray& record)
{
    return testsupport::Le32(std::uint32_t(record.size())) + record;
}

} // namespace fmbetest
