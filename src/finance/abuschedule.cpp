// The schedules of one fixed asset: its book value at a month, and in the
// run the month-by-month depreciation (AfA), imputed depreciation and
// imputed interest, with the bookings of investment, payments, own work and
// a premature disposal into the result tables.
//
// Months map to plan periods by P(t) = MonthToPeriod(t) + 1 (from 1). The
// month loop adds up what each plan period receives and books the sums once
// per period: a table cell, an imputed series and a drill-down record get
// the same total as month by month, with a fraction of the work.

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/groupcalc.h"

#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace finance {

namespace {

using calc::TKumuFeld;

// Rows of the standard layouts (calc/reportlayouts.cpp) that the assets
// book into.
struct Bilanz { // report 3 "Planbilanz"
    enum : int {
        Aktiva = 1, Anlagevermoegen = 2, Sachanlagen = 3, Umlaufvermoegen = 5, Guthaben = 11, Passiva = 12,
        Eigenkapital = 13, ZweckgebRuecklage = 15, Ertragszuschuesse = 20, SonderpostenInvest = 23,
        Verbindlichkeiten = 25, LuL = 27
    };
};
struct GuV { // report 4 "Gewinn- und Verlustrechnung"
    enum : int {
        GewinnVerlust = 1, ErgebnisGewGeschaeft = 2, Betriebsergebnis = 3, Umsatzerloese = 4,
        AufloesungZuschuesse = 6, Eigenleistungen = 8, Abschreibungen = 11, AoErgebnis = 18, AoErtraege = 19,
        AoAufwendungen = 20
    };
};
struct BE { // report 2 "Betriebsergebnis"
    enum : int {
        Betriebsergebnis = 1, Umsatzerloese = 2, AufloesungZuschuesse = 4, Eigenleistungen = 6, Abschreibungen = 9
    };
};
struct KFR { // report 7 "Kapitalflußrechnung"
    enum : int {
        Nettogeldvermoegen = 1, Jahresergebnis = 3, Abschreibungen = 4, AufloesungZuschuesse = 5, AoInnen = 6,
        Investitionen = 7, Zugaenge = 8, Abgaenge = 9, Aussenfinanzierung = 10, AoAussen = 13
    };
};
struct Liqui { // report 9 "Liquiditätsplan"; its last row is "SALDO"
    enum : int { Einzahlungen = 4, SonstigeEinzahlungen = 11, Auszahlungen = 12, Investitionen = 13 };
};
struct Kostenarten { // report 6
    enum : int { Gesamt = 1, Kalkulatorisch = 2, KalkAbschreibungen = 3, KalkZinsen = 4 };
};
struct Ausgabewirksam { // report 16
    enum : int { Jahresergebnis = 2, NichtAusgaben = 3, AfaSachanlagen = 4 };
};

// Drill-down source pairs of the asset bookings.
constexpr std::uint8_t kDDPayment = 51;        // payments: 51 / 51
constexpr std::uint8_t kDDSpecialItem = 214;   // counter-entry of an asset without payment
constexpr std::uint8_t kDDSonderposten = 216;  //   ... into the special item
constexpr std::uint8_t kDDRuecklage = 215;     //   ... into the earmarked reserve
constexpr std::uint8_t kDDRelease = 213;       // its release into the profit and loss: 213 / 1
constexpr std::uint8_t kDDReleaseSecond = 1;
constexpr std::uint8_t kDDDepreciation = 8;    // the depreciation: 8 / 5
constexpr std::uint8_t kDDDepreciationSecond = 5;

// Month arithmetic stays far from the ends of int: a useful life of two
// billion months still gives a month far beyond any horizon.
constexpr long long kMonthBound = 1 << 29;

int PeriodOf(const model::TTime& time, long long month)
{
    return time.MonthToPeriod(int(std::clamp(month, -kMonthBound, kMonthBound))) + 1;
}

// The asset's project: its register's model, else the current one.
structure::TPlanModel& ModelOf(const TAbus* owner)
{
    return owner ? owner->Model() : structure::CurrentModel();
}
const model::TTime& TimeOf(const TAbus* owner)
{
    return ModelOf(owner).Time();
}
calc::TVari& VariOf(const TAbus* owner)
{
    return ModelOf(owner).Vari();
}
calc::TDrillDown& DrillDownOf(const TAbus* owner)
{
    return ModelOf(owner).DrillDown();
}

// What one asset books into: the run's result tables, the asset's row
// chains of the reports 0 and 5, the columns of the plan periods and the
// drill-down records with the asset's names and ids.
class TPosting {
public:
    TPosting(const TAbuItem& item, const model::TNode* node, calc::TCalcResults* results)
        : m_periods(TimeOf(item.GetOwner()).GetPeriodCount()), m_vari(VariOf(item.GetOwner())),
          m_drillDown(DrillDownOf(item.GetOwner()))
    {
        for (calc::TReportNumber report : {calc::kReportAnlagevermoegen, calc::kReportBetriebsergebnis,
                                           calc::kReportPlanbilanz, calc::kReportGuV, calc::kReportInvestitionsplan,
                                           calc::kReportKostenarten, calc::kReportKapitalfluss,
                                           calc::kReportLiquiditaet, calc::kReportAusgabewirksam})
            m_tables[std::size_t(report)] = calc::FindResultTable(results, report);
        const TAbus* owner = item.GetOwner();
        m_chain0 = Chain(m_tables[calc::kReportAnlagevermoegen], owner ? owner->AVTableRow0() : 0);
        m_chain5 = Chain(m_tables[calc::kReportInvestitionsplan], owner ? owner->AVTableRow5() : 0);
        m_collecting = m_drillDown.IsActive(true);
        if (m_collecting) {
            m_names = QStringList{item.GetName(), node ? node->GetCaption() : QString()};
            m_ids = {item.GetID(), item.GetKST()};
        }
    }

