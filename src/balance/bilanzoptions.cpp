/*
 * Keeps the manually entered items of the opening balance in four lists, one item class to a list,
 * and moves them between live objects, plain values and a binary record. An edit works on a copy
 * from Values; Apply checks it and hands it to model::ApplyEdit, and StoreValues builds new items
 * from it and swaps them in. An item's apportionment record (TUmlageInfo) holds uses counted in
 * the model, so an item tracks the record whose uses it holds apart from the one being edited:
 * BeginEdit, Commit and Release keep the two in step. The list index (0 Afa, 1 BE, 2 FM, 3 Kredit)
 * also fixes the order in the stream, so constructor, NewItem, AmountsOf and LoadFromStream must
 * agree on it.
 */
#include "balance/bilanzoptions.h"

#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace balance {

namespace {

// One exception type for a damaged record, so a caller need not tell a bad length from a bad
// number. It does not return, so the checks that call it need no exit of their own.
[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// NaN and infinity are stopped here: a NaN equals nothing, itself included, so a loaded one would
// make an unchanged item look changed in every comparison of values.
Extended ReadValue(platform::BinaryReader& reader)
{
    const Extended v = reader.ReadExtended();
    if (!std::isfinite(v))
        BadRecord();
    return v;
}

// A series: int32 count, then count extended values. The count is bounded
// by the bytes that remain and by what a series can hold before anything is
// made; a value a series cannot hold makes the record damaged.
model::TRealList ReadSeries(platform::BinaryReader& reader)
{
    const std::int32_t count = reader.ReadI32();
    // An extended takes 10 bytes in the stream, so a count of 12 needs 120 bytes still unread. The
    // product is formed in 64 bits so that a large count cannot wrap to a small one and pass.
    if (count < 0 || count > model::TRealList::kMaxCount || qint64(count) * 10 > reader.Remaining())
        BadRecord();
    model::TRealList series(count);
    for (int i = 0; i < count; ++i) {
        const Extended v = reader.ReadExtended();
        if (!std::isfinite(v) || std::fabs(v) > platform::Real48Max())
            BadRecord();
        series.SetItem(i, v);
    }
    return series;
}

// The mirror of ReadSeries: the count goes first because the reader sizes the series from it. The
// series' own length is written, not the horizon's.
void WriteSeries(platform::BinaryWriter& writer, const model::TRealList& series)
{
    writer.WriteI32(series.Count());
    for (int i = 0; i < series.Count(); ++i)
        writer.WriteExtended(series.GetItem(i));
}

// Shift, cut or grow one series after the horizon changed.
void ShiftSeries(model::TRealList& series, int shift, int oldCount, int newCount)
{
    // The argument is evaluated before the shift runs, so a negative shift passes the last value
    // of the old horizon; a positive one passes 0.
    if (shift != 0)
        series.Shift(shift, shift < 0 ? series.GetItem(oldCount - 1) : 0);
    series.SetCount(newCount);
    // Growth repeats the last old value. With oldCount 3, newCount 5, no shift and 10, 20, 30, the
    // result is 10, 20, 30, 30, 30. The value is read after the shift, so it is the one now
    // standing in the last old slot. A horizon that shrinks or keeps its length is finished by
    // SetCount.
    if (oldCount < newCount) {
        const Extended last = series.GetItem(oldCount - 1);
        for (int i = std::max(oldCount, 0); i < newCount; ++i)
            series.SetItem(i, last);
    }
}

// An item may exist without a model; its series then start empty instead of at the length of the
// horizon.
int HorizonLength(structure::TPlanModel* model)
{
    return model ? model->Time().GetPeriodCount() : 0;
}

} // namespace

// ------------------------------------------------------------ TBilanzObject

TBilanzObject::TBilanzObject(structure::TPlanModel* model) : m_model(model) {}


TBilanzObject::~TBilanzObject() = default;

// The base hooks do nothing, so an item class overrides just those it has data for and callers can
// call them on any item.
void TBilanzObject::Calc(const TBilanzCalcPass&, int, std::int32_t) {}

void TBilanzObject::Release() {}

void TBilanzObject::BeginEdit() {}

void TBilanzObject::SaveToStream(platform::BinaryWriter&) const {}

void TBilanzObject::Commit() {}

void TBilanzObject::ShiftPeriods(int, int, int) {}

void TBilanzObject::MarkValuedPeriods(model::TValuedPeriods&) const {}

// ------------------------------------------------------------ TBilanzObjectEx

TBilanzObjectEx::TBilanzObjectEx(structure::TPlanModel* model) : TBilanzObject(model) {}

// Reads the part common to the item classes in the order SaveToStream writes it: name length, name
// bytes, apportionment block. The derived constructors read on from where this one stops, so a
// field added here moves everything behind it. The amount m_betrag is not part of this record;
// LoadFromStream sets it from the trailer.
TBilanzObjectEx::TBilanzObjectEx(structure::TPlanModel* model, platform::BinaryReader& reader)
    : TBilanzObject(model)
{
    const std::int32_t length = reader.ReadI32();
    if (length > 0) {
        // The length is compared with the bytes left before ReadBytes gets it, so a damaged length
        // ends as a read error and not as a huge request. A length of 0 leaves the name empty.
        if (length > reader.Remaining())
            BadRecord();
        m_name = platform::FromCp1252(reader.ReadBytes(length));
    }
    if (reader.Remaining() < TUmlageInfo::kSize)
        BadRecord();
    const QByteArray umlage = reader.ReadBytes(TUmlageInfo::kSize);
    m_umlage = TUmlageInfo::FromBytes(umlage.constData(), umlage.size());
    if (!std::isfinite(m_umlage.percentage))
        BadRecord();
}

TBilanzObjectEx::~TBilanzObjectEx() = default;

void TBilanzObjectEx::SetName(const QString& name)
{
    m_name = name;
}

// Changes only the current record. The counts in the model follow at Commit, so a record may be
// set several times before any use moves.
void TBilanzObjectEx::SetUmlage(const TUmlageInfo& umlage)
{
    m_umlage = umlage;
}

void TBilanzObjectEx::SetBetrag(Extended betrag)
{
    m_betrag = betrag;
}

// Gives back the uses of the committed record, not of the current one, which may already have been
// edited. Resetting it to the empty record keeps a second Release, or a Commit that follows, from
// giving the same uses back twice.
void TBilanzObjectEx::Release()
{
    if (Model())
        structure::ReleaseUmlageUses(*Model(), m_committedUmlage);
    m_committedUmlage = kEmptyUmlage;
}

// Declares that the uses of the current record are already counted for this item; it counts
// nothing itself. An item built from a stream needs this before Release, since reading sets only
// the current record.
void TBilanzObjectEx::BeginEdit()
{
    m_committedUmlage = m_umlage;
    TBilanzObject::BeginEdit();
}

// Moves the uses from the committed record to the current one. If taking the new uses throws,
// neither record has been reassigned, so a later Release still gives back the old ones. Without a
// model only the bookkeeping moves on.
void TBilanzObjectEx::Commit()
{
    if (m_committedUmlage == m_umlage)
        return;
    // The new record's uses first: a count that raises leaves the old ones.
    if (Model()) {
        // The returned record replaces the current one, so what is kept, and later released, is
        // what the call answered and not necessarily what was set.
        m_umlage = structure::TakeUmlageUses(*Model(), m_umlage);
        structure::ReleaseUmlageUses(*Model(), m_committedUmlage);
    }
    // The uses now lie on the current record; a later Release gives those.
    m_committedUmlage = m_umlage;
}

// The amount is left out on purpose of the layout: TBilanzOptions::SaveToStream writes the amounts
// together behind the lists, where a reader of the plain item records does not meet them.
void TBilanzObjectEx::SaveToStream(platform::BinaryWriter& writer) const
{
    writer.WriteLongString(m_name);
    writer.WriteBytes(m_umlage.ToBytes());
}

// The committed record is not copied. The uses stay with the source, and the copy holds none for
// these values until its own Commit; copying it would let both objects release the same uses.
void TBilanzObjectEx::Assign(const TBilanzObjectEx& other)
{
    m_name = other.m_name;
    m_umlage = other.m_umlage;
    m_betrag = other.m_betrag;
}

// ------------------------------------------------------------ TAfaObject

TAfaObject::TAfaObject(structure::TPlanModel* model)
    : TBilanzObjectEx(model), m_abschreibungen(HorizonLength(model)), m_aufloesungen(HorizonLength(model))
{
}

// The members of the initializer list and body read in exactly the order SaveToStream writes: four
// single values, then the two series. The record carries no field names, so swapping two of the
// values would load without an error and put each into the other's field.
TAfaObject::TAfaObject(structure::TPlanModel* model, platform::BinaryReader& reader)
    : TBilanzObjectEx(model, reader)
{
    m_beAnteil = ReadValue(reader);
    m_fmRestwert = ReadValue(reader);
    m_fmSumme = ReadValue(reader);
    m_restbuchwert = ReadValue(reader);
    m_abschreibungen = ReadSeries(reader);
    m_aufloesungen = ReadSeries(reader);
}

void TAfaObject::SetBEAnteil(Extended value)
{
    m_beAnteil = value;
}

void TAfaObject::SetFMRestwert(Extended value)
{
    m_fmRestwert = value;
}

void TAfaObject::SetFMSumme(Extended value)
{
    m_fmSumme = value;
}

void TAfaObject::SetRestbuchwert(Extended value)
{
    m_restbuchwert = value;
}

void TAfaObject::SaveToStream(platform::BinaryWriter& writer) const
{
    TBilanzObjectEx::SaveToStream(writer);
    for (Extended v : {m_beAnteil, m_fmRestwert, m_fmSumme, m_restbuchwert})
        writer.WriteExtended(v);
    WriteSeries(writer, m_abschreibungen);
    WriteSeries(writer, m_aufloesungen);
}

// The series must be re-aligned with the same three numbers, otherwise one period index would mean
// different periods in each of them.
void TAfaObject::ShiftPeriods(int shift, int oldCount, int newCount)
{
    ShiftSeries(m_abschreibungen, shift, oldCount, newCount);
    ShiftSeries(m_aufloesungen, shift, oldCount, newCount);
}

void TAfaObject::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    periods.Mark(m_abschreibungen);
    periods.Mark(m_aufloesungen);
}

