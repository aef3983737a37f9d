#pragma once
// Cost centres ("Kostenstellen"): the data object of a cost-centre node
// (TKSTObject, in the cost-centre node store), the apportionment record
// TUmlageInfo that says how a cost centre's structure costs are passed on,
// and the contents TKSTInhalt that read and change them and calculate the
// node with the cost-centre parameters and the structure accounts.
//
// TUmlageInfo, 24 bytes, the same in memory and in every record that embeds
// it (little-endian):
//    0  10  percentage placed on one cost unit, 10-byte extended
//   10   2  padding (written as 0)
//   12   4  node id of that cost unit, int32
//   16   1  kind of the apportionment of the rest
//   17   3  padding (written as 0)
//   20   4  id of the target of the rest, int32
// Kind 0 means no apportionment; what the other kinds mean is the owner's.
// A cost centre uses: 0 none (target -1), 1 onto one cost unit (its node id),
// 2 by a cost-unit parameter (its id), 3 onto a cost-unit group (its id),
// 5 by a rule (0 direct costs, 1 direct revenues, 2 direct costs less
// revenues), 6 by a cost-centre parameter (its id).
//
// TKSTObject packed form, 34 bytes:
//    0   1  kind of the cost centre (0..4)
//    1   4  reserved, int32, written back as read (0 when new)
//    5   4  number, int32
//    9  24  apportionment record
//   33   1  apportionment option: the entry of the kind's option list
//           (UmlageOptionTexts), 0 for the kinds without one
// A new cost centre: kind 2 ("Hauptkostenstelle"), apportionment kind 5
// with rule 0, everything else 0.
//
// Use counts: the record's target (a cost-unit node, a parameter or a group)
// counts one use while the record names it. SetUmlage moves the use from the
// old target to the new one; Delete gives the use back.
//
// The cost-centre dialog "Kostenstelle definieren" is registered by the user
// interface under "TfrmKSTInhalt" and receives the TKSTInhalt*.

#include "calc/booking.h"
#include "model/edit.h"
#include "structure/tabinhalt.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace structure {

struct TUmlageInfo {
    static constexpr int kSize = 24;

    platform::Extended percentage = 0;
    std::int32_t ktNodeId = 0;
    std::uint8_t kind = 0;
    std::int32_t targetId = 0;

    QByteArray ToBytes() const;
    // Reads the 24 bytes at data; fewer available bytes raise
    // platform::EInOutError.
    static TUmlageInfo FromBytes(const char* data, qint64 available);
    bool operator==(const TUmlageInfo& other) const = default;

    // The record as the target of a booking request: it has that layout.
    calc::TBookingTarget BookingTarget() const { return {percentage, ktNodeId, kind, targetId}; }
};

// Cost-centre kinds.
inline constexpr std::uint8_t kKSTGeneral = 0;     // "Allgemeine Kostenstelle"
inline constexpr std::uint8_t kKSTAuxiliary = 1;   // "Hilfskostenstelle"
inline constexpr std::uint8_t kKSTMain = 2;        // "Hauptkostenstelle"
inline constexpr std::uint8_t kKSTAdministration = 3; // "Verwaltung"
inline constexpr std::uint8_t kKSTSales = 4;       // "Vertrieb"

// The option list ("Umlage") of a cost-centre kind, whose entry is the
// stored option: kinds 0 and 1 pass on to cost centres (evenly, by direct
// costs, by a cost-centre parameter), kind 2 onto cost units ("über BAB ...",
// one cost unit, a cost-unit parameter, a cost-unit group); kinds 3 and 4
// have none.
QStringList UmlageOptionTexts(std::uint8_t kind);

// Apportionment record kinds of a cost centre.
// They are the rest kinds of a booking target, whose layout the record has.
inline constexpr std::uint8_t kUmlageNone = calc::kRestNone;
inline constexpr std::uint8_t kUmlageCostUnit = calc::kRestCostUnit;
inline constexpr std::uint8_t kUmlageKTParam = calc::kRestParameter;
inline constexpr std::uint8_t kUmlageKTGroup = calc::kRestGroup;
inline constexpr std::uint8_t kUmlageRule = calc::kRestRule;
inline constexpr std::uint8_t kUmlageKSTParam = 6;