    // Adds the value to the rows of the report in the column of the plan
    // period; nothing outside the horizon or without the table.
    void Book(int report, std::initializer_list<int> rows, int period, Extended value) const
    {
        TKumuFeld* table = m_tables[std::size_t(report)];
        const int column = Column(period);
        if (!table || column < 1)
            return;
        for (int row : rows)
            table->AddValue(row, column, value);
    }
    // The same into the report's last row ("SALDO" of the liquidity plan).
    void BookLastRow(int report, int period, Extended value) const
    {
        if (const TKumuFeld* table = m_tables[std::size_t(report)])
            Book(report, {int(table->GetRowCount())}, period, value);
    }
    // The same into the asset's row and every row above it in report 0 or 5.
    void BookChain(int report, int period, Extended value) const
    {
        TKumuFeld* table = m_tables[std::size_t(report)];
        const int column = Column(period);
        if (!table || column < 1)
            return;
        for (int row : report == calc::kReportAnlagevermoegen ? m_chain0 : m_chain5)
            table->AddValue(row, column, value);
    }

    bool Collecting() const { return m_collecting; }
    void DrillDown(std::uint8_t source0, Extended value, int periodIndex, std::uint8_t source1) const
    {
        if (m_collecting)
            m_drillDown.AddValue(source0, value, periodIndex, m_names, m_ids, source1);
    }
    // One record with a value per plan period; none when all are 0.
    void DrillDown(std::uint8_t source0, const std::vector<Extended>& values, std::uint8_t source1) const
    {
        if (!m_collecting || std::all_of(values.begin(), values.end(), [](Extended v) { return v == 0; }))
            return;
        model::TRealList series(int(values.size()));
        for (std::size_t p = 0; p < values.size(); ++p)
            series.SetItem(int(p), values[p]);
        m_drillDown.AddValues(source0, &series, m_names, m_ids, source1);
    }
    // The value in every period index from first to the last period.
    void DrillDownFrom(std::uint8_t source0, Extended value, int first, std::uint8_t source1) const
    {
        for (int p = std::max(first, 0); m_collecting && p < m_periods; ++p)
            DrillDown(source0, value, p, source1);
    }
    void Flush() const
    {
        if (m_collecting)
            m_drillDown.Flush();
    }

private:
    int Column(int period) const
    {
        return period >= 1 && period <= m_periods ? m_vari.GetColumn(period) : 0;
    }