void TAfaObject::Assign(const TBilanzObjectEx& other)
{
    TBilanzObjectEx::Assign(other);
    // An item of another class passes on only the common part copied above, and the fields of this
    // class stay as they were. Assigning an item to itself is skipped.
    if (const auto* group = dynamic_cast<const TAfaObject*>(&other); group && group != this) {
        m_beAnteil = group->m_beAnteil;
        m_fmRestwert = group->m_fmRestwert;
        m_fmSumme = group->m_fmSumme;
        m_restbuchwert = group->m_restbuchwert;
        m_abschreibungen = group->m_abschreibungen;
        m_aufloesungen = group->m_aufloesungen;
    }
}

// The copy first gets series of the horizon's length, which Assign then replaces with those of
// this item. It belongs to no list and has taken no uses.
std::unique_ptr<TBilanzObjectEx> TAfaObject::Clone() const
{
    auto copy = std::make_unique<TAfaObject>(Model());
    copy->Assign(*this);
    return copy;
}

// ------------------------------------------------------------ TFMObject

TFMObject::TFMObject(structure::TPlanModel* model) : TBilanzObjectEx(model), m_aufloesungen(HorizonLength(model)) {}

// Here the sum comes before the residual value, the reverse of the order in TAfaObject's record.
// The two layouts must not be aligned with each other, or stored records would load with the
// values exchanged.
TFMObject::TFMObject(structure::TPlanModel* model, platform::BinaryReader& reader) : TBilanzObjectEx(model, reader)
{
    m_fmSumme = ReadValue(reader);
    m_fmRestwert = ReadValue(reader);
    m_aufloesungen = ReadSeries(reader);
}

