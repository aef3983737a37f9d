/*
 * Holds the per-slot status of cube items and turns each item into its fixed byte stream and back.
 * TItemObject does the status part. TKAItem first lets it handle the leading bytes, then adds
 * splits, kind, filler and target id behind them. Operations without a slot ask the shared variant
 * store for the current slot on each call, so switching the variant changes what every item made
 * for that store answers. The two free functions at the end work on a bare split and know nothing
 * of slots.
 */
#include "structure/cubeitems.h"

#include <algorithm>

#include "calc/vari.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <cstring>

namespace structure {

namespace {

// Only a lower bound: a longer buffer passes and its surplus is ignored.
// TItemObject::ReadFromBuffer relies on this when TKAItem hands it the whole 138-byte buffer.
void RequireSize(const QByteArray& buffer, int size)
{
    if (buffer.size() < size)
        throw platform::EInOutError(platform::ReadErrorText());
}

// Starts at the highest byte, so the result doesn't depend on the host's byte order. The cast to
// uint8_t keeps a byte of 0x80 or more from being sign-extended over the others. Bytes 2C 01 00 00
// give 300, four FF bytes give -1.
std::int32_t ReadI32(const char* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(at[i]);
    return std::int32_t(v);
}

void WriteI32(char* at, std::int32_t value)
{
    const auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

bool ValidSlot(int slot) { return slot >= 0 && slot < TItemObject::kSlotCount; }

} // namespace

// ---------------------------------------------------------------- TItemObject

TItemObject::TItemObject(const calc::TVari* variants) : m_variants(variants)
{
    m_status.fill(kGlobal);
}

// The new item shares the variant store but not the contents. Each subclass overrides this,
// otherwise its items would come out as the base class.
std::unique_ptr<model::TAleaObject> TItemObject::Create() const { return std::make_unique<TItemObject>(m_variants); }

void TItemObject::ReadFromBuffer(const QByteArray& buffer)
{
    RequireSize(buffer, kStreamSize);
    std::memcpy(m_status.data(), buffer.constData(), kSlotCount);
}

// An item of another class, or nullptr, leaves this one unchanged. The variant store is not taken
// over.
void TItemObject::Assign(const model::TAleaObject* other)
{
    if (const auto* item = dynamic_cast<const TItemObject*>(other))
        m_status = item->m_status;
}

bool TItemObject::Equals(const model::TAleaObject* other) const
{
    const auto* item = dynamic_cast<const TItemObject*>(other);
    return item && item->m_status == m_status;
}

QByteArray TItemObject::SaveToBuffer() const
{
    return QByteArray(reinterpret_cast<const char*>(m_status.data()), kSlotCount);
}

int TItemObject::CurrentSlot() const { return m_variants ? m_variants->GetCurrentSlot() : calc::kPlanSlot; }

std::uint8_t TItemObject::GetStatus() const { return GetSlotStatus(CurrentSlot()); }

// Replaces the whole byte, kSharesSet and kGlobal included; ChangeStatus touches only the bits it
// is given.
void TItemObject::SetStatus(std::uint8_t status)
{
    const int slot = CurrentSlot();
    if (ValidSlot(slot))
        m_status[slot] = status;
}

bool TItemObject::TestStatus(int slot, std::uint8_t bits) const
{
    // Every bit asked for must be set: status 0x01 fails a test for 0x03.
    return ValidSlot(slot) && (m_status[slot] & bits) == bits;
}

void TItemObject::ChangeStatus(int slot, std::uint8_t bits, bool on)
{
    if (!ValidSlot(slot))
        return;
    if (on)
        m_status[slot] |= bits;
    else
        m_status[slot] &= std::uint8_t(~bits);
}

void TItemObject::CopyStatus(int fromSlot, int toSlot)
{
    if (ValidSlot(fromSlot) && ValidSlot(toSlot) && fromSlot != toSlot)
        m_status[toSlot] = m_status[fromSlot];
}

std::uint8_t TItemObject::GetSlotStatus(int slot) const { return ValidSlot(slot) ? m_status[slot] : 0; }

std::uint8_t TItemObject::GetPaymentShare(int) const { return 0; }

std::uint8_t TItemObject::SumPaymentShares() const
{
    // Wraps at 256, so three shares of 100 give 44, where PaymentShareSum gives 300.
    std::uint8_t sum = 0;
    for (int offset = 0; offset < TKAItem::kShareCount; ++offset)
        sum = std::uint8_t(sum + GetPaymentShare(offset));
    return sum;
}

// -------------------------------------------------------------------- TKAItem

TKAItem::TKAItem(const calc::TVari* variants) : TItemObject(variants)
{
    // Clears the kGlobal that the base constructor has just set. With kSharesSet clear everywhere,
    // the first split entered reaches all slots.
    m_status.fill(0);
    for (TShares& shares : m_shares) {
        shares.fill(0);
        shares[0] = 100;
    }
}

std::unique_ptr<model::TAleaObject> TKAItem::Create() const { return std::make_unique<TKAItem>(m_variants); }

void TKAItem::ReadFromBuffer(const QByteArray& buffer)
{
    // Must come before any read: the base class checks for 5 bytes only, and the copies below run
    // up to byte 138. It also means a short buffer raises before any member has changed.
    RequireSize(buffer, kStreamSize);
    TItemObject::ReadFromBuffer(buffer);
    const char* at = buffer.constData() + TItemObject::kStreamSize;
    for (TShares& shares : m_shares) {
        std::memcpy(shares.data(), at, kShareCount);
        at += kShareCount;
    }
    m_kind = std::uint8_t(*at++);
    std::memcpy(m_filler.data(), at, m_filler.size());
    at += m_filler.size();
    m_targetId = ReadI32(at);
}

void TKAItem::Assign(const model::TAleaObject* other)
{
    TItemObject::Assign(other);
    if (const auto* item = dynamic_cast<const TKAItem*>(other)) {
        m_shares = item->m_shares;
        m_kind = item->m_kind;
        m_filler = item->m_filler;
        m_targetId = item->m_targetId;
    }
}

// The filler is left out, so items that differ only there count as equal although their streams
// differ.
bool TKAItem::Equals(const model::TAleaObject* other) const
{
    const auto* item = dynamic_cast<const TKAItem*>(other);
    return item && TItemObject::Equals(other) && item->m_shares == m_shares && item->m_kind == m_kind
           && item->m_targetId == m_targetId;
}

QByteArray TKAItem::SaveToBuffer() const
{
    QByteArray buffer = TItemObject::SaveToBuffer();
    // QByteArray::resize leaves the added bytes uninitialised, so the writes below must fill all
    // 133 of them: 125 shares, 1 kind, 3 filler, 4 target id.
    buffer.resize(kStreamSize);
    char* at = buffer.data() + TItemObject::kStreamSize;
    for (const TShares& shares : m_shares) {
        std::memcpy(at, shares.data(), kShareCount);
        at += kShareCount;
    }
    *at++ = char(m_kind);
    std::memcpy(at, m_filler.data(), m_filler.size());
    at += m_filler.size();
    WriteI32(at, m_targetId);
    return buffer;
}

std::uint8_t TKAItem::GetPaymentShare(int offset) const
{
    const int slot = CurrentSlot();
    if (!ValidSlot(slot) || offset < 0 || offset >= kShareCount)
        return 0;
    return m_shares[slot][offset];
}

void TKAItem::SetPaymentShares(const TShares& shares)
{
    const int slot = CurrentSlot();
    // An unchanged split returns before the bit is set, so the slot goes on following the others.
    if (!ValidSlot(slot) || m_shares[slot] == shares)
        return;
    m_status[slot] |= kSharesSet;
    m_shares[slot] = shares;
    // Slots without a split of their own follow the edit. If slot 1 is set to 60/40 first, all
    // five slots get it; if slot 0 is then set to 50/50, slots 2 to 4 follow and slot 1 keeps
    // 60/40.
    for (int other = 0; other < kSlotCount; ++other)
        if (other != slot && !(m_status[other] & kSharesSet))
            m_shares[other] = shares;
}

std::unique_ptr<model::TAleaObject> TEKObject::Create() const { return std::make_unique<TEKObject>(m_variants); }

// Kind 4 is only a starting value: ReadFromBuffer and Assign from another account item overwrite
// it.
TGKObject::TGKObject(const calc::TVari* variants) : TKAItem(variants) { SetKind(4); }

std::unique_ptr<model::TAleaObject> TGKObject::Create() const { return std::make_unique<TGKObject>(m_variants); }

// ------------------------------------------------------------------- TTabItem

std::unique_ptr<model::TAleaObject> TTabItem::Create() const { return std::make_unique<TTabItem>(m_variants); }

QString TTabItem::GetStatusText(bool showGlobal) const
{
    if (IsModeLocal())
        return QStringLiteral("firnu");
    return showGlobal ? QStringLiteral("global") : QString();
}

std::unique_ptr<model::TAleaObject> TKTItem::Create() const { return std::make_unique<TKTItem>(m_variants); }

std::unique_ptr<model::TAleaObject> TKSTItem::Create() const { return std::make_unique<TKSTItem>(m_variants); }

int PaymentShareSum(const TPaymentShares& shares)
{
    int sum = 0;
    for (std::uint8_t share : shares)
        sum += share;
    return sum;
}

bool SetPaymentShare(TPaymentShares& shares, int offset, int value)
{
    if (offset < 0 || offset >= int(shares.size()))
        return false;
    std::uint8_t& share = shares[std::size_t(offset)];
    // Bounded before the comparison, so typing 150 over a stored 100 counts as no change.
    value = std::clamp(value, 0, 100);
    if (value == share)
        return false;
    share = std::uint8_t(value);
    const int excess = PaymentShareSum(shares) - 100;
    // With 60 at offset 0, typing 70 at offset 1 makes 130, an excess of 30, and 40 is stored. The
    // lower bound of 0 matters when the other shares alone exceed 100: 120 elsewhere and a typed
    // 10 would otherwise give -20.
    if (excess > 0)
        share = std::uint8_t(std::max(value - excess, 0));
    return true;
}

} // namespace structure