    // The row and each row above it up to the top level.
    static std::vector<int> Chain(const TKumuFeld* table, int row)
    {
        std::vector<int> rows;
        for (const model::TNode* node = table && row > 0 ? table->GetRowNode(row) : nullptr;
             node && node->GetNumber() != 0; node = node->GetParent())
            rows.push_back(node->GetNumber());
        return rows;
    }

    int m_periods;
    const calc::TVari& m_vari;
    calc::TDrillDown& m_drillDown;
    std::array<TKumuFeld*, calc::kReportCount> m_tables{};
    std::vector<int> m_chain0;
    std::vector<int> m_chain5;
    bool m_collecting = false;
    QStringList m_names;
    std::vector<std::int32_t> m_ids;
};

// Adds the per-period amounts into a series at the period index.
void AddInto(model::TRealList* series, const std::vector<Extended>& values)
{
    if (!series)
        return;
    for (std::size_t p = 0; p < values.size(); ++p)
        if (values[p] != 0)
            series->SetItem(int(p), series->GetItem(int(p)) + values[p]);
}

} // namespace

Extended TAbuItem::CalcInterestBase(int month) const
{
    const model::TKalkKost& settings = ModelOf(m_owner).KalkKost();
    // Each interest year takes the rate of the period that holds its twelfth
    // month.
    const Extended rate = settings.GetInterestRate(PeriodOf(TimeOf(m_owner), (long long)month + 12) - 1);
    Extended base = 0;
    if (settings.GetInterestMethod() == model::kInterestMeanValue)
        base = m_zinsRest / 2;
    else if (settings.GetInterestDate() == model::kInterestDateStart)
        base = m_zinsRest;
    else if (settings.GetInterestDate() == 2) // the middle of the interest year
        base = m_zinsRest - 6 * m_zinsRestRate;
    else
        base = m_zinsRest - 12 * m_zinsRestRate;
    const Extended interest = rate * base / 12;
    if (interest < 0 || (IsOhneZahlung() && IsSonderposten()))
        return 0;
    return interest;
}

namespace {

// The disposal in plan period q (before the horizon when q < 1) after the
// month's depreciation: the book value goes, the proceeds come in.
void BookDisposal(TPosting& posting, int q, Extended bookValue, Extended proceeds)
{
    const Extended gain = proceeds - bookValue;
    if (q >= 1) {
        posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva}, q, gain);
        posting.Book(calc::kReportPlanbilanz, {Bilanz::Anlagevermoegen, Bilanz::Sachanlagen}, q, -bookValue);
        posting.Book(calc::kReportPlanbilanz, {Bilanz::Umlaufvermoegen, Bilanz::Guthaben}, q, proceeds);
        posting.BookChain(calc::kReportAnlagevermoegen, q, -bookValue);
        if (gain != 0) {
            const int extraordinary = gain > 0 ? GuV::AoErtraege : GuV::AoAufwendungen;
            posting.Book(calc::kReportGuV, {GuV::GewinnVerlust, GuV::AoErgebnis, extraordinary}, q, gain);
        }
        posting.Book(calc::kReportKapitalfluss, {KFR::Nettogeldvermoegen}, q, proceeds);
        posting.Book(calc::kReportKapitalfluss, {KFR::Jahresergebnis}, q, gain);
        posting.Book(calc::kReportKapitalfluss, {KFR::AoInnen}, q, -gain);
        posting.Book(calc::kReportKapitalfluss, {KFR::Investitionen, KFR::Abgaenge}, q, bookValue);
        posting.Book(calc::kReportKapitalfluss, {KFR::Aussenfinanzierung, KFR::AoAussen}, q, gain);
        posting.Book(calc::kReportLiquiditaet, {Liqui::Einzahlungen, Liqui::SonstigeEinzahlungen}, q, proceeds);
        posting.BookLastRow(calc::kReportLiquiditaet, q, proceeds);
    } else {
        posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen},
                     1, -bookValue);
        posting.BookChain(calc::kReportAnlagevermoegen, 1, -bookValue);
    }
}

