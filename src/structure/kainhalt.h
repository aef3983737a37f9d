#pragma once
// Accounts ("Konten", the cost types): the leaves of the accounts tree. What
// an account is lives in a TKAObject, the cell of the account node store at
// the account's node id; everything reads and changes it through the account
// contents TKAInhalt.
//
// Account kinds follow the branch of the accounts tree: a new account copies
// the settings of the account or fixed branch it is made under
// (TKAInhalt::Assign), and so its kind, its revenue bit and its time-dynamics
// bit. The kinds:
//   0 apportionment key ("Umlageschlüssel")
//   1 direct costs or revenues, booked on cost units
//   2 structure costs or revenues, booked on cost centres
//   3 neutral (extraordinary) expenses or income, posted by the account list
//
// Packed form of TKAObject (the cell blob), 1111 bytes, little-endian:
//     0  uint8   flags (kFlag... below)
//     1  int32   reserved; -1 for new accounts, kept as read
//     5  uint8   kind (0..3)
//     6  uint8   attribute (0..2)
//     7  int16   number
//     9  51      name: length byte and 50 characters (Windows-1252)
//    60  25      payment shares for the offsets 0..24, one byte each
//    85  int32   stock article id (-1 none)
//    89  1022    formula, the stream form of TSourceRec (model/sourcerec.h)
//
// Formula references. The stored text names an item as "#" + kind digit + id
// + "#": 1 an account (node id), 2 a cost-unit parameter, 3 a cost-centre
// parameter (parameter ids), 4 a global parameter (its id). Reading the packed
// form turns them into handles (structure/references.h) in the object's model:
// an account into the handle of its node record (found through the model's
// account list), the parameters through the model's parameter tables and
// global parameters. Writing turns them back. A reference whose item is gone,
// and every reference of an object without a model, reads and writes as
// "#0#". So the account node store must be loaded after the parameter
// tables, the global parameters and the account list. The cells of the
// account node store carry the model of their tree: its prototype makes them.
//
// Use counts. Setting an account's formula moves the use counts of the items
// it names (global parameters, parameters, the node records of accounts);
// setting its stock article announces the move of the article's count with the
// model's signal stockUseChanged (the stock list, when there is one, counts).
// An account holds an article only while it draws on stock: switching that
// off releases the article.
//
// Dialogs. The account dialog is registered with platform::UiServices::
// RegisterEditor under kKAFormEditorKind; the editor receives the TKAInhalt&,
// edits its TValue and applies it on OK (answering true). Applying also takes
// the entry flags into the account list (TKAList::TakeFlags).

#include "model/aleaobject.h"
#include "model/edit.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "structure/inhalt.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace structure {

class TPlanModel;

inline const QString kKAFormEditorKind = QStringLiteral("TKAForm");

// The account kinds.
inline constexpr int kKAKey = 0;
inline constexpr int kKADirect = 1;
inline constexpr int kKAStructure = 2;
inline constexpr int kKANeutral = 3;
inline constexpr int kKAKindCount = 4;

// The account flags (the same bits in the TKAObject and in the account-list
// entry).
inline constexpr std::uint8_t kKAFlagZD = 0x01;         // values from the time dynamics
inline constexpr std::uint8_t kKAFlagErloes = 0x02;     // revenue account
inline constexpr std::uint8_t kKAFlagPriceIndex = 0x04; // "&Preissteigerung verwenden"
inline constexpr std::uint8_t kKAFlagStock = 0x08;      // draws on a stock article
inline constexpr std::uint8_t kKAFlagProvisions = 0x10; // "in Rückstellungen buchen"

inline constexpr int kKAPaymentShares = 25;
using TPaymentSplit = std::array<std::uint8_t, kKAPaymentShares>;

// The data of one account: the cell of the account node store.
class TKAObject : public model::TAleaObject {
public:
    static constexpr int kStreamSize = 1111;
    static constexpr int kMaxNameLength = 50;

    // Flags 0, reserved -1, kind 0, attribute 1, number 0, empty name,
    // payment 100 % at offset 0, no stock article, empty formula; its
    // references are those of the model (none without one).
    explicit TKAObject(TPlanModel* model = nullptr);

    int GetStreamSize() const override;
    // A new object of the same model.
    std::unique_ptr<model::TAleaObject> Create() const override;
    // Resolves the formula's stored references into handles. A buffer of
    // fewer than 1111 bytes raises platform::EInOutError and changes nothing.
    void ReadFromBuffer(const QByteArray& buffer) override;
    // Copies flags, kind, attribute, payment split, stock article and
    // formula; not the number, the name or the reserved field.
    void Assign(const model::TAleaObject* other) override;
    // Flags, kind, attribute, number, name, stock article and formula equal
    // (the payment split and the reserved field are not compared).
    bool Equals(const model::TAleaObject* other) const override;
    // Turns the formula's handles into stored references.
    QByteArray SaveToBuffer() const override;
    // A new object with every field of this one, number, name and reserved
    // field included (Clone goes through Assign and leaves those out).
    std::unique_ptr<TKAObject> Duplicate() const;
    TPlanModel* Model() const { return m_model; }

    std::uint8_t flags = 0;
    std::int32_t reserved = -1;
    std::uint8_t kind = 0;
    std::uint8_t attribute = 1;
    std::int16_t number = 0;
    QString name;
    TPaymentSplit payment{};
    std::int32_t stockArticle = -1;
    model::TSourceRec formula;

private:
    TPlanModel* m_model = nullptr;
};

// The formula text of an account with its references in stored form, and
// back, in the model (used by the packed form); without a model every
// reference is "#0#".
QString AccountFormulaToStored(const TPlanModel* model, const QString& formula);
QString AccountFormulaToHandles(const TPlanModel* model, const QString& stored);