void TFMObject::SetFMSumme(Extended value)
{
    m_fmSumme = value;
}

void TFMObject::SetFMRestwert(Extended value)
{
    m_fmRestwert = value;
}

void TFMObject::SaveToStream(platform::BinaryWriter& writer) const
{
    TBilanzObjectEx::SaveToStream(writer);
    writer.WriteExtended(m_fmSumme);
    writer.WriteExtended(m_fmRestwert);
    WriteSeries(writer, m_aufloesungen);
}

void TFMObject::ShiftPeriods(int shift, int oldCount, int newCount)
{
    ShiftSeries(m_aufloesungen, shift, oldCount, newCount);
}

void TFMObject::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    periods.Mark(m_aufloesungen);
}

void TFMObject::Assign(const TBilanzObjectEx& other)
{
    TBilanzObjectEx::Assign(other);
    if (const auto* subsidy = dynamic_cast<const TFMObject*>(&other); subsidy && subsidy != this) {
        m_fmSumme = subsidy->m_fmSumme;
        m_fmRestwert = subsidy->m_fmRestwert;
        m_aufloesungen = subsidy->m_aufloesungen;
    }
}

std::unique_ptr<TBilanzObjectEx> TFMObject::Clone() const
{
    auto copy = std::make_unique<TFMObject>(Model());
    copy->Assign(*this);
    return copy;
}

// ------------------------------------------------------------ TBEObject

TBEObject::TBEObject(structure::TPlanModel* model)
    : TBilanzObjectEx(model),
      m_aufloesungen{model::TRealList(HorizonLength(model)), model::TRealList(HorizonLength(model))}
{
}

// Both residual values come first and both series after them, not one value with its series;
// SaveToStream writes the same grouping.
TBEObject::TBEObject(structure::TPlanModel* model, platform::BinaryReader& reader) : TBilanzObjectEx(model, reader)
{
    m_restwert[0] = ReadValue(reader);
    m_restwert[1] = ReadValue(reader);
    m_aufloesungen[0] = ReadSeries(reader);
    m_aufloesungen[1] = ReadSeries(reader);
}

// An index other than 0 and 1 reads 0, in line with SetRestwert, which ignores such an index.
Extended TBEObject::GetRestwert(int index) const
{
    return index == 0 || index == 1 ? m_restwert[std::size_t(index)] : 0;
}

// Answers null for an index other than 0 and 1, so a caller with a variable index must test the
// result. ValueOf and StoreInto dereference it directly because they pass the constants 0 and 1.
model::TRealList* TBEObject::GetAufloesungen(int index)
{
    return index == 0 || index == 1 ? &m_aufloesungen[std::size_t(index)] : nullptr;
}