// The depreciation r of plan period p; with a special item (zs) its
// release as the asset wears out.
void BookDepreciation(TPosting& posting, int p, Extended r, bool zs)
{
    posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen}, p,
                 -r);
    posting.Book(calc::kReportGuV,
                 {GuV::GewinnVerlust, GuV::ErgebnisGewGeschaeft, GuV::Betriebsergebnis, GuV::Abschreibungen}, p,
                 -r);
    posting.Book(calc::kReportAusgabewirksam, {Ausgabewirksam::Jahresergebnis}, p, -r);
    posting.Book(calc::kReportAusgabewirksam, {Ausgabewirksam::NichtAusgaben, Ausgabewirksam::AfaSachanlagen},
                 p, r);
    posting.Book(calc::kReportBetriebsergebnis, {BE::Betriebsergebnis, BE::Abschreibungen}, p, -r);
    posting.Book(calc::kReportKapitalfluss, {KFR::Jahresergebnis}, p, -r);
    posting.Book(calc::kReportKapitalfluss, {KFR::Abschreibungen}, p, r);
    posting.BookChain(calc::kReportAnlagevermoegen, p, -r);
    if (zs) {
        // The special item is released as the asset wears out.
        posting.Book(calc::kReportPlanbilanz,
                     {Bilanz::Passiva, Bilanz::Ertragszuschuesse, Bilanz::SonderpostenInvest}, p, -r);
        posting.Book(calc::kReportGuV,
                     {GuV::GewinnVerlust, GuV::ErgebnisGewGeschaeft, GuV::Betriebsergebnis,
                      GuV::Umsatzerloese, GuV::AufloesungZuschuesse},
                     p, r);
        posting.Book(calc::kReportBetriebsergebnis,
                     {BE::Betriebsergebnis, BE::Umsatzerloese, BE::AufloesungZuschuesse}, p, r);
        posting.Book(calc::kReportKapitalfluss, {KFR::Jahresergebnis}, p, r);
        posting.Book(calc::kReportKapitalfluss, {KFR::AufloesungZuschuesse}, p, -r);
    }
}

} // namespace

