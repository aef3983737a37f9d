/*
 * Turns a calculated series into bookings in the cost-centre cube and the cost-unit cube. A
 * request carries its own copy of the series and two targets; each target can split off a share
 * for one cost unit and then says where the rest goes. BookCalcRec runs both targets through one
 * TRequestBooking, which remembers whether each cube already has the request's element. Shares are
 * subtracted from the request's series in place, so the order of the targets matters and booking
 * changes the request.
 */
#include "calc/booking.h"

#include "calc/babcube.h"
#include "model/reallist.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

namespace calc {

QString CalcRecText(std::int32_t kind)
{
    switch (kind) {
    case kCalcRecSubsidyRelease:
        return QStringLiteral("Auflösung Fördermittel");
    case kCalcRecContributionRelease:
        return QStringLiteral("Auflösung Beiträge");
    case kCalcRecInterest:
        return QStringLiteral("Zinsen Fremdkapital");
    case kCalcRecImputedInterest:
        return QStringLiteral("kalkulatorische Zinsen");
    case kCalcRecImputedDepreciation:
        return QStringLiteral("kalkulatorische Abschreibungen");
    // An unknown kind gives a null string, not an error.
    default:
        return {};
    }
}

// ------------------------------------------------------------ TBookingTarget

QByteArray TBookingTarget::ToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteExtended(share);
    // The gaps here and after restKind are written as zeros; FromBytes has to skip the same 2 and
    // 3 bytes, or the later fields shift.
    writer.WriteZeros(2);
    writer.WriteI32(shareCostUnit);
    writer.WriteU8(restKind);
    writer.WriteZeros(3);
    writer.WriteI32(restTarget);
    return bytes;
}

