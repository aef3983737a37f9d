#pragma once
// Booking requests: imputed costs and releases that do not come from the
// structure trees (imputed depreciation and interest of assets, interest on
// loans and current-account credits, releases of subsidies and
// contributions, opening-balance items) reach the cost-centre sheet (BAB
// cube) and the cost-unit cube through one request each:
//
//   auto request = calc::NewCalcRec(calc::kCalcRecInterest, text, kstNodeId, &series, target1,
//                                    calc::TBookingTarget(), calc::kCalcRecCosts); // no second target
//   calc::BookCalcRec(request.get(), babCube, ktCube);  // FindResultField 1 and 8
//   calc::FreeCalcRec(request);
//
// Callers skip the request when their series is missing or all zero.
//
// A target is read from an apportionment record of the cost-centre form
// (24 bytes, little-endian, the same layout wherever a record embeds it):
//    0  10  share, 10-byte extended: the fraction put on one cost unit
//           (1 = the whole amount; dialogs show it as a percentage)
//   10   2  padding (written as 0)
//   12   4  share cost unit: its node id, int32, -1 for none
//   16   1  kind of the rest: 0 none, 1 onto one cost unit, 2 by a
//           cost-unit parameter, 3 onto a cost-unit group, 5 by the rule of
//           the cost-centre sheet; any other kind books nothing
//   17   3  padding (written as 0)
//   20   4  target of the rest, int32: the cost unit's node id (kind 1),
//           the parameter's id (kind 2) or the group's id (kind 3)
//
// The cost centre and the cost units are found through the cubes' view of
// the structure (ICubeStructure, babcube.h).

#include "platform/realformats.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace model {
class TRealList;
} // namespace model

namespace calc {

class TBAB_KT;

using platform::Extended;

// The booking kinds of the callers: the element ids of other costs and other
// revenues that both cubes share, with their texts. The text of a kind is
// kept from its first booking into a cube.
inline constexpr std::int32_t kCalcRecSubsidyRelease = 3;      // "Auflösung Fördermittel", revenue
inline constexpr std::int32_t kCalcRecContributionRelease = 4; // "Auflösung Beiträge", revenue
inline constexpr std::int32_t kCalcRecInterest = 5;            // "Zinsen Fremdkapital" or a credit's text, cost
inline constexpr std::int32_t kCalcRecImputedInterest = 6;     // "kalkulatorische Zinsen", cost
inline constexpr std::int32_t kCalcRecImputedDepreciation = 7; // "kalkulatorische Abschreibungen", cost
QString CalcRecText(std::int32_t kind); // the text above; empty for other kinds

// The request flags callers pass; only bit 0 (revenue) is read.
inline constexpr std::int32_t kCalcRecCosts = 2;
inline constexpr std::int32_t kCalcRecRevenues = 3;

// Kinds of the rest of a target.
inline constexpr std::uint8_t kRestNone = 0;
inline constexpr std::uint8_t kRestCostUnit = 1;
inline constexpr std::uint8_t kRestParameter = 2;
inline constexpr std::uint8_t kRestGroup = 3;
inline constexpr std::uint8_t kRestRule = 5;

// One apportionment target of a request. A default one is the empty target
// {share 0, share cost unit -1, kind 0, target -1}.
struct TBookingTarget {
    static constexpr int kSize = 24;

    Extended share = 0;
    std::int32_t shareCostUnit = -1;
    std::uint8_t restKind = kRestNone;
    std::int32_t restTarget = -1;

    // The 24 bytes above.
    QByteArray ToBytes() const;
    // Reads the 24 bytes at data; fewer available bytes raise
    // platform::EInOutError(ReadErrorText()).
    static TBookingTarget FromBytes(const char* data, qint64 available);
    bool operator==(const TBookingTarget& other) const = default;
};

// A booking request; it owns its copy of the values, which BookCalcRec
// reduces by the shares it books.
struct TCalcRec {
    TBookingTarget Target2;
    std::int32_t Kind = 0;
    QString Text;
    std::int32_t KSTNodeId = -1; // the cost centre that bears the amount, -1 for none
    std::int32_t Flags = kCalcRecCosts;
    TBookingTarget Target1;
    std::unique_ptr<model::TRealList> Values;

    bool IsRevenue() const { return (Flags & 0x01) != 0; }
};

// A new request with copies of both targets, the text, kind, node id, flags
// and the values (none when values is nullptr).
std::unique_ptr<TCalcRec> NewCalcRec(std::int32_t kind, const QString& text, std::int32_t kstNodeId,
                                     const model::TRealList* values, const TBookingTarget& target1,
                                     const TBookingTarget& target2, std::int32_t flags);

// Books the request into the BAB cube and the cost-unit cube and answers
// true. Nothing is booked for a missing request, missing or all-zero values,
// or when the first cube is no TBABCube or the second no TKTCube. Every
// booking is one of other costs (other revenues for a revenue request)
// under the element Kind, account kind kAccountOther. In order:
//  - the cost centre is the node KSTNodeId of the cost-centre tree (none for
//    -1 or an unknown id); "book on the cost centre" (series, rule) books
//    the series into the BAB cube on it, with kBookAllocated when rule is
//    set; without a cost centre it books nothing;
//  - for Target1, then Target2: when the share is above 0 and its share cost
//    unit exists, the share (value x share per period) is taken out of
//    Values, booked into the cost-unit cube on that cost unit with its
//    group and booked on the cost centre; a share of 1 or more finishes the
//    target. Otherwise, or for the rest: kind 1 books Values on the target
//    cost unit (when it exists) and on the cost centre; kind 2 distributes
//    Values by the parameter and books it on the cost centre; kind 3 books
//    Values as a group booking of the target group with the cost centre as
//    node and on the cost centre; kind 5 books Values on the cost centre
//    only, for the rule; other kinds book nothing.
// So a rest is never taken out of Values: the second target works on what
// the first target's share left, and a target used twice books its rest
// twice. The element of the kind is added to a cube (AddOtherElement) once
// per request, right before its first booking there.
bool BookCalcRec(TCalcRec* request, TBAB_KT* babCube, TBAB_KT* ktCube);

// Frees the request; nullptr is ignored.
void FreeCalcRec(std::unique_ptr<TCalcRec>& request);

} // namespace calc