Extended TAbuItem::CalcAfaSchedule(int month, const model::TNode* node, int full, TImputedSeries group,
                                   TImputedSeries costCentre, calc::TCalcResults* results)
{
    const model::TTime& time = TimeOf(m_owner);
    const int periods = time.GetPeriodCount();
    const int life = m_nutzungsdauer;
    const int start = m_inbetriebnahme;
    if (life < 1 || PeriodOf(time, start) > periods)
        return 0;
    if (m_afaArt != kAfaKeine && PeriodOf(time, (long long)start + life) < 1)
        return 0;

    const Extended base = m_invest + m_eigenleistung;
    const Extended afa = m_afaArt == kAfaKeine ? 0 : base / life;

    if (month != -1) {
        // The book value after the AfA of month: the commissioning month is
        // depreciated in full, and a disposal leaves nothing from the month
        // before it on.
        if (month < start)
            return base;
        const long long months = std::min<long long>(life, (long long)month - start + 1);
        if (m_abgang.vorzeitig && m_abgang.month <= start + months)
            return 0;
        if (months >= life)
            return 0;
        return std::max<Extended>(0, base - months * (base / life));
    }

    // The schedule.
    const model::TKalkKost& settings = ModelOf(m_owner).KalkKost();
    const bool replacement = settings.GetBasis() == model::kBasisReplacement;
    const bool residual = settings.GetInterestMethod() != model::kInterestMeanValue;
    const bool zs = IsOhneZahlung() && IsSonderposten();

    Extended bookValue = base;
    m_zinsRest = m_kreditanteil > 0 ? base - m_kreditanteil : base;
    if (m_zinsRest < 0)
        m_zinsRest = 0;
    m_zinsRestRate = m_afaArt == kAfaKeine ? 0 : m_zinsRest / life;
    Extended imputedAfa = afa;
    Extended replacementBase = base;
    const Extended growth = 1 + m_preissteigerung;

    TPosting posting(*this, node, results);
    std::vector<Extended> afaOf(std::size_t(periods), 0);
    std::vector<Extended> imputedAfaOf(std::size_t(periods), 0);
    std::vector<Extended> interestOf(std::size_t(periods), 0);
    Extended afaBefore = 0;

    int s = start;
    int q = PeriodOf(time, s);
    Extended interest = CalcInterestBase(s - 1);
    int j = 1;
    for (int i = 1; i <= life && q <= periods; ++i) {
        // Pending events once per interest year keep the run's cancel button
        // alive without costing the month loop.
        if (j == 1)
            platform::Ui().ProcessEvents();
        bookValue -= afa;
        if (residual)
            m_zinsRest -= m_zinsRestRate;
        if (q >= 1) {
            afaOf[std::size_t(q - 1)] += afa;
            imputedAfaOf[std::size_t(q - 1)] += imputedAfa;
            interestOf[std::size_t(q - 1)] += interest;
        } else {
            afaBefore += afa;
        }
        if (++j > 12) {
            interest = CalcInterestBase(s);
            j = 1;
            if (replacement) {
                replacementBase *= growth;
                if (m_afaArt != kAfaKeine)
                    imputedAfa = replacementBase / life;
            }
        }
        if (m_abgang.vorzeitig && m_abgang.month <= s) {
            // The disposal after the month's AfA.
            const Extended proceeds = full == 1 ? m_abgang.erloes : 0;
            BookDisposal(posting, q, bookValue, proceeds);
            break;
        }
        ++s;
        q = PeriodOf(time, s);
    }

    // What was depreciated before the horizon lowers the opening values.
    if (afaBefore != 0) {
        posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen}, 1,
                     -afaBefore);
        posting.BookChain(calc::kReportAnlagevermoegen, 1, -afaBefore);
    }

    // The plan periods' sums.
    std::vector<Extended> specialItem(std::size_t(periods), 0);
    std::vector<Extended> negatedAfa(std::size_t(periods), 0);
    Extended released = 0;
    for (int p = 1; p <= periods; ++p) {
        const Extended r = afaOf[std::size_t(p - 1)];
        if (r != 0)
            BookDepreciation(posting, p, r, zs);
        const Extended m = imputedAfaOf[std::size_t(p - 1)];
        posting.Book(calc::kReportKostenarten,
                     {Kostenarten::Gesamt, Kostenarten::Kalkulatorisch, Kostenarten::KalkAbschreibungen}, p, m);
        if (!zs)
            posting.Book(calc::kReportKostenarten,
                         {Kostenarten::Gesamt, Kostenarten::Kalkulatorisch, Kostenarten::KalkZinsen}, p,
                         interestOf[std::size_t(p - 1)]);
        // In the drill-down of the special item each period's release stays
        // in every later period, as in the balance sheet.
        released += r;
        specialItem[std::size_t(p - 1)] = -released;
        negatedAfa[std::size_t(p - 1)] = -r;
    }

    AddInto(costCentre.afa, imputedAfaOf);
    AddInto(costCentre.zins, interestOf);
    AddInto(group.afa, imputedAfaOf);
    AddInto(group.zins, interestOf);
    if (TDDList* list = m_owner ? m_owner->DDList() : nullptr)
        for (int p = 0; p < periods; ++p)
            if (imputedAfaOf[std::size_t(p)] != 0 || interestOf[std::size_t(p)] != 0)
                list->AddValues(-1, p, imputedAfaOf[std::size_t(p)], interestOf[std::size_t(p)]);

    if (posting.Collecting()) {
        if (zs) {
            posting.DrillDown(kDDSpecialItem, specialItem, kDDSonderposten);
            posting.DrillDown(kDDRelease, afaOf, kDDReleaseSecond);
        }
        posting.DrillDown(kDDDepreciation, negatedAfa, kDDDepreciationSecond);
        posting.Flush();
    }
    return bookValue;
}