// The fields of an account value, for the message of a broken rule.
enum class TKAField { Name, Number, Attribute, Payment, Stock };

// The contents of one node of the accounts tree. They work on a copy of the
// node's cell: the setters change the copy only, and the node store and the
// change watcher learn of the changes through Commit alone, as with the
// cost-centre and cost-unit contents. Contents freed without Commit (a
// cancelled dialog) leave the store as it was. What a setter moves outside
// the cell (use counts, the attribute in the account list) moves at once.
class TKAInhalt : public TInhalt {
public:
    // What the account dialog edits.
    struct TValue {
        QString name; // the node's caption (the account keeps its first 50 characters)
        int number = 0;
        int attribute = 1;
        bool priceIndex = false;
        bool zdMode = false;
        bool usesStock = false;
        bool provisions = false;
        TPaymentSplit payment{};
        std::int32_t stockArticle = -1; // only while usesStock
        model::TSourceRec formula;
        model::TZD zd{0};

        bool operator==(const TValue& other) const;
    };
    // The setters StoreValues calls mark what they change; Commit marks it
    // once.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;

    // The contents of a node of the model's accounts tree: a copy of the
    // node's cell in the tree's node store at (node id), or of the store's
    // default when none is stored. Without a node the contents get a new
    // default object and work on no store.
    TKAInhalt(TPlanModel& model, model::TNode* node);

    std::int32_t GetId() const override;
    void SetId(std::int32_t id) override;
    std::unique_ptr<model::TAleaObject> DataClass() const override;
    // For account contents: this account's formula and stock article give up
    // their uses, the cell copies the other cell (TKAObject::Assign), the
    // formula is cleared without counting (the copy never started referring),
    // the copied stock article gains a use; then Commit.
    void Assign(TInhalt* source) override;
    // Nothing: accounts are booked by the nodes that use them.
    void Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags) override;
    // Releases the formula's and the stock article's uses, removes the
    // account from the account list and its element "KA" from KADims (and so
    // its time dynamics from KAZDCube).
    void Delete() override;
    // A leaf: the account dialog, which applies its value on OK. A branch:
    // the input box "Name des Knotens :" renames the node. True when
    // confirmed.
    bool Edit() override;
    // Commit stores a copy of the cell in the store at (node id).
    void StoreEdits() override;
    // Unless the node is a fixed system node: a node that has children now
    // leaves the account list, a leaf joins it.
    void Reset() override;

    TKAObject* KAObject() const;

    TValue Values() const;
    // The number lies in -32768..32767, the attribute in 0..2, each payment
    // share in 0..100 and all of them together at most 100, and only an
    // account that draws on stock holds an article.
    model::TApplyResult<TKAField> Check(const TValue& value) const;
    // Through the setters (use counts move as they say), the node's caption,
    // then Commit; the account list takes the entry flags.
    void StoreValues(const TValue& value);
    model::TApplyResult<TKAField> Apply(const TValue& value) { return model::ApplyEdit(Watcher(), *this, value); }

    int GetKAArt() const { return KAObject()->kind; }
    int GetAttrib() const { return KAObject()->attribute; }
    std::uint8_t GetFlags() const { return KAObject()->flags; }
    bool IsErloes() const { return (GetFlags() & kKAFlagErloes) != 0; }
    bool IsZDMode() const { return (GetFlags() & kKAFlagZD) != 0; }
    bool UsesPriceIndex() const { return (GetFlags() & kKAFlagPriceIndex) != 0; }
    bool UsesStock() const { return (GetFlags() & kKAFlagStock) != 0; }
    bool BooksProvisions() const { return (GetFlags() & kKAFlagProvisions) != 0; }
    int GetNr() const { return KAObject()->number; }
    QString GetName() const { return KAObject()->name.left(TKAObject::kMaxNameLength); }
    // 0 for k outside 0..24.
    int GetPaymentShare(int k) const;
    const TPaymentSplit& GetPaymentSplit() const { return KAObject()->payment; }
    std::int32_t GetStockArticle() const { return KAObject()->stockArticle; }
    model::TSourceRec GetFormula() const { return KAObject()->formula; }

    // Each changes the cell only when the value differs; SetNr then marks
    // data changed, all others recalculation required and data changed.
    void SetNr(int number);
    void SetKAArt(int kind);
    void SetErloes(bool on);
    void SetZDMode(bool on);
    void SetUsesPriceIndex(bool on);
    // Switched off, the account also lets go of its stock article.
    void SetUsesStock(bool on);
    void SetBooksProvisions(bool on);
    // Cut to 50 characters.
    void SetName(const QString& name);
    void SetPaymentSplit(const TPaymentSplit& split);
    // Also copies the attribute into the account's list entry.
    void SetAttrib(int attribute);
    // The old article loses a use, the new one gains one (-1 is none).
    void SetStockArticle(std::int32_t articleId);
    // The items of the old formula lose a use, those of the new gain one.
    void SetFormula(const model::TSourceRec& formula);

    // The account's time dynamics: the one set since the contents were made,
    // else the one stored in KAZDCube at (id), else a new default one.
    std::unique_ptr<model::TZD> GetZD() const;
    // Commit stores zd in KAZDCube at (id); a value differing from GetZD
    // marks recalculation required and data changed.
    void SetZD(const model::TZD& zd);

    TPlanModel& Model() const { return m_model; }

private:
    void SetFlag(std::uint8_t bit, bool on);
    void Touched(std::uint8_t bits) { MarkChanged(bits); }

    TPlanModel& m_model;
    // The id of contents without a node.
    std::int32_t m_id = 0;
    // The time dynamics set, until Commit stores it.
    std::unique_ptr<model::TZD> m_zd;
};

} // namespace structure