const model::TRealList* TBEObject::GetAufloesungen(int index) const
{
    return index == 0 || index == 1 ? &m_aufloesungen[std::size_t(index)] : nullptr;
}

void TBEObject::SetRestwert(int index, Extended value)
{
    if (index == 0 || index == 1)
        m_restwert[std::size_t(index)] = value;
}

void TBEObject::SaveToStream(platform::BinaryWriter& writer) const
{
    TBilanzObjectEx::SaveToStream(writer);
    writer.WriteExtended(m_restwert[0]);
    writer.WriteExtended(m_restwert[1]);
    WriteSeries(writer, m_aufloesungen[0]);
    WriteSeries(writer, m_aufloesungen[1]);
}

void TBEObject::ShiftPeriods(int shift, int oldCount, int newCount)
{
    for (model::TRealList& series : m_aufloesungen)
        ShiftSeries(series, shift, oldCount, newCount);
}

void TBEObject::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    for (const model::TRealList& series : m_aufloesungen)
        periods.Mark(series);
}

void TBEObject::Assign(const TBilanzObjectEx& other)
{
    TBilanzObjectEx::Assign(other);
    if (const auto* contribution = dynamic_cast<const TBEObject*>(&other); contribution && contribution != this) {
        m_restwert = contribution->m_restwert;
        m_aufloesungen = contribution->m_aufloesungen;
    }
}

std::unique_ptr<TBilanzObjectEx> TBEObject::Clone() const
{
    auto copy = std::make_unique<TBEObject>(Model());
    copy->Assign(*this);
    return copy;
}

// ------------------------------------------------------------ TKreditObject

TKreditObject::TKreditObject(structure::TPlanModel* model)
    : TBilanzObjectEx(model), m_tilgungen(HorizonLength(model)), m_zinsen(HorizonLength(model))
{
}

// Remaining debt, then m_tilgungen, then m_zinsen. Both series have the same form in the stream,
// so only this order tells them apart.
TKreditObject::TKreditObject(structure::TPlanModel* model, platform::BinaryReader& reader)
    : TBilanzObjectEx(model, reader)
{
    m_restschuld = ReadValue(reader);
    m_tilgungen = ReadSeries(reader);
    m_zinsen = ReadSeries(reader);
}

void TKreditObject::SetRestschuld(Extended value)
{
    m_restschuld = value;
}

void TKreditObject::SaveToStream(platform::BinaryWriter& writer) const
{
    TBilanzObjectEx::SaveToStream(writer);
    writer.WriteExtended(m_restschuld);
    WriteSeries(writer, m_tilgungen);
    WriteSeries(writer, m_zinsen);
}

void TKreditObject::ShiftPeriods(int shift, int oldCount, int newCount)
{
    ShiftSeries(m_tilgungen, shift, oldCount, newCount);
    ShiftSeries(m_zinsen, shift, oldCount, newCount);
}

void TKreditObject::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    periods.Mark(m_tilgungen);
    periods.Mark(m_zinsen);
}

void TKreditObject::Assign(const TBilanzObjectEx& other)
{
    TBilanzObjectEx::Assign(other);
    if (const auto* loan = dynamic_cast<const TKreditObject*>(&other); loan && loan != this) {
        m_restschuld = loan->m_restschuld;
        m_tilgungen = loan->m_tilgungen;
        m_zinsen = loan->m_zinsen;
    }
}

std::unique_ptr<TBilanzObjectEx> TKreditObject::Clone() const
{
    auto copy = std::make_unique<TKreditObject>(Model());
    copy->Assign(*this);
    return copy;
}

// ------------------------------------------------------------ TBilanzList