Extended TAbuItem::CalcBookings(int month, const model::TNode* node, int full, TImputedSeries group,
                                TImputedSeries costCentre, calc::TCalcResults* results)
{
    const model::TTime& time = TimeOf(m_owner);
    if (month == -999)
        return m_investdatum < time.GetBeginMonth() ? m_invest : 0;
    if (month != -1) {
        if (month < m_investdatum)
            return 0;
        if (month < m_inbetriebnahme)
            return m_invest; // own work is capitalised at commissioning
        if (m_nutzungsdauer < 1 || m_afaArt == kAfaKeine)
            return m_invest + m_eigenleistung;
        if (m_afaArt <= 2)
            return CalcAfaSchedule(month, node, full, group, costCentre, results);
        return 0;
    }

    const int periods = time.GetPeriodCount();
    const int invested = PeriodOf(time, m_investdatum);
    const bool investedInHorizon = invested >= 1 && invested <= periods;
    // An asset invested before the horizon still counts when its life reaches
    // into it (or it is not depreciated at all).
    const bool early = m_afaArt == kAfaKeine || PeriodOf(time, (long long)m_inbetriebnahme + m_nutzungsdauer) >= 1;
    TPosting posting(*this, node, results);

    if (full == 1) {
        // Payments.
        if (IsOhneZahlung()) {
            posting.BookChain(calc::kReportInvestitionsplan, invested, m_invest);
        } else {
            for (int k = 0; k < kPaymentPeriods; ++k) {
                const int p = invested + k;
                if (p < 1 || p > periods)
                    continue;
                const Extended amount = m_zahlungsplan[std::size_t(k)] * m_invest / 100;
                if (amount <= 0)
                    continue;
                posting.BookChain(calc::kReportInvestitionsplan, p, amount);
                posting.Book(calc::kReportLiquiditaet, {Liqui::Auszahlungen, Liqui::Investitionen}, p, -amount);
                posting.BookLastRow(calc::kReportLiquiditaet, p, -amount);
                posting.Book(calc::kReportPlanbilanz,
                             {Bilanz::Aktiva, Bilanz::Umlaufvermoegen, Bilanz::Guthaben, Bilanz::Passiva,
                              Bilanz::Verbindlichkeiten, Bilanz::LuL},
                             p, -amount);
                posting.DrillDown(kDDPayment, -amount, p - 1, kDDPayment);
            }
        }

        // The investment.
        if (investedInHorizon) {
            posting.BookChain(calc::kReportAnlagevermoegen, invested, m_invest);
            if (IsOhneZahlung()) {
                posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen},
                             invested, m_invest);
                if (IsSonderposten()) {
                    posting.Book(calc::kReportPlanbilanz,
                                 {Bilanz::Passiva, Bilanz::Ertragszuschuesse, Bilanz::SonderpostenInvest}, invested,
                                 m_invest);
                    posting.DrillDownFrom(kDDSpecialItem, m_invest, invested - 1, kDDSonderposten);
                } else {
                    posting.Book(calc::kReportPlanbilanz,
                                 {Bilanz::Passiva, Bilanz::Eigenkapital, Bilanz::ZweckgebRuecklage}, invested,
                                 m_invest);
                    posting.DrillDownFrom(kDDSpecialItem, m_invest, invested - 1, kDDRuecklage);
                }
            } else {
                posting.Book(calc::kReportKapitalfluss, {KFR::Nettogeldvermoegen, KFR::Investitionen, KFR::Zugaenge},
                             invested, -m_invest);
                posting.Book(calc::kReportPlanbilanz,
                             {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen, Bilanz::Passiva,
                              Bilanz::Verbindlichkeiten, Bilanz::LuL},
                             invested, m_invest);
            }
        } else if (invested < 1 && early) {
            posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen}, 1,
                         m_invest);
            if (IsOhneZahlung() && IsSonderposten()) {
                // The special item stands at what the months before the
                // horizon have not yet released.
                Extended rest = m_invest;
                if (m_nutzungsdauer >= 1) {
                    const long long before = std::max<long long>(0, (long long)time.GetBeginMonth() - m_inbetriebnahme);
                    rest = m_invest - Extended(before) * m_invest / m_nutzungsdauer;
                }
                if (rest < 0)
                    rest = 0;
                posting.Book(calc::kReportPlanbilanz,
                             {Bilanz::Passiva, Bilanz::Ertragszuschuesse, Bilanz::SonderpostenInvest}, 1, rest);
                posting.DrillDownFrom(kDDSpecialItem, m_invest, 0, kDDSonderposten);
            } else if (IsOhneZahlung()) {
                posting.Book(calc::kReportPlanbilanz,
                             {Bilanz::Passiva, Bilanz::Eigenkapital, Bilanz::ZweckgebRuecklage}, 1, m_invest);
                posting.DrillDownFrom(kDDSpecialItem, m_invest, 0, kDDRuecklage);
            }
            posting.BookChain(calc::kReportAnlagevermoegen, 1, m_invest);
        }

        // Own work, capitalised at commissioning.
        if (m_eigenleistung > 0) {
            const int commissioned = PeriodOf(time, m_inbetriebnahme);
            const Extended work = m_eigenleistung;
            if (commissioned >= 1 && commissioned <= periods) {
                posting.BookChain(calc::kReportAnlagevermoegen, commissioned, work);
                if (IsOhneZahlung()) {
                    posting.Book(calc::kReportPlanbilanz,
                                 {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen, Bilanz::Passiva,
                                  Bilanz::Eigenkapital, Bilanz::ZweckgebRuecklage},
                                 commissioned, work);
                } else {
                    posting.Book(calc::kReportPlanbilanz,
                                 {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen}, commissioned, work);
                    posting.Book(calc::kReportGuV,
                                 {GuV::GewinnVerlust, GuV::ErgebnisGewGeschaeft, GuV::Betriebsergebnis,
                                  GuV::Eigenleistungen},
                                 commissioned, work);
                    posting.Book(calc::kReportBetriebsergebnis, {BE::Betriebsergebnis, BE::Eigenleistungen},
                                 commissioned, work);
                }
            } else if (commissioned < 1 && early) {
                posting.Book(calc::kReportPlanbilanz, {Bilanz::Aktiva, Bilanz::Anlagevermoegen, Bilanz::Sachanlagen},
                             1, work);
                posting.BookChain(calc::kReportAnlagevermoegen, 1, work);
            }
        }
        posting.Flush();
    } else {
        // A transfer slice from an asset under construction: its payments
        // and its disposal belong to that asset.
        if (investedInHorizon)
            posting.BookChain(calc::kReportAnlagevermoegen, invested, m_invest);
        else if (invested < 1 && early)
            posting.BookChain(calc::kReportAnlagevermoegen, 1, m_invest);
    }

    if (m_afaArt <= 2)
        return CalcAfaSchedule(-1, node, full, group, costCentre, results);
    return 0;
}

