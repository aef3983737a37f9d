#pragma once
// The financing items of the transaction database: subsidies (kind 0),
// contributions (kind 1), loans (kind 2, kredit.h) and current-account
// credits (kind 3) share this base. An item is one row of its kind's table;
// everything it knows about itself is one packed record in the row's blob
// column VALUES.
//
// Blob (VALUES), little-endian:
//    0    4  int32 record size S
//    4    S  the record: the base record below, then the kind's own part
//
// Base record, 146 bytes, no padding:
//    0    2  start month (uint16 month index): payout, receipt or access
//    2   10  amount, 10-byte extended
//   12    1  unit (how the amount was entered; the kind's codes)
//   13    4  id, int32
//   17    4  linked investment: an asset id of the asset register, -1 none
//   21  101  name: length byte and 100 Windows-1252 characters
//  122   24  allocation (TUmlageInfo, kstinhalt.h)
//
// Allocation kinds of the items: 0 none, 1 onto a cost unit (node id), 2 by
// a cost-unit parameter (id), 3 onto a cost-unit group (id), 4 through the
// linked investment (an asset id, no use count).
//
// An edit follows model/edit.h: each kind offers its value type (the base
// fields of TVorgabenValues and its own), Values, Check (its rules),
// StoreValues and Apply. StoreValues takes the whole value in one step and
// moves the item's links with it: the investment link's share moves between
// assets and the allocation's use counts move, so each confirmed edit moves
// them exactly once, inside the change watcher's change. The plain setters
// below only store (the loader and the tests use them).
//
// An item read from a file is not held to its kind's rules while it loads: it
// keeps its values as stored, BrokenRule names the first rule it breaks, and
// its dialog asks for the correction at OK.
//
// Calculate answers three uses: period -1 books the item into the result
// tables of the current variant (rows counted on the caller's counter),
// -999 answers the part before the planning horizon, any other value is a
// month index and answers the balance at the end of that month.
//
// Only the user-interface thread uses the items.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/options.h"
#include "platform/binarystream.h"
#include "platform/realformats.h"
#include "structure/kstinhalt.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace calc {
class TCalcResults;
}

namespace structure {
class TPlanModel;
}

namespace finance {

using platform::Extended;
using structure::TUmlageInfo;

class TAbus;
class TAbuItem;
class TKreditRows;

// Allocation kinds of a financing item.
inline constexpr std::uint8_t kVorgabenUmlageNone = 0;
inline constexpr std::uint8_t kVorgabenUmlageCostUnit = 1;
inline constexpr std::uint8_t kVorgabenUmlageParameter = 2;
inline constexpr std::uint8_t kVorgabenUmlageGroup = 3;
inline constexpr std::uint8_t kVorgabenUmlageInvestment = 4; // "über Investition"

// Balance query of Calculate: the amount before the horizon.
inline constexpr int kVorgabenBeforeHorizon = -999;
// Booking of Calculate.
inline constexpr int kVorgabenBook = -1;

// The answer of an item's Apply (and of its check), see model/edit.h.
using model::TApplyResult;

// The fields the rules of subsidies, contributions and current-account
// credits are about (the loan names its own, kredit.h).
enum class TVorgabenField { None, Name, Amount, Rate, InitialDraw, Shares };
using TVorgabenCheck = TApplyResult<TVorgabenField>;

// What every item's dialog edits of the base fields.
struct TVorgabenValues {
    QString name;
    Extended amount = 0;
    std::uint8_t unit = 0;
    int startMonth = 0;
    std::int32_t investment = -1;
    TUmlageInfo umlage{0, -1, 0, -1};
    bool operator==(const TVorgabenValues& other) const = default;
};

// What the items work with. The transaction database keeps one and hands it
// to every item it makes.
struct TVorgabenContext {
    structure::TPlanModel* model = nullptr; // required
    TAbus* assets = nullptr;                // the asset register; nullptr: links reach no asset
    TKreditRows* loanRows = nullptr;        // the rows of the loan reports in a run
};

class TVorgabenObject : public model::TOptionObject {
public:
    static constexpr int kBaseRecordSize = 146;
    static constexpr int kMaxNameLength = 100;
    static constexpr int kNameBlockSize = kMaxNameLength + 1;
    static constexpr int kVariantCount = 5;
    using TVariants = std::array<bool, kVariantCount>;

    ~TVorgabenObject() override;

    const TVorgabenContext& Context() const { return m_context; }
    structure::TPlanModel& Model() const { return *m_context.model; }