// Account ids below the first node id used by every cost centre in
// GKResuCube (elements "AFA" and "ZINS").
inline constexpr std::int32_t ImputedDepreciationId = 0;
inline constexpr std::int32_t ImputedInterestId = 1;

class TKSTObject : public model::TAleaObject {
public:
    static constexpr int kStreamSize = 34;

    TKSTObject();

    int GetStreamSize() const override { return kStreamSize; }
    std::unique_ptr<model::TAleaObject> Create() const override;
    // Raises platform::EInOutError for a buffer shorter than 34 bytes.
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const model::TAleaObject* other) override;
    bool Equals(const model::TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;

    std::uint8_t GetKind() const { return m_kind; }
    void SetKind(std::uint8_t kind) { m_kind = kind; }
    std::int32_t GetReserved() const { return m_reserved; }
    std::int32_t GetNumber() const { return m_number; }
    void SetNumber(std::int32_t number) { m_number = number; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    void SetUmlage(const TUmlageInfo& umlage) { m_umlage = umlage; }
    std::uint8_t GetOption() const { return m_option; }
    void SetOption(std::uint8_t option) { m_option = option; }

private:
    std::uint8_t m_kind = kKSTMain;
    std::int32_t m_reserved = 0;
    std::int32_t m_number = 0;
    TUmlageInfo m_umlage;
    std::uint8_t m_option = 0;
};

// The fields of a cost centre's value, for the message of a broken rule.
enum class TKSTField { Name, Number, Kind, Umlage, Option };

class TKSTInhalt : public TTabInhalt {
public:
    // What the cost-centre dialog edits: the fields and the parameter cells
    // (the cell dialog, the configuration).
    struct TValue {
        QString name;
        std::int32_t number = 0;
        std::uint8_t kind = kKSTMain;
        std::uint8_t umlageKind = kUmlageRule;
        std::int32_t umlageTarget = 0;
        std::uint8_t option = 0;
        TCellValues cells;

        bool operator==(const TValue& other) const = default;
    };
    // The setters StoreValues calls mark what they change; Commit marks it
    // once.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;

    inline static const QString kEditorKind = QStringLiteral("TfrmKSTInhalt");

    // The model's KSTTabCube, KSTParamList, KSTResuCube, KSTZDCube, booking
    // kind 2.
    static TSetup CostCentreSetup(TPlanModel& model);

    // Without a node (TInhalt::Create<TKSTInhalt>(model)).
    explicit TKSTInhalt(TPlanModel& model);
    // The contents of a node of the model's cost-centre tree.
    TKSTInhalt(TPlanModel& model, model::TNode* node);

    std::unique_ptr<model::TAleaObject> CreateDataObject() const override;
    std::unique_ptr<model::TAleaObject> DataClass() const override;
    std::unique_ptr<TTabInhalt> ContentClass(model::TNode* node) const override;
    // The calculation window when asked for, the message per node, with
    // flag 0x01 the direct accounts' results of this node removed from
    // GKResuCube (they are booked afresh after the tree), then the roll-up.
    void Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags) override;
    // A copy of another cost centre takes its kind, number, apportionment
    // (with a use of its target; a target that is gone makes the record
    // kind 5, target 0) and option, and the table contents' items; then
    // commits.
    void Assign(TInhalt* source) override;
    // Gives back the apportionment target's use, then the table contents'
    // uses and the node's elements ("KST" in the node store, GKDims, KSTDims
    // and GKResDims).
    void Delete() override;
    bool Edit() override;
    // A leaf's asset schedules and imputed costs (the model's asset
    // booking), stored at (node id, 0) and (node id, 1) in GKResuCube and
    // added into every ancestor, then the structure accounts.
    void CalculateBookings(calc::TCalcResults* results) override;
    // With result tables: the model's posting of a cost centre's account.
    // Without them nothing is posted.
    void PostAccount(int accountPosition, const model::TRealList& series, calc::TCalcResults* results) override;
    std::unique_ptr<calc::TKumuFeld> BuildCostReport(int mode, bool show) override;

    std::uint8_t GetArt() const { return Object()->GetKind(); }
    std::int32_t GetNr() const { return Object()->GetNumber(); }
    QString GetName() const;
    TUmlageInfo GetUmlage() const { return Object()->GetUmlage(); }
    std::uint8_t GetUmlageArt() const { return Object()->GetOption(); }

    // The setters are edits: each runs inside a change of the watcher (on a
    // protected project it changes nothing) and records what it marks for
    // Commit, which marks it once.
    // Attribute kind + 1 of the node record follows the stored kind; a
    // change marks recalculation required and data changed.
    void SetArt(std::uint8_t kind);
    // A change marks data changed.
    void SetNr(std::int32_t number);
    // A text other than the node's becomes the node's; marks data changed.
    void SetName(const QString& text);
    // Nothing when kind and target equal the stored ones. Otherwise the old
    // target loses a use (a missing one is skipped), the new one gains a use
    // (a missing one makes the record kind 5, target 0), the record is stored
    // and recalculation required and data changed are marked.
    void SetUmlage(const TUmlageInfo& record);
    // Attribute option + 11 follows the stored option; a change marks
    // recalculation required and data changed.
    void SetUmlageArt(std::uint8_t option);
    // The distribution of the direct costs onto cost centres (the model's
    // direct costs); nothing in display modes 1 and 2.
    void DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results);

    TKSTObject* Object() const;

    TValue Values() const;
    // The kind lies in 0..4, the option is an entry of the kind's option
    // list (0 for a kind without one), the apportionment kind is one a cost
    // centre knows (0, 1, 2, 3, 5 or 6) and a rule 0..2. A kind and option
    // that are both the stored ones pass as they were loaded: a branch's
    // dialog hands them back unchanged and offers no way to mend them.
    model::TApplyResult<TKSTField> Check(const TValue& value) const;
    // Through the setters (the target's use moves as SetUmlage says) and
    // StoreCellValues, then Commit.
    void StoreValues(const TValue& value);
    model::TApplyResult<TKSTField> Apply(const TValue& value) { return model::ApplyEdit(Watcher(), *this, value); }