Extended TAbuItem::CalcWithTransfers(int month, const model::TNode* node, bool withTransfers, TImputedSeries group,
                                     TImputedSeries costCentre, calc::TCalcResults* results)
{
    Extended result = CalcBookings(month, node, 1, group, costCentre, results);
    if (!withTransfers || !m_owner)
        return result;
    const QString file = m_owner->FindWorkFile(kAucTransactionTable);
    if (!QFileInfo::exists(file))
        return result;

    platform::db::Query query(m_owner->Db());
    query.SetSql(QStringLiteral("SELECT * FROM %1 WHERE (dest_id = :dest_id) ORDER BY datum")
                     .arg(platform::db::QuoteIdentifier(file)));
    query.SetParam(QStringLiteral("dest_id"), m_id);
    query.Open();
    bool slice = false;
    for (; !query.Eof(); query.Next()) {
        const double amount = query.FieldByName(QStringLiteral("wert")).AsFloat();
        if (!std::isfinite(amount))
            continue;
        if (!slice) {
            // From here on the object is one transfer slice after the other.
            m_eigenleistung = 0;
            m_beitragsanteil = {};
            m_foerderanteil = {};
            m_kreditanteil = 0;
            m_flags = kAbuNewAsset;
            m_zahlungsplan = {};
            m_zahlungsplan[0] = 100;
            slice = true;
        }
        const int datum = std::clamp(query.FieldByName(QStringLiteral("datum")).AsInteger(), 0, 0xFFFF);
        m_inbetriebnahme = std::uint16_t(std::max<int>(m_inbetriebnahme, datum));
        m_investdatum = std::uint16_t(datum);
        m_invest = amount;
        result += CalcBookings(month, node, 0, group, costCentre, results);
    }
    return result;
}

} // namespace finance