TBookingTarget TBookingTarget::FromBytes(const char* data, qint64 available)
{
    // Null or too short data raises before anything is read. A longer buffer is accepted, and just
    // its first kSize bytes are used.
    if (!data || available < kSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(QByteArray(data, kSize));
    TBookingTarget target;
    target.share = reader.ReadExtended();
    reader.Skip(2);
    target.shareCostUnit = reader.ReadI32();
    // Taken without a range test; a kind that BookTarget doesn't know books no rest.
    target.restKind = reader.ReadU8();
    reader.Skip(3);
    target.restTarget = reader.ReadI32();
    return target;
}

// ------------------------------------------------------------ requests

std::unique_ptr<TCalcRec> NewCalcRec(std::int32_t kind, const QString& text, std::int32_t kstNodeId,
                                     const model::TRealList* values, const TBookingTarget& target1,
                                     const TBookingTarget& target2, std::int32_t flags)
{
    auto request = std::make_unique<TCalcRec>();
    request->Target2 = target2;
    request->Kind = kind;
    request->Text = text;
    request->KSTNodeId = kstNodeId;
    request->Flags = flags;
    request->Target1 = target1;
    // Cloned because booking subtracts shares from the series, which must not reach the caller's
    // list.
    if (values)
        request->Values = values->Clone();
    return request;
}

void FreeCalcRec(std::unique_ptr<TCalcRec>& request)
{
    request.reset();
}

namespace {

// One request on its way into the two cubes. Each cube gets the request's
// element once, right before its first booking.
class TRequestBooking {
public:
    TRequestBooking(TCalcRec& request, TBABCube& bab, TKTCube& kt)
        : m_request(request), m_bab(bab), m_kt(kt),
          m_flags(request.IsRevenue() ? kBookOther | kBookRevenue : kBookOther)
    {
        // An id of -1 means no cost centre. The pointer then stays null, and BookOnCostCentre
        // skips its booking.
        if (request.KSTNodeId != -1)
            m_costCentre = bab.Structure().FindNodeById(TCubeTree::CostCentres, request.KSTNodeId);
    }

    // Books the share first, then the rest by restKind. With a value of 1000 and a share of 0.3,
    // 300 goes to the cost unit and the cost centre, and 700 stays in the series for the rest. If
    // the cost unit isn't found, nothing is split off and the full 1000 is treated as rest.
    void BookTarget(const TBookingTarget& target)
    {
        model::TRealList& values = *m_request.Values;
        if (target.share > 0 && target.shareCostUnit != -1) {
            if (const model::TNode* costUnit = FindCostUnit(target.shareCostUnit)) {
                model::TRealList share(values.Count());
                for (int i = 0; i < values.Count(); ++i) {
                    const Extended value = values.GetItem(i);
                    const Extended part = value * target.share;
                    share.SetItem(i, part);
                    values.SetItem(i, value - part);
                }
                BookOnCostUnit(costUnit, share);
                BookOnCostCentre(share, false);
                // At a share of 1 the series is now zero, so no rest remains to book.
                if (target.share >= 1)
                    return;
            }
        }
        switch (target.restKind) {
        case kRestCostUnit:
            // A missing cost unit drops just this booking; the cost centre still gets the rest.
            if (const model::TNode* costUnit = FindCostUnit(target.restTarget))
                BookOnCostUnit(costUnit, values);
            BookOnCostCentre(values, false);
            break;
        case kRestParameter:
            KTElement();
            m_kt.DistributeByParameter(target.restTarget, m_request.Kind, &values, m_flags, kAccountOther);
            BookOnCostCentre(values, false);
            break;
        case kRestGroup:
            KTElement();
            m_kt.Book(m_costCentre, target.restTarget, &values, m_flags | kBookGroup, kAccountOther, m_request.Kind);
            BookOnCostCentre(values, false);
            break;
        // The rest goes to the cost centre alone, marked as allocated; the cost-unit cube gets
        // neither a booking nor an element here.
        case kRestRule:
            BookOnCostCentre(values, true);
            break;
        default:
            break;
        }
    }

private:
    const model::TNode* FindCostUnit(std::int32_t nodeId) const
    {
        return m_kt.Structure().FindNodeById(TCubeTree::CostUnits, nodeId);
    }

    // Called before each booking in this cube, so a request that never books here leaves no empty
    // element behind.
    void KTElement()
    {
        if (m_ktElement)
            return;
        m_kt.AddOtherElement(m_request.Kind, m_request.Text, m_request.IsRevenue());
        m_ktElement = true;
    }

    void BABElement()
    {
        if (m_babElement)
            return;
        m_bab.AddOtherElement(m_request.Kind, m_request.Text, m_request.IsRevenue());
        m_babElement = true;
    }

    // The cost unit must not be null, since its group is looked up through it; both callers test
    // it first.
    void BookOnCostUnit(const model::TNode* costUnit, const model::TRealList& series)
    {
        KTElement();
        m_kt.Book(costUnit, m_kt.Structure().CostUnitGroup(*costUnit), &series, m_flags, kAccountOther,
                  m_request.Kind);
    }

    void BookOnCostCentre(const model::TRealList& series, bool rule)
    {
        // Leaving before BABElement keeps the cube free of an element without bookings.
        if (!m_costCentre)
            return;
        BABElement();
        m_bab.Book(m_costCentre, 0, &series, rule ? m_flags | kBookAllocated : m_flags, kAccountOther,
                   m_request.Kind);
    }

    TCalcRec& m_request;
    TBABCube& m_bab;
    TKTCube& m_kt;
    const int m_flags;
    const model::TNode* m_costCentre = nullptr;
    bool m_ktElement = false;
    bool m_babElement = false;
};

} // namespace

bool BookCalcRec(TCalcRec* request, TBAB_KT* babCube, TBAB_KT* ktCube)
{
    // A null request, a missing series or an all-zero one counts as done, so the result is true
    // here as well.
    if (!request || !request->Values || request->Values->IsZero())
        return true;
    auto* bab = dynamic_cast<TBABCube*>(babCube);
    auto* kt = dynamic_cast<TKTCube*>(ktCube);
    if (!bab || !kt)
        return true;
    TRequestBooking booking(*request, *bab, *kt);
    // Target1 goes first because Target2's share applies to what is left: shares of 0.3 and 0.5 on
    // 1000 give 300 and then 350, half of 700.
    booking.BookTarget(request->Target1);
    booking.BookTarget(request->Target2);
    return true;
}

} // namespace calc