protected:
    QString DimensionName() const override { return QStringLiteral("KST"); }
    void RemoveNodeElements() override;
};

// The target of a cost centre's apportionment gains (delta 1) or loses
// (delta -1) a use: kind 1 the cost-unit node's record, 2 the cost-unit
// parameter, 3 the cost-unit group, 6 the cost-centre parameter. False when
// a kind with a target names none that exists; kinds 0 and 5 have no target
// and answer true; any other kind answers false. The targets are the model's.
bool ChangeUmlageTargetUse(TPlanModel& model, std::uint8_t kind, std::int32_t targetId, int delta);

// An apportionment record onto cost units (node share and rest target, rest
// kinds 0 to 3) taking and giving back its uses. TakeUmlageUses counts the
// record's node (when not -1) and rest target and answers the record as
// stored: a node that is gone becomes -1, a rest target that is gone makes
// the rest kind 0. A count that raises gives back what was taken before.
// ReleaseUmlageUses gives back both; a target gone meanwhile has nothing to
// give back. Moving a record from old to new is Take(new), then Release(old).
TUmlageInfo TakeUmlageUses(TPlanModel& model, TUmlageInfo record);
void ReleaseUmlageUses(TPlanModel& model, const TUmlageInfo& record);

// The picker "Kostenstelle auswählen" over the model's cost-centre tree, with
// " - Keine - " as the first entry when offerNone is set.
int SelectKSTNode(TPlanModel& model, int startIndex, QString& text, bool offerNone);

} // namespace structure