    // The kind: 0 subsidy, 1 contribution, 2 loan, 3 current-account credit.
    virtual std::uint8_t GetKind() const = 0;
    // The size of the record WriteRecord writes: 146 in the base.
    virtual std::int32_t GetRecordSize() const;
    // A new item of the same kind with Assign from this one.
    virtual std::unique_ptr<TVorgabenObject> Clone() const = 0;
    // Copies start month, amount, unit, id, investment, name and allocation;
    // a kind copies its own part when other is of its class. Variant set,
    // change flags and edit bookkeeping stay.
    virtual void Assign(const TVorgabenObject& other);
    // See above. The base answers 0 and books nothing.
    virtual Extended Calculate(int period, int& row, calc::TCalcResults* results, int mode);
    // After a change of the planning horizon. Nothing in the base.
    virtual void ShiftPeriods(int shift, int oldCount, int newCount);
    // The periods whose values ShiftPeriods would carry. None in the base.
    virtual void MarkValuedPeriods(model::TValuedPeriods& periods) const;
    // Registration for the dissolution of subsidies and contributions.
    virtual void RegisterForCalculation();
    // The German message of the first of its kind's rules that the item as
    // it stands breaks (Check of its Values), empty when it keeps them. Items
    // read from a file may break them until they are next confirmed.
    virtual QString BrokenRule() const;

    // --- the stored form
    // The record (GetRecordSize bytes).
    QByteArray RecordBytes() const;
    // The blob: int32 size, then the record.
    QByteArray SaveToBlob() const;

    // --- the edit
    // Before the item is deleted, through the change helper: ReleaseLinks,
    // then both flags marked once; on a protected project nothing (false).
    bool Detach();

    // --- fields
    int GetStartMonth() const { return m_startMonth; }
    Extended GetAmount() const { return m_amount; }
    std::uint8_t GetUnit() const { return m_unit; }
    std::int32_t GetID() const { return m_id; }
    std::int32_t GetInvestment() const { return m_investment; }
    const QString& GetName() const { return m_name; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    const TVariants& GetVariants() const { return m_variants; }
    bool IsInVariant(int slot) const;
    std::int32_t GetStoredRecordSize() const { return m_recordSize; }
    bool IsOldFormat() const { return m_oldFormat; }

    // Setters of the loader: they store, and move no link.
    void SetStartMonth(int month);
    virtual void SetAmount(Extended amount);
    void SetUnit(std::uint8_t unit);
    void SetInvestment(std::int32_t assetId);
    // Cut to 100 characters before the comparison.
    void SetName(const QString& name);
    // Takes no use count: the references are the loaded ones.
    void SetUmlage(const TUmlageInfo& umlage) { m_umlage = umlage; }
    void SetVariants(const TVariants& variants);
    void SetID(std::int32_t id) { m_id = id; }

protected:
    // Create: the values of a new item (start month the horizon's first
    // month, only the current variant).
    explicit TVorgabenObject(const TVorgabenContext& context);

    // Reads the base record from the reader (146 bytes).
    virtual void ReadRecord(platform::BinaryReader& reader);
    // Writes the base record.
    virtual void WriteRecord(platform::BinaryWriter& writer) const;
    // CreateFromBlob's reading into a fresh item: the size must lie between
    // minSize and the bytes that follow it; the record is read from a
    // reader that ends with it. A bad blob raises platform::EInOutError; the
    // caller drops the item then.
    void ReadBlob(const QByteArray& blob, std::int32_t minSize);

    // The share of the linked asset that the kind keeps there: sign +1 adds
    // amount (entered with unit), -1 removes it. Nothing in the base
    // (contributions and current-account credits leave assets unchanged).
    virtual void MoveAssetShare(TAbuItem& asset, Extended amount, std::uint8_t unit, int sign) const;
    // Whether a change of the unit alone moves the asset share (subsidies).
    virtual bool ShareFollowsUnit() const { return false; }

    // The base fields of the value.
    TVorgabenValues BaseValues() const;
    // Stores the base fields of a value that passed its kind's rules and
    // moves the links with them: the investment link's share leaves the old
    // asset with the values before and reaches the new one with the values
    // after; the allocation's references are released before the new ones
    // are taken, so a reference kept counts the same.
    void StoreBaseValues(const TVorgabenValues& values);
    // What Detach releases: the linked asset loses the item's share, the
    // allocation's use counts are released. A kind adds its own links.
    virtual void ReleaseLinks();

    void SetOldFormat(bool old) { m_oldFormat = old; }

private:
    // Loads the asset, applies MoveAssetShare and writes it back; nothing for
    // an id below 0, without a register or when the asset is gone.
    void ChangeAssetShare(std::int32_t assetId, Extended amount, std::uint8_t unit, int sign) const;
    // The use counts of an allocation's references (-1 releases, +1 takes).
    void ReleaseUmlage(const TUmlageInfo& umlage) const;
    void TakeUmlage(TUmlageInfo& umlage) const;

    TVorgabenContext m_context;
    int m_startMonth = 0;
    Extended m_amount = 0;
    std::uint8_t m_unit = 0;
    std::int32_t m_id = -1;
    std::int32_t m_investment = -1;
    QString m_name;
    TVariants m_variants{};
    std::int32_t m_recordSize = 0;
    bool m_oldFormat = false;
    TUmlageInfo m_umlage{0, -1, 0, -1};
};

} // namespace finance