TBilanzObjectEx* TBilanzList::Item(int index) const
{
    // An index outside the list gives null here, while TBilanzOptions::List throws for a bad list
    // index.
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

// Decides by the object's real class which items a list may hold. Insert and Replace both ask it,
// and Typed relies on that when it casts without a test.
bool TBilanzList::Accepts(const TBilanzObjectEx& item) const
{
    switch (m_kind) {
    case TBilanzListKind::Afa:
        return dynamic_cast<const TAfaObject*>(&item) != nullptr;
    case TBilanzListKind::BE:
        return dynamic_cast<const TBEObject*>(&item) != nullptr;
    case TBilanzListKind::FM:
        return dynamic_cast<const TFMObject*>(&item) != nullptr;
    case TBilanzListKind::Kredit:
        return dynamic_cast<const TKreditObject*>(&item) != nullptr;
    }
    return false;
}

TBilanzObjectEx* TBilanzList::Add(std::unique_ptr<TBilanzObjectEx> item)
{
    return Insert(Count(), std::move(item));
}

// A null item or one of another class throws before the list changes, and the item is destroyed
// with the parameter. The returned pointer stays owned by the list and survives later insertions,
// since the vector moves the owning pointers and not the items.
TBilanzObjectEx* TBilanzList::Insert(int index, std::unique_ptr<TBilanzObjectEx> item)
{
    if (!item || !Accepts(*item))
        throw std::invalid_argument("balance::TBilanzList: item of another class");
    // Out-of-range positions are pulled to the nearest end: in a list of three items, index 9
    // becomes 3 and appends, and -1 becomes 0.
    index = std::clamp(index, 0, Count());
    TBilanzObjectEx* raw = item.get();
    m_items.insert(m_items.begin() + index, std::move(item));
    return raw;
}

// Hands the item over with whatever uses it holds; nothing is released here. An index outside the
// list gives null and leaves the list alone.
std::unique_ptr<TBilanzObjectEx> TBilanzList::Take(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<TBilanzObjectEx> item = std::move(m_items[std::size_t(index)]);
    m_items.erase(m_items.begin() + index);
    return item;
}

// The new items are tested first, so a wrong one leaves the old content in place. The old items
// are then destroyed without Release, which their destructor does not call either; a caller that
// wants their uses given back must do so beforehand, as StoreValues does.
void TBilanzList::Replace(std::vector<std::unique_ptr<TBilanzObjectEx>> items)
{
    for (const auto& item : items)
        if (!item || !Accepts(*item))
            throw std::invalid_argument("balance::TBilanzList: item of another class");
    m_items = std::move(items);
}

// ------------------------------------------------------------ TBilanzOptions

TBilanzOptions::TBilanzOptions(structure::TPlanModel* model)
    : m_model(model),
      m_lists{TBilanzList(TBilanzListKind::Afa), TBilanzList(TBilanzListKind::BE), TBilanzList(TBilanzListKind::FM),
              TBilanzList(TBilanzListKind::Kredit)}
{
}

TBilanzOptions::~TBilanzOptions()
{
    Clear();
}

TBilanzList& TBilanzOptions::List(int index)
{
    if (index < 0 || index >= kListCount)
        throw std::out_of_range("balance::TBilanzOptions::List");
    return m_lists[std::size_t(index)];
}

const TBilanzList& TBilanzOptions::List(int index) const
{
    if (index < 0 || index >= kListCount)
        throw std::out_of_range("balance::TBilanzOptions::List");
    return m_lists[std::size_t(index)];
}

namespace {

// The unchecked cast holds because a list accepts only its own class, so T must be the class that
// belongs to the list passed. The pointers remain the list's property and dangle once StoreValues
// has replaced the items, so they must not be kept across an Apply.
template <class T>
std::vector<T*> Typed(const TBilanzList& list)
{
    std::vector<T*> items;
    items.reserve(std::size_t(list.Count()));
    for (const auto& item : list)
        items.push_back(static_cast<T*>(item.get()));
    return items;
}

// The names come in list order, so a position in the result is also the position of the item in
// its list.
QStringList Names(const TBilanzList& list)
{
    QStringList names;
    for (const auto& item : list)
        names << item->GetName();
    return names;
}

} // namespace

std::vector<TAfaObject*> TBilanzOptions::AfaObjects() const
{
    return Typed<TAfaObject>(m_lists[0]);
}

std::vector<TBEObject*> TBilanzOptions::BEObjects() const
{
    return Typed<TBEObject>(m_lists[1]);
}

std::vector<TFMObject*> TBilanzOptions::FMObjects() const
{
    return Typed<TFMObject>(m_lists[2]);
}

std::vector<TKreditObject*> TBilanzOptions::KreditObjects() const
{
    return Typed<TKreditObject>(m_lists[3]);
}

QStringList TBilanzOptions::AfaNames() const
{
    return Names(m_lists[0]);
}

QStringList TBilanzOptions::KreditNames() const
{
    return Names(m_lists[3]);
}

// The item is in no list yet and has taken no uses; its series have the horizon's length. An index
// outside 0 to 3 throws.
std::unique_ptr<TBilanzObjectEx> TBilanzOptions::NewItem(int listIndex) const
{
    switch (listIndex) {
    case 0:
        return std::make_unique<TAfaObject>(m_model);
    case 1:
        return std::make_unique<TBEObject>(m_model);
    case 2:
        return std::make_unique<TFMObject>(m_model);
    case 3:
        return std::make_unique<TKreditObject>(m_model);
    default:
        throw std::out_of_range("balance::TBilanzOptions::NewItem");
    }
}

// ------------------------------------------------------------ editing

bool TBilanzItemValue::operator==(const TBilanzItemValue& other) const
{
    // Names count as content here, which is why OnlyNamesDiffer has to level them before it
    // compares. The amounts are compared exactly, without a tolerance.
    return name == other.name && umlage == other.umlage && betrag == other.betrag &&
           restbuchwert == other.restbuchwert && fmSumme == other.fmSumme && fmRestwert == other.fmRestwert &&
           beAnteil == other.beAnteil && restwert == other.restwert && restschuld == other.restschuld &&
           series[0].Equals(&other.series[0]) && series[1].Equals(&other.series[1]);
}

namespace {

// Copies an item into the one value type shared by the four classes. Fields a class does not have
// keep their defaults, so they never make two values of the same class differ. What series[0] and
// series[1] mean depends on the class: for a loan m_tilgungen and m_zinsen, for an FM item only
// the first is used. StoreInto must use the same slots.
TBilanzItemValue ValueOf(const TBilanzObjectEx& item)
{
    TBilanzItemValue value;
    value.name = item.GetName();
    value.umlage = item.GetUmlage();
    value.betrag = item.GetBetrag();
    if (const auto* afa = dynamic_cast<const TAfaObject*>(&item)) {
        value.restbuchwert = afa->GetRestbuchwert();
        value.fmSumme = afa->GetFMSumme();
        value.fmRestwert = afa->GetFMRestwert();
        value.beAnteil = afa->GetBEAnteil();
        value.series = {afa->GetAbschreibungen(), afa->GetAufloesungen()};
    } else if (const auto* fm = dynamic_cast<const TFMObject*>(&item)) {
        value.fmSumme = fm->GetFMSumme();
        value.fmRestwert = fm->GetFMRestwert();
        value.series[0] = fm->GetAufloesungen();
    } else if (const auto* be = dynamic_cast<const TBEObject*>(&item)) {
        value.restwert = {be->GetRestwert(0), be->GetRestwert(1)};
        value.series = {*be->GetAufloesungen(0), *be->GetAufloesungen(1)};
    } else if (const auto* kredit = dynamic_cast<const TKreditObject*>(&item)) {
        value.restschuld = kredit->GetRestschuld();
        value.series = {kredit->GetTilgungen(), kredit->GetZinsen()};
    }
    return value;
}

// The reverse of ValueOf. Series are replaced whole, so their length comes from the value and not
// from the horizon. The apportionment record is only set; the caller has to Commit the item before
// its uses count.
void StoreInto(TBilanzObjectEx& item, const TBilanzItemValue& value)
{
    item.SetName(value.name);
    item.SetUmlage(value.umlage);
    item.SetBetrag(value.betrag);
    if (auto* afa = dynamic_cast<TAfaObject*>(&item)) {
        afa->SetRestbuchwert(value.restbuchwert);
        afa->SetFMSumme(value.fmSumme);
        afa->SetFMRestwert(value.fmRestwert);
        afa->SetBEAnteil(value.beAnteil);
        afa->GetAbschreibungen() = value.series[0];
        afa->GetAufloesungen() = value.series[1];
    } else if (auto* fm = dynamic_cast<TFMObject*>(&item)) {
        fm->SetFMSumme(value.fmSumme);
        fm->SetFMRestwert(value.fmRestwert);
        fm->GetAufloesungen() = value.series[0];
    } else if (auto* be = dynamic_cast<TBEObject*>(&item)) {
        be->SetRestwert(0, value.restwert[0]);
        be->SetRestwert(1, value.restwert[1]);
        *be->GetAufloesungen(0) = value.series[0];
        *be->GetAufloesungen(1) = value.series[1];
    } else if (auto* kredit = dynamic_cast<TKreditObject*>(&item)) {
        kredit->SetRestschuld(value.restschuld);
        kredit->GetTilgungen() = value.series[0];
        kredit->GetZinsen() = value.series[1];
    }
}

// The amounts an item of a list holds, with their fields.
std::vector<std::pair<Extended, TBilanzItemField>> AmountsOf(int list, const TBilanzItemValue& value)
{
    using F = TBilanzItemField;
    // The order within a list is the order of testing, so it decides which field is named when
    // several amounts are wrong. The share beAnteil is missing because it has an upper limit as
    // well and CheckItem tests it separately.
    switch (list) {
    case 0:
        return {{value.betrag, F::Betrag}, {value.restbuchwert, F::Restbuchwert}, {value.fmSumme, F::FMSumme},
                {value.fmRestwert, F::FMRestwert}};
    case 1: return {{value.betrag, F::Betrag}, {value.restwert[0], F::Restwert0}, {value.restwert[1], F::Restwert1}};
    case 2: return {{value.fmSumme, F::FMSumme}, {value.fmRestwert, F::FMRestwert}};
    default: return {{value.betrag, F::Betrag}, {value.restschuld, F::Restschuld}};
    }
}

// Answers the first broken rule with list, index and field, so that the dialog can point to the
// entry; a value that keeps the rules gives an empty result.
TBilanzOptions::TResult CheckItem(int list, int index, const TBilanzItemValue& value)
{
    if (value.name.trimmed().isEmpty())
        return {QStringLiteral("Jeder Eintrag braucht eine Bezeichnung."), {list, index, TBilanzItemField::Name}};
    for (const auto& [amount, field] : AmountsOf(list, value))
        if (!(amount >= 0))
            return {QStringLiteral("\"%1\": Ein Betrag darf nicht negativ sein.").arg(value.name), {list, index, field}};
    // The share is stored as a fraction: 0.25 stands for 25 %, and an entry of 25 is refused. Only
    // list 0 has this field.
    if (list == 0 && !(value.beAnteil >= 0 && value.beAnteil <= 1))
        return {QStringLiteral("\"%1\": Der beitragsfinanzierte Anteil muss zwischen 0 und 100 % liegen.")
                    .arg(value.name),
                {list, index, TBilanzItemField::BEAnteil}};
    return {};
}

// Whether two values differ in names only: same items, same amounts.
bool OnlyNamesDiffer(const TBilanzOptions::TValue& a, const TBilanzOptions::TValue& b)
{
    for (std::size_t l = 0; l < a.lists.size(); ++l) {
        if (a.lists[l].size() != b.lists[l].size())
            return false;
        for (std::size_t i = 0; i < a.lists[l].size(); ++i) {
            // A copy of the one item takes the other's name, after which the full comparison
            // covers the remaining fields. Items are paired by position, so an added, removed or
            // moved item with other amounts counts as more than a renaming. Two equal values give
            // true as well.
            TBilanzItemValue renamed = a.lists[l][i];
            renamed.name = b.lists[l][i].name;
            if (!(renamed == b.lists[l][i]))
                return false;
        }
    }
    return true;
}

} // namespace

// Lists and items keep their order, so the list and index in a result of Check also point at the
// live item as long as the value was not rearranged.
TBilanzOptions::TValue TBilanzOptions::Values() const
{
    TValue value;
    for (std::size_t l = 0; l < m_lists.size(); ++l)
        for (const auto& item : m_lists[l])
            value.lists[l].push_back(ValueOf(*item));
    return value;
}

// The temporary item lives until the end of this statement and the value holds copies, so nothing
// refers to it afterwards. No use is taken, because the item is never committed.
TBilanzItemValue TBilanzOptions::NewItemValue(int listIndex) const
{
    return ValueOf(*NewItem(listIndex));
}

// Stops at the first broken rule, in the order of lists and items, and changes nothing.
TBilanzOptions::TResult TBilanzOptions::Check(const TValue& value) const
{
    for (std::size_t l = 0; l < value.lists.size(); ++l)
        for (std::size_t i = 0; i < value.lists[l].size(); ++i)
            if (TResult result = CheckItem(int(l), int(i), value.lists[l][i]); !result.Ok())
                return result;
    return {};
}

// Replaces every item by a new one, even when a single field differs, so pointers to items from
// before the call are no longer valid. The rules are not tested here; Apply does that before.
void TBilanzOptions::StoreValues(const TValue& value)
{
    std::array<std::vector<std::unique_ptr<TBilanzObjectEx>>, kListCount> made;
    // The new items' uses first: a count that raises gives back what the
    // items made so far took and leaves the old ones as they were.
    try {
        for (std::size_t l = 0; l < made.size(); ++l) {
            for (const TBilanzItemValue& itemValue : value.lists[l]) {
                std::unique_ptr<TBilanzObjectEx> item = NewItem(int(l));
                StoreInto(*item, itemValue);
                // Takes the new item's uses while the old items still hold theirs. A target used
                // by both goes from 1 to 2 and back to 1; releasing first would bring it to 0 in
                // between. An item whose Commit throws is not in made yet, so the handler releases
                // only items that have theirs.
                item->Commit();
                made[l].push_back(std::move(item));
            }
        }
    } catch (...) {
        // The items made so far are about to be destroyed, and their destructors give no uses
        // back. Without this loop the counts in the model would stay too high.
        for (auto& items : made)
            for (auto& item : items)
                item->Release();
        throw;
    }
    for (std::size_t l = 0; l < made.size(); ++l) {
        for (const auto& old : m_lists[l]) {
            // Release works on the committed record, which an item fresh from a stream has not
            // set. BeginEdit first makes it the current record, so the uses given back are those
            // of the values being replaced.
            old->BeginEdit();
            old->Release();
        }
        m_lists[l].Replace(std::move(made[l]));
    }
    for (TBilanzList& list : m_lists)
        for (const auto& item : list)
            item->BeginEdit();
}

namespace {

// The items with nothing but names changed: a data change that needs no new
// calculation.
struct TRenamedItems {
    using TValue = TBilanzOptions::TValue;
    // Apart from this constant the type only forwards to the items, so the rules and the way of
    // storing are the same for a renaming as for any other change.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::DataOnly;

    TValue Values() const { return items.Values(); }
    TBilanzOptions::TResult Check(const TValue& value) const { return items.Check(value); }
    void StoreValues(const TValue& value) { items.StoreValues(value); }

    // Only a reference: the wrapper is made for one ApplyEdit call and must not outlive the items.
    TBilanzOptions& items;
};

} // namespace

TBilanzOptions::TResult TBilanzOptions::Apply(const TValue& value)
{
    // Without a model there is no watcher to run the change through, so nothing is stored. A value
    // that keeps the rules comes back as refused, and a broken rule comes back with its message
    // and refused false, which lets the caller tell the two apart.
    if (!m_model) {
        TResult result = Check(value);
        result.refused = result.Ok();
        return result;
    }
    // Compared with the stored items: renaming a loan takes this branch, while raising its
    // remaining debt from 100 to 120 or adding an item takes the general one below.
    if (OnlyNamesDiffer(Values(), value)) {
        TRenamedItems renamed{*this};
        return model::ApplyEdit(m_model->Watcher(), renamed, value);
    }
    return model::ApplyEdit(m_model->Watcher(), *this, value);
}

void TBilanzOptions::Clear()
{
    for (TBilanzList& list : m_lists)
        list.Clear();
}

void TBilanzOptions::ShiftPeriods(int shift, int oldCount, int newCount)
{
    for (TBilanzList& list : m_lists)
        for (const auto& item : list)
            item->ShiftPeriods(shift, oldCount, newCount);
}

void TBilanzOptions::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    for (const TBilanzList& list : m_lists)
        for (const auto& item : list)
            item->MarkValuedPeriods(periods);
}

