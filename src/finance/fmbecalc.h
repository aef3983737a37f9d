#pragma once
// The dissolution ("Auflösung") of subsidies and contributions in one variant
// pass of the run. The items hand themselves to a TFMBECalcList
// (TFMBERegistry, foerder.h); the list makes one object per subsidy or
// contribution, computes per planning period its release, the change of its
// remaining balance and the imputed-interest relief, and books them into the
// reports and, through booking requests, onto the cost-centre sheet and the
// cost units. The list lives only for the pass.
//
// The series (period index from 0, the horizon's count of periods):
//   release   released amount per period (grant income: revenue)
//   balance   change of the remaining balance per period, the amount at the
//             receipt included; accumulated to the remaining balance after
//             the grant-income booking
//   interest  imputed interest per period, lowered by the financed capital's
//             interest: negative for a positive amount (a relief)
//
// The receipt itself is not the dissolution's: the items book their cash and
// their balance item together (foerder.h, beitrag.h), and a receipt before
// the horizon is carried by the opening balance with what is left of it at
// the horizon's start. So the planned balance sheet gets from here only the
// releases inside the horizon, each lowering the balance item by what the
// profit and loss statement gains. A grant-income subsidy received inside the
// horizon whose receipt the item did not book (not liquidity-effective) has
// no balance item to release: its balance-sheet and profit-and-loss bookings
// are left out; its cost accounting stays. An earmarked reserve is never
// released, so the reserve treatment books nothing into the balance sheet.
//
// Only the user-interface thread uses the list; its loops let pending window
// messages run.

#include "finance/foerder.h"
#include "model/reallist.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
}

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;

// The flags of a dissolution object (the set F of its series computation).
inline constexpr int kFMBEContributionBalance = 0x01;
inline constexpr int kFMBEContributionCost = 0x02;
inline constexpr int kFMBESubsidyBalance = 0x04;
inline constexpr int kFMBESubsidyCost = 0x08;
inline constexpr int kFMBEBookCostUnits = 0x10;

// The base of one dissolution.
class TFMBEObject {
public:
    explicit TFMBEObject(structure::TPlanModel& model);
    virtual ~TFMBEObject();
    TFMBEObject(const TFMBEObject&) = delete;
    TFMBEObject& operator=(const TFMBEObject&) = delete;

    // The base computes the three series for the flag set; the subsidy and
    // the contribution ignore the flags (the list passes 0), book, and
    // compute with the flags they choose.
    virtual void Calculate(calc::TCalcResults* results, int flags);

