/*
 * Moves an account between its live object and its packed bytes, and carries the edits made to it
 * from a dialog to the stores. Numbered references in a formula become handles on reading and
 * numbers again on saving. The contents duplicate the stored cell when made; setters alter that
 * duplicate, mark the change and pass on at once what lies outside it: use counts, stock signals
 * and the list's attribute. A dialog's value runs through Values, Check and StoreValues, whose
 * Commit leads to StoreEdits, which writes the cell and any pending time dynamics. Code that
 * bypasses a setter has to balance the use counts itself, as Assign does.
 */
#include "structure/kainhalt.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <limits>

namespace structure {

namespace {

// Kind digits of stored account-formula references.
constexpr int kRefAccount = 1;
// The digits stand in saved texts, so they cannot be renumbered: "#27#" is kind 2 with id 7, and
// with 2 and 3 swapped it would resolve to a cost-centre parameter.
constexpr int kRefKTParam = 2;
constexpr int kRefKSTParam = 3;
constexpr int kRefGlobal = 4;

// Sum of the fields before the formula: 1 + 4 + 1 + 1 + 2 + 51 + 25 + 4 = 89. It counts from the
// end of the parent's part, not from the start of the buffer, and must move with any change to
// those fields.
constexpr int kFormulaOffset = 89;

} // namespace

// ------------------------------------------------------------ references

QString AccountFormulaToHandles(const TPlanModel* model, const QString& stored)
{
    auto* planModel = const_cast<TPlanModel*>(model);
    return FormulaToHandles(stored, [planModel](const TStoredRef& ref) -> TReferable* {
        if (!planModel)
            return nullptr;
        switch (ref.kind) {
        case kRefAccount:
            return NodeDataOf(planModel->Accounts().FindNodeById(ref.id));
        case kRefKTParam:
            return planModel->KTParams().FindParamById(ref.id);
        case kRefKSTParam:
            return planModel->KSTParams().FindParamById(ref.id);
        case kRefGlobal:
            return planModel->GlobalParams().FindGlobalParam(ref.id);
        default:
            return nullptr;
        }
    });
}

QString AccountFormulaToStored(const TPlanModel* model, const QString& formula)
{
    auto* planModel = const_cast<TPlanModel*>(model);
    return FormulaToStored(formula, [planModel](TReferable* item) -> std::optional<TStoredRef> {
        if (!planModel)
            return std::nullopt;
        // Identity decides here, not the id alone. A record with id 7 from another tree finds the
        // account with id 7, but the pointers differ, so it gets no reference instead of naming
        // the wrong account.
        if (auto* data = dynamic_cast<TNodeData*>(item)) {
            // Only the node record of a listed account names an account.
            if (NodeDataOf(planModel->Accounts().FindNodeById(data->GetId())) == data)
                return TStoredRef{kRefAccount, data->GetId()};
            return std::nullopt;
        }
        if (auto* param = dynamic_cast<TKTParam*>(item))
            return TStoredRef{kRefKTParam, param->GetId()};
        if (auto* param = dynamic_cast<TKSTParam*>(item))
            return TStoredRef{kRefKSTParam, param->GetId()};
        // Global parameters are recognised by asking their table for the item, not by a class
        // test, so this comes after the classes that can be told by a cast.
        if (const std::optional<std::int32_t> id = planModel->GlobalParams().GlobalParamId(item))
            return TStoredRef{kRefGlobal, *id};
        return std::nullopt;
    });
}

// ------------------------------------------------------------ TKAObject

TKAObject::TKAObject(TPlanModel* model) : m_model(model)
{
    // The other 24 shares stay 0 from the member initializer, so a new account's shares add up to
    // exactly 100, the highest sum Check accepts.
    payment[0] = 100;
}

int TKAObject::GetStreamSize() const
{
    return model::TAleaObject::GetStreamSize() + kStreamSize;
}

std::unique_ptr<model::TAleaObject> TKAObject::Create() const
{
    return std::make_unique<TKAObject>(m_model);
}

void TKAObject::ReadFromBuffer(const QByteArray& buffer)
{
    model::TAleaObject::ReadFromBuffer(buffer);
    const int at = model::TAleaObject::GetStreamSize();
    // This one test covers all reads below, including the formula taken by raw pointer: offset 89
    // plus its 1022 bytes ends exactly at 1111.
    if (buffer.size() < at + kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(buffer);
    reader.Skip(at);
    // Everything is read into a temporary first, so an exception on the way leaves this class's
    // fields as they were.
    TKAObject read(m_model);
    read.flags = reader.ReadU8();
    read.reserved = reader.ReadI32();
    read.kind = reader.ReadU8();
    read.attribute = reader.ReadU8();
    read.number = reader.ReadI16();
    read.name = reader.ReadShortString(kMaxNameLength + 1);
    for (std::uint8_t& share : read.payment)
        share = reader.ReadU8();
    read.stockArticle = reader.ReadI32();
    model::ReadSourceRec(reinterpret_cast<const std::uint8_t*>(buffer.constData()) + at + kFormulaOffset,
                         model::SourceRecStreamSize(), read.formula);
    // Has to follow the raw read, which delivers the stored numbers; from here on the formula
    // holds handles of this object's model.
    read.formula.formula = AccountFormulaToHandles(m_model, read.formula.formula);

    flags = read.flags;
    reserved = read.reserved;
    kind = read.kind;
    attribute = read.attribute;
    number = read.number;
    name = std::move(read.name);
    payment = read.payment;
    stockArticle = read.stockArticle;
    formula = std::move(read.formula);
}

void TKAObject::Assign(const model::TAleaObject* other)
{
    const auto* source = dynamic_cast<const TKAObject*>(other);
    if (!source || source == this)
        return;
    flags = source->flags;
    kind = source->kind;
    attribute = source->attribute;
    payment = source->payment;
    stockArticle = source->stockArticle;
    model::AssignSourceRec(source->formula, formula);
}

bool TKAObject::Equals(const model::TAleaObject* other) const
{
    const auto* o = dynamic_cast<const TKAObject*>(other);
    return o && flags == o->flags && kind == o->kind && attribute == o->attribute && number == o->number
           && name == o->name && stockArticle == o->stockArticle && model::SourceRecEquals(formula, o->formula);
}

QByteArray TKAObject::SaveToBuffer() const
{
    QByteArray buffer = model::TAleaObject::SaveToBuffer();
    // The call is qualified on purpose: the virtual one would add this class's 1111 bytes and
    // leave a gap before the flags. The size fixes where ReadFromBuffer starts looking for them.
    buffer.resize(model::TAleaObject::GetStreamSize());
    platform::BinaryWriter writer(buffer); // appends after the parent's part
    writer.WriteU8(flags);
    writer.WriteI32(reserved);
    writer.WriteU8(kind);
    writer.WriteU8(attribute);
    writer.WriteI16(number);
    writer.WriteShortString(name.left(kMaxNameLength), kMaxNameLength + 1);
    for (std::uint8_t share : payment)
        writer.WriteU8(share);
    writer.WriteI32(stockArticle);
    // The references are converted in a copy, because saving is const and the live formula must
    // keep its handles.
    model::TSourceRec stored;
    model::AssignSourceRec(formula, stored);
    stored.formula = AccountFormulaToStored(m_model, formula.formula);
    model::WriteSourceRec(stored, writer);
    return buffer;
}

// Assign brings over everything but the three fields set afterwards. A new field has to be added
// to one of the two, or the contents lose it when they copy the stored cell.
std::unique_ptr<TKAObject> TKAObject::Duplicate() const
{
    auto copy = std::make_unique<TKAObject>(m_model);
    copy->Assign(this);
    copy->reserved = reserved;
    copy->number = number;
    copy->name = name;
    return copy;
}

// ------------------------------------------------------------ TKAInhalt

TKAInhalt::TKAInhalt(TPlanModel& model, model::TNode* node)
    : TInhalt(model.Watcher(), node, node ? &model.Strukt(StructureKind::KA).NodeStore() : nullptr), m_model(model)
{
    if (Store()) {
        // A copy, so that edits reach the store only through Commit; the
        // store's own object goes back under its protocol at once.
        model::TAleaObjectRef stored(Store()->GetObject({GetId()}, true));
        if (const auto* account = dynamic_cast<const TKAObject*>(stored.get()))
            SetCell(account->Duplicate().release());
    }
    // Makes the default object when nothing was set above. It has to happen in this constructor,
    // since during the base's constructor the virtual DataClass does not reach this class yet.
    GetCell();
}

TKAObject* TKAInhalt::KAObject() const
{
    // GetCell makes the cell when a constructor could not; it is always a
    // TKAObject (DataClass, or the checked cell of the store).
    return static_cast<TKAObject*>(const_cast<TKAInhalt*>(this)->GetCell());
}

// The node's record wins over m_id, so the id follows the node even when it was changed elsewhere.
std::int32_t TKAInhalt::GetId() const
{
    if (const TNodeData* data = NodeDataOf(Node()))
        return data->GetId();
    return m_id;
}

void TKAInhalt::SetId(std::int32_t id)
{
    if (TNodeData* data = NodeDataOf(Node()))
        data->SetId(id);
    m_id = id;
}

std::unique_ptr<model::TAleaObject> TKAInhalt::DataClass() const
{
    return std::make_unique<TKAObject>(&m_model);
}

int TKAInhalt::GetPaymentShare(int k) const
{
    return k >= 0 && k < kKAPaymentShares ? KAObject()->payment[std::size_t(k)] : 0;
}

void TKAInhalt::SetFlag(std::uint8_t bit, bool on)
{
    TKAObject* cell = KAObject();
    // The bit operations work in int, hence the cast back. Switching 0x08 off in 0x09 gives 0x01;
    // switching it off again gives the same value and marks nothing.
    const auto value = static_cast<std::uint8_t>(on ? cell->flags | bit : cell->flags & ~bit);
    if (value == cell->flags)
        return;
    cell->flags = value;
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::SetNr(int number)
{
    // Compared after narrowing, so that the test sees what would be stored. A number outside 16
    // bits wraps, 70000 to 4464; Check keeps such numbers out of a dialog's value, other callers
    // must do so themselves.
    const auto value = static_cast<std::int16_t>(number);
    if (value == KAObject()->number)
        return;
    KAObject()->number = value;
    Touched(kChangeData);
}

void TKAInhalt::SetKAArt(int kind)
{
    const auto value = static_cast<std::uint8_t>(kind);
    if (value == KAObject()->kind)
        return;
    KAObject()->kind = value;
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::SetErloes(bool on)
{
    SetFlag(kKAFlagErloes, on);
}

void TKAInhalt::SetZDMode(bool on)
{
    SetFlag(kKAFlagZD, on);
}

void TKAInhalt::SetUsesPriceIndex(bool on)
{
    SetFlag(kKAFlagPriceIndex, on);
}

void TKAInhalt::SetUsesStock(bool on)
{
    // An account that no longer draws on stock lets go of its article, so
    // that the article's user count says who really draws on it.
    if (!on)
        SetStockArticle(-1);
    SetFlag(kKAFlagStock, on);
}

void TKAInhalt::SetBooksProvisions(bool on)
{
    SetFlag(kKAFlagProvisions, on);
}

void TKAInhalt::SetName(const QString& name)
{
    // Cut before comparing: a name that differs from the current one only after the 50th character
    // is no change to the cell.
    const QString value = name.left(TKAObject::kMaxNameLength);
    if (value == KAObject()->name)
        return;
    KAObject()->name = value;
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::SetPaymentSplit(const TPaymentSplit& split)
{
    if (split == KAObject()->payment)
        return;
    KAObject()->payment = split;
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::SetAttrib(int attribute)
{
    const auto value = static_cast<std::uint8_t>(attribute);
    if (value == KAObject()->attribute)
        return;
    KAObject()->attribute = value;
    Touched(kChangeRecalc | kChangeData);
    // The index is looked up under the account's kind and handed back with that same kind, so both
    // calls must use one value.
    const int kind = GetKAArt();
    TKAList& accounts = m_model.Accounts();
    accounts.SetAttrib(kind, accounts.IndexOfAccountId(kind, GetId()), value);
}

void TKAInhalt::SetStockArticle(std::int32_t articleId)
{
    const std::int32_t old = KAObject()->stockArticle;
    if (articleId == old)
        return;
    // The cell changes before the signals go out, so a receiver that looks at it finds the new
    // article. Going from 7 to 9 sends (7, -1) and (9, +1); going from 7 to -1 sends only the
    // first.
    KAObject()->stockArticle = articleId;
    if (old != -1)
        emit m_model.stockUseChanged(old, -1);
    if (articleId != -1)
        emit m_model.stockUseChanged(articleId, +1);
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::SetFormula(const model::TSourceRec& formula)
{
    model::TSourceRec& current = KAObject()->formula;
    if (model::SourceRecEquals(current, formula))
        return;
    // The text must be copied before the assignment: current refers into the cell, and the old
    // items could not be released once it is overwritten.
    const QString oldText = current.formula;
    model::AssignSourceRec(formula, current);
    MoveFormulaUses(oldText, current.formula);
    Touched(kChangeRecalc | kChangeData);
}

void TKAInhalt::Assign(TInhalt* source)
{
    const auto* other = dynamic_cast<TKAInhalt*>(source);
    if (other && other != this) {
        // What this account referred to stops here; the copy's formula is
        // dropped before it ever counted, its stock article starts counting.
        SetFormula(model::TSourceRec{});
        SetStockArticle(-1);
        // By now the account's own article has been released; copying first would overwrite its id
        // and leave its count too high.
        KAObject()->Assign(other->KAObject());
        model::ClearSourceRec(KAObject()->formula);
        // Counted by hand, because the cell already holds the id and SetStockArticle would see no
        // difference and return.
        const std::int32_t article = KAObject()->stockArticle;
        if (article != -1)
            emit m_model.stockUseChanged(article, +1);
        Touched(kChangeRecalc | kChangeData);
    }
    Commit();
}

void TKAInhalt::Calculate(calc::TCalcForm*, calc::TCalcResults*, int) {}

void TKAInhalt::Delete()
{
    SetFormula(model::TSourceRec{});
    // The stock article stops being used with the account, as its formula's
    // items do.
    SetStockArticle(-1);
    m_model.Accounts().RemoveAccount(*this);
    m_model.KADims()->DeleteElement(QStringLiteral("KA"), GetId());
    // Comes last, since the steps above still read the id and the cell.
    TInhalt::Delete();
}

// A new field of TValue needs its comparison here as well as its lines in Values and StoreValues,
// or a change to it goes unnoticed or is lost.
bool TKAInhalt::TValue::operator==(const TValue& other) const
{
    return name == other.name && number == other.number && attribute == other.attribute
           && priceIndex == other.priceIndex && zdMode == other.zdMode && usesStock == other.usesStock
           && provisions == other.provisions && payment == other.payment && stockArticle == other.stockArticle
           && model::SourceRecEquals(formula, other.formula) && zd.Equals(&other.zd);
}

TKAInhalt::TValue TKAInhalt::Values() const
{
    TValue value;
    // The caption is preferred because the cell holds at most 50 characters; the cell's name would
    // shorten a longer caption on the next StoreValues.
    value.name = Node() ? Node()->GetCaption() : GetName();
    value.number = GetNr();
    value.attribute = GetAttrib();
    value.priceIndex = UsesPriceIndex();
    value.zdMode = IsZDMode();
    value.usesStock = UsesStock();
    value.provisions = BooksProvisions();
    value.payment = GetPaymentSplit();
    value.stockArticle = GetStockArticle();
    value.formula = GetFormula();
    value.zd = *GetZD();
    return value;
}

// Changes nothing and reports the first broken rule together with its field; an empty result means
// that the value may be stored.
model::TApplyResult<TKAField> TKAInhalt::Check(const TValue& value) const
{
    using Result = model::TApplyResult<TKAField>;
    if (value.number < std::numeric_limits<std::int16_t>::min() || value.number > std::numeric_limits<std::int16_t>::max())
        return Result{QStringLiteral("Die Konten-Nr muss eine ganze Zahl zwischen -32.768 und 32.767 sein."),
                      TKAField::Number};
    if (value.attribute < 0 || value.attribute > 2)
        return Result{QStringLiteral("Das Kontenattribut ist unbekannt."), TKAField::Attribute};
    // Shares of 60 and 50 add up to 110 and are refused, 60 and 30 to 90 and pass: less than 100
    // is allowed.
    int sum = 0;
    for (const std::uint8_t share : value.payment) {
        if (share > 100)
            return Result{QStringLiteral("Ein Zahlungsanteil muss zwischen 0 und 100 % liegen."), TKAField::Payment};
        sum += share;
    }
    if (sum > 100)
        return Result{QStringLiteral("Die Zahlungsanteile dürfen zusammen höchstens 100 % betragen."),
                      TKAField::Payment};
    if (!value.usesStock && value.stockArticle != -1)
        return Result{QStringLiteral("Nur ein Konto, das auf Lagerbestände zurückgreift, hat einen Artikel."),
                      TKAField::Stock};
    return {};
}

// Expects a value that passed Check. With stock use off but an article given, SetUsesStock would
// release the old article and SetStockArticle would then take the given one.
void TKAInhalt::StoreValues(const TValue& value)
{
    if (!GetZD()->Equals(&value.zd))
        SetZD(value.zd);
    SetAttrib(value.attribute);
    SetNr(value.number);
    SetName(value.name);
    // Tested apart from SetName, which sees only the first 50 characters; a change behind them
    // reaches the caption alone and has to be marked here.
    if (Node() && Node()->GetCaption() != value.name) {
        Node()->SetCaption(value.name);
        Touched(kChangeData);
    }
    SetPaymentSplit(value.payment);
    SetFormula(value.formula);
    SetUsesPriceIndex(value.priceIndex);
    SetZDMode(value.zdMode);
    SetUsesStock(value.usesStock);
    SetStockArticle(value.stockArticle);
    SetBooksProvisions(value.provisions);
    Commit();
    // Follows the flag setters, so the list entry receives the final bits.
    m_model.Accounts().TakeFlags(*this);
}

bool TKAInhalt::Edit()
{
    if (!Node() || !Node()->HasChildren())
        return platform::Ui().Edit(kKAFormEditorKind, *this);
    // Asked before the input box opens, so that nobody types a name that cannot be stored.
    if (!Watcher().MayChange())
        return false;
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("TIVARO Control"), QStringLiteral("Name des Knotens :"), Node()->GetCaption());
    if (!name)
        return false;
    // Confirming the old name changes nothing but still counts as confirmed.
    if (*name != Node()->GetCaption())
        Watcher().Change([&] { Node()->SetCaption(*name); });
    return true;
}

void TKAInhalt::StoreEdits()
{
    if (Store())
        Store()->SetObject({GetId()}, Cell());
    if (m_zd) {
        const model::TAleaZD course(*m_zd);
        m_model.Cube(kKAZDCube).SetObject({GetId()}, &course);
        // The pending copy is dropped once written: GetZD then reads the cube again, and a later
        // Commit does not write it a second time.
        m_zd.reset();
    }
}

// Hands out an object of the caller's own; changes to it reach the account only through SetZD.
std::unique_ptr<model::TZD> TKAInhalt::GetZD() const
{
    if (m_zd)
        return m_zd->Clone();
    model::TAleaObjectRef cell(m_model.Cube(kKAZDCube).GetObject({GetId()}, false));
    const auto* stored = dynamic_cast<const model::TAleaZD*>(cell.get());
    return stored ? stored->CloneZD() : std::make_unique<model::TZD>(m_model.Time().GetPeriodCount());
}

void TKAInhalt::SetZD(const model::TZD& zd)
{
    // Must precede the assignment below, after which GetZD would return the new value and no
    // difference would show.
    if (!GetZD()->Equals(&zd))
        Touched(kChangeRecalc | kChangeData);
    // Stored also when equal: a dialog's OK gives the account its stored
    // time dynamics.
    m_zd = zd.Clone();
}

void TKAInhalt::Reset()
{
    const TNodeData* data = NodeDataOf(Node());
    if (!Node() || (data && data->IsGroup()))
        return;
    // Keeps the list to leaves: a leaf that got its first child is taken out, and a branch that
    // lost its last one is added again.
    if (Node()->HasChildren())
        m_model.Accounts().RemoveAccount(*this);
    else
        m_model.Accounts().AddAccount(*this);
}

} // namespace structure
