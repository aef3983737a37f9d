#pragma once
// Cost units ("Kostenträger"): the data object of a cost-unit node
// (TKTObject, in the cost-unit node store) and the contents TKTInhalt that
// read and change it, calculate the node with the cost-unit parameters, post
// the leaf's direct accounts and book the cost unit's weight within its
// group into the cost-unit cube.
//
// TKTObject packed form, 8 bytes (little-endian):
//    0  4  group id, int32 (2 "Standard" when new)
//    4  4  number, int32 (0 when new)
//
// Use counts: a cost unit counts one use of its group while it belongs to
// it. The use starts when the node is made (Assign, which the structure
// window runs on every new and every pasted node), moves with SetGroupeId
// and ends with Delete.
//
// The cost-unit dialog "Kostenträger definieren" is registered by the user
// interface under "TfrmKTInhalt" and receives the TKTInhalt*.

#include "model/edit.h"
#include "structure/tabinhalt.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace structure {

class TKTObject : public model::TAleaObject {
public:
    static constexpr int kStreamSize = 8;

    TKTObject() = default;

    int GetStreamSize() const override { return kStreamSize; }
    std::unique_ptr<model::TAleaObject> Create() const override;
    // Raises platform::EInOutError for a buffer shorter than 8 bytes.
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const model::TAleaObject* other) override;
    bool Equals(const model::TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;

    std::int32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(std::int32_t id) { m_groupId = id; }
    std::int32_t GetNumber() const { return m_number; }
    void SetNumber(std::int32_t number) { m_number = number; }

private:
    std::int32_t m_groupId = 2;
    std::int32_t m_number = 0;
};

// The fields of a cost unit's value, for the message of a broken rule.
enum class TKTField { Name, Number, Group };

class TKTInhalt : public TTabInhalt {
public:
    // What the cost-unit dialog edits: the fields and the parameter cells
    // (the cell dialog, the configuration).
    struct TValue {
        QString name;
        std::int32_t number = 0;
        std::int32_t groupId = 0;
        TCellValues cells;

        bool operator==(const TValue& other) const = default;
    };
    // The setters StoreValues calls mark what they change; Commit marks it
    // once.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;

    inline static const QString kEditorKind = QStringLiteral("TfrmKTInhalt");

    // The model's KTTabCube, KTParamList, KTResuCube, KTZDCube, booking
    // kind 1.
    static TSetup CostUnitSetup(TPlanModel& model);

    // Without a node (TInhalt::Create<TKTInhalt>(model)).
    explicit TKTInhalt(TPlanModel& model);
    // The contents of a node of the model's cost-unit tree.
    TKTInhalt(TPlanModel& model, model::TNode* node);

    std::unique_ptr<model::TAleaObject> CreateDataObject() const override;
    std::unique_ptr<model::TAleaObject> DataClass() const override;
    std::unique_ptr<TTabInhalt> ContentClass(model::TNode* node) const override;
    // The contents of a copied cost unit are taken over (its group, number
    // and items), the node's group gains the node's use, then it commits.
    void Assign(TInhalt* source) override;
    // The calculation window when asked for, the message per node, the
    // roll-up.
    void Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags) override;
    // The group loses the node's use, then the table contents' uses and the
    // node's elements ("KT" in the node store, EKDims and KTDims).
    void Delete() override;
    bool Edit() override;
    std::unique_ptr<calc::TKumuFeld> BuildCostReport(int mode, bool show) override;

    std::int32_t GetGroupeId() const { return Object()->GetGroupId(); }
    std::int32_t GetNr() const { return Object()->GetNumber(); }
    // The setters are edits: each runs inside a change of the watcher (on a
    // protected project it changes nothing) and records what it marks for
    // Commit, which marks it once.
    // When the id differs: the old group (when found) loses a use, the id is
    // stored, the new group (when found) gains a use; marks recalculation
    // required and data changed.
    void SetGroupeId(std::int32_t id);
    // A change marks data changed.
    void SetNr(std::int32_t number);

    // The model's posting of a cost unit's account: with result tables, and
    // without them when the leaf's item sends a non-zero series on to cost
    // centres (apportionment kind 1 or 2), which the posting records for them.
    void PostAccount(int accountPosition, const model::TRealList& series, calc::TCalcResults* results) override;
    // BookGroupWeight.
    void AfterPostings(calc::TCalcResults* results) override;
    // The after-postings event of a leaf: with result tables that hold the
    // model's cost-unit cube, the leaf's weight in its group (the sum over
    // the columns of the group's distribution parameter in the run matrix, or
    // 1 in every period without one) goes into the cube for the node and its
    // ancestors. Without result tables nothing is booked.
    void BookGroupWeight(calc::TCalcResults* results);
    // The weight series BookGroupWeight books.
    model::TRealList GroupWeight() const;

    TKTObject* Object() const;

    TValue Values() const;
    // A group other than the stored one must exist.
    model::TApplyResult<TKTField> Check(const TValue& value) const;
    // The node's caption, then the setters (the group's use moves as
    // SetGroupeId says) and StoreCellValues, then Commit.
    void StoreValues(const TValue& value);
    model::TApplyResult<TKTField> Apply(const TValue& value) { return model::ApplyEdit(Watcher(), *this, value); }

protected:
    QString DimensionName() const override { return QStringLiteral("KT"); }
    void RemoveNodeElements() override;
};

// The picker "Kostenträger auswählen" over the model's cost-unit tree, with
// " - Keiner - " as the first entry when offerNone is set: a result of 0 is
// then that entry and n > 0 the node at absolute index n - 1.
int SelectKTNode(TPlanModel& model, int startIndex, QString& text, bool offerNone);

} // namespace structure