    // nullptr when the last computation made no such series.
    const model::TRealList* Release() const { return m_release.get(); }
    const model::TRealList* Balance() const { return m_balance.get(); }
    const model::TRealList* Interest() const { return m_interest.get(); }
    int GetStartMonth() const { return m_startMonth; }
    std::int32_t GetDuration() const { return m_duration; }
    int GetFlags() const { return m_flags; }
    Extended GetAmount() const { return m_amount; }
    std::int32_t GetInvestment() const { return m_investment; }
    int GetCommissioningMonth() const { return m_commissioningMonth; }
    std::int32_t GetCostDuration() const { return m_costDuration; }
    std::int32_t GetCostCentre() const { return m_costCentre; }
    const QString& GetName() const { return m_name; }
    std::int32_t GetID() const { return m_id; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    bool IsReceiptBooked() const { return m_receiptBooked; }

protected:
    friend class TFMBECalcList;

    // The series for the flag set F (the object's fields give amount,
    // duration and start month).
    void ComputeSeries(int flags);
    // The monthly imputed interest of month x with the remaining amount.
    Extended MonthlyInterest(int month, Extended remaining, Extended monthlyRelease) const;
    // Records a series under the object's id and name (nothing when missing
    // or all 0).
    void RecordDrillDown(const model::TRealList* series, std::uint8_t source0, std::uint8_t source1) const;
    // The period of the receipt in the horizon, or -1 before it; the
    // horizon's count after it.
    int ReceiptPeriod() const;
    // Books the grant-income release: per period the release into the
    // results, the rows of the sheet that the balance item lowers, then the
    // accumulation of the balance series.
    void BookGrantRelease(calc::TCalcResults* results, int balanceRow, bool contribution);
    // Report 6: the imputed interest into rows 1, 2 and 4.
    void BookInterestReport(calc::TCalcResults* results) const;
    // Creates, books and frees one request per part onto reports 1 and 8,
    // with the drill-down writer on the cost-unit cube while it books.
    struct TCostPart {
        std::int32_t kind;
        const model::TRealList* series;
        std::int32_t flags;
    };
    void BookCostUnits(calc::TCalcResults* results, std::int32_t costCentre, const TUmlageInfo& first,
                       const TUmlageInfo& second, std::initializer_list<TCostPart> parts) const;
    // The drill-down sources of a cost unit's share by booking kind.
    virtual bool CostUnitSources(std::int32_t kind, std::uint8_t& source0, std::uint8_t& source1) const = 0;

    structure::TPlanModel& m_model;
    std::unique_ptr<model::TRealList> m_release;
    std::unique_ptr<model::TRealList> m_balance;
    std::unique_ptr<model::TRealList> m_interest;
    int m_startMonth = 0;
    std::int32_t m_duration = 0;
    int m_flags = 0;
    Extended m_amount = 0;
    std::int32_t m_investment = -1;
    int m_commissioningMonth = 0;
    std::int32_t m_costDuration = 0;
    std::int32_t m_costCentre = -1;
    QString m_name;
    std::int32_t m_id = -1;
    std::int32_t m_months = 0;
    TUmlageInfo m_umlage{0, -1, 0, -1};
    bool m_receiptBooked = false;
};

// The dissolution of a subsidy.
class TFMObject final : public TFMBEObject {
public:
    using TFMBEObject::TFMBEObject;
    void Calculate(calc::TCalcResults* results, int flags) override;

    std::uint8_t GetBalanceTreatment() const { return m_treatment; }
    const TUmlageInfo& GetSecondUmlage() const { return m_secondUmlage; }
    bool IsPercent() const { return m_percent; }

private:
    friend class TFMBECalcList;

    // Reads the linked asset, checks the amount and resolves the allocation;
    // false: the object is dropped.
    bool Prepare(TAbus* assets, bool overUsefulLife);
    bool CostUnitSources(std::int32_t kind, std::uint8_t& source0, std::uint8_t& source1) const override;

    std::uint8_t m_treatment = 0;
    TUmlageInfo m_secondUmlage{0, -1, 0, -1};
    bool m_percent = false;
};

// The dissolution of a contribution.
class TBEObject final : public TFMBEObject {
public:
    using TFMBEObject::TFMBEObject;
    void Calculate(calc::TCalcResults* results, int flags) override;

    std::uint8_t GetBalanceTreatment() const { return m_treatment; }

private:
    friend class TFMBECalcList;
    bool CostUnitSources(std::int32_t kind, std::uint8_t& source0, std::uint8_t& source1) const override;

    std::uint8_t m_treatment = 0;
};

// FMBECalcList: the dissolutions of one variant pass, in the order of
// registration; owns its objects.
class TFMBECalcList final : public TFMBERegistry {
public:
    // assets: the register the subsidies' investments are read from; nullptr
    // reaches no asset.
    TFMBECalcList(structure::TPlanModel& model, TAbus* assets);
    ~TFMBECalcList() override;

    // A subsidy: nothing for the amount 0; dropped when its percentage finds
    // no asset or gives nothing.
    void AddFM(const TFMEntry& entry) override;
    // A contribution: nothing unless the amount is above 0.
    void AddBE(const TBEEntry& entry) override;
    // Every object in order: pending window messages, then its Calculate.
    void Calculate(calc::TCalcResults* results);

    int Count() const { return int(m_objects.size()); }
    const TFMBEObject& Object(int index) const { return *m_objects[std::size_t(index)]; }

private:
    structure::TPlanModel& m_model;
    TAbus* m_assets;
    std::vector<std::unique_ptr<TFMBEObject>> m_objects;
};

// Round(12 / rate) with halves to the even neighbour; 0 unless the rate is
// above 0; months beyond the int32 range are cut to it.
std::int32_t ReleaseMonths(Extended yearlyRate);

} // namespace finance