// Writes the number of lists, then each list's item count with its records, then the mark and one
// amount per item in the same order. The trailer has no count of its own; the reader takes it from
// the lists, so both loops must run over the same items.
void TBilanzOptions::SaveToStream(platform::BinaryWriter& writer) const
{
    writer.WriteI32(kListCount);
    for (const TBilanzList& list : m_lists) {
        writer.WriteI32(list.Count());
        for (const auto& item : list)
            item->SaveToStream(writer);
    }
    writer.WriteI32(kBetragMark);
    for (const TBilanzList& list : m_lists)
        for (const auto& item : list)
            writer.WriteExtended(item->GetBetrag());
}

// Everything is read into local lists first, so an error raised while reading leaves the present
// items untouched. Loading takes no uses: the items are only built, not committed.
void TBilanzOptions::LoadFromStream(platform::BinaryReader& reader)
{
    // The smallest item record: empty name, the apportionment record, one
    // extended and two empty series.
    constexpr qint64 kMinItemSize = 4 + TUmlageInfo::kSize + 10 + 4 + 4;

    const std::int32_t listCount = reader.ReadCount(kListCount);
    std::array<std::vector<std::unique_ptr<TBilanzObjectEx>>, kListCount> lists;
    std::size_t total = 0;
    for (int l = 0; l < listCount; ++l) {
        const std::int32_t count = reader.ReadI32();
        // Tested before the reserve below, so a damaged count cannot ask for more memory than the
        // remaining bytes could justify. The size is a lower limit; the item constructors notice a
        // record that ends too early.
        if (count < 0 || qint64(count) * kMinItemSize > reader.Remaining())
            BadRecord();
        auto& items = lists[std::size_t(l)];
        items.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            // The position of the list alone says which class its records have; nothing in the
            // record repeats it.
            switch (l) {
            case 0:
                items.push_back(std::make_unique<TAfaObject>(m_model, reader));
                break;
            case 1:
                items.push_back(std::make_unique<TBEObject>(m_model, reader));
                break;
            case 2:
                items.push_back(std::make_unique<TFMObject>(m_model, reader));
                break;
            default:
                items.push_back(std::make_unique<TKreditObject>(m_model, reader));
                break;
            }
        }
        total += items.size();
    }

    // The amounts trailer of newer writers; older records end with the lists.
    const qint64 afterLists = reader.Pos();
    bool withAmounts = false;
    // The mark is read only when it and an amount for each item still fit: three items need 4 + 30
    // = 34 bytes. Reading it moves the position even when it turns out to be something else, hence
    // the position noted before.
    if (reader.Remaining() >= 4 + qint64(total) * 10 && reader.ReadI32() == kBetragMark) {
        std::vector<Extended> amounts;
        amounts.reserve(total);
        for (std::size_t i = 0; i < total; ++i)
            amounts.push_back(reader.ReadExtended());
        // One amount that is not finite discards the whole trailer but not the record: the items
        // stay, with the amounts they were built with.
        withAmounts = std::all_of(amounts.begin(), amounts.end(), [](Extended v) { return std::isfinite(v); });
        if (withAmounts) {
            std::size_t next = 0;
            for (auto& items : lists)
                for (auto& item : items)
                    item->m_betrag = amounts[next++];
        }
    }
    // Goes back to the end of the lists, so that bytes which are not a usable trailer are still
    // there for whoever reads next.
    if (!withAmounts)
        reader.Seek(afterLists);

    // Runs over kListCount and not over the count read, so a list the record does not contain ends
    // up empty instead of keeping its former items.
    for (int l = 0; l < kListCount; ++l)
        m_lists[std::size_t(l)].Replace(std::move(lists[std::size_t(l)]));
}

} // namespace balance
