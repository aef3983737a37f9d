#pragma once
// The items that the account cubes (EKCube, GKCube) and the parameter cubes
// (KTTabCube, KSTTabCube) hold per node: whether an account or a parameter
// cell is used on the node, where its values come from, and, for accounts,
// how payments are spread and where the amounts go further.
//
// Every item keeps one status byte per variant slot; the status operations
// without a slot act on the current variant of the variant store the item was
// made for (the cube's prototype hands it on to every item the cube makes),
// and on "Plan" for an item made without one.
//
// Stream forms (after the TAleaObject part, which has no bytes):
//   TItemObject   0   5  status bytes of slots 0 to 4
//   TKAItem       5 125  payment splits: slot 0 offsets 0..24, then slots 1..4
//               130   1  apportionment kind
//               131   3  filler, carried as read, 0 in new items
//               134   4  target id, int32 little-endian (-1 none)
//                 total 138 (TEKObject and TGKObject add nothing)
//   TTabItem      the TItemObject form; its flag byte and time dynamics live
//                 in memory only, for the node contents while a node is edited.

#include "model/aleaobject.h"
#include "model/timedynamics.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace calc {
class TVari;
}

namespace structure {

class TItemObject : public model::TAleaObject {
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kStreamSize = kSlotCount;

    // Status bits.
    static constexpr std::uint8_t kUsed = 0x01;
    static constexpr std::uint8_t kZDMode = 0x02;
    static constexpr std::uint8_t kModeLocal = 0x04;
    static constexpr std::uint8_t kSharesSet = 0x10;
    static constexpr std::uint8_t kCalculated = 0x20;
    static constexpr std::uint8_t kGlobal = 0x40;

    // Status 0x40 in all five slots.
    explicit TItemObject(const calc::TVari* variants = nullptr);

    int GetStreamSize() const override { return kStreamSize; }
    std::unique_ptr<model::TAleaObject> Create() const override;
    // Raises platform::EInOutError for a buffer shorter than the stream form.
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const model::TAleaObject* other) override;
    bool Equals(const model::TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;

    // The status of the current variant.
    bool IsUsed() const { return Has(kUsed); }
    void SetUsed(bool on) { Change(kUsed, on); }
    bool IsZDMode() const { return Has(kZDMode); }
    void SetZDMode(bool on) { Change(kZDMode, on); }
    bool IsModeLocal() const { return Has(kModeLocal); }
    void SetModeLocal(bool on) { Change(kModeLocal, on); }
    bool IsCalculated() const { return Has(kCalculated); }
    void SetCalculated(bool on) { Change(kCalculated, on); }
    bool IsGlobal() const { return Has(kGlobal); }
    void SetGlobal(bool on) { Change(kGlobal, on); }
    std::uint8_t GetStatus() const;
    void SetStatus(std::uint8_t status);

    // All the bits set in the slot; false for a slot outside 0..4.
    bool TestStatus(int slot, std::uint8_t bits) const;
    // Ignored for a slot outside 0..4.
    void ChangeStatus(int slot, std::uint8_t bits, bool on);
    // Copies one status byte when both slots are in 0..4 and differ.
    void CopyStatus(int fromSlot, int toSlot);
    std::uint8_t GetSlotStatus(int slot) const;

    // The current slot's payment share at offset 0..24; 0 outside and for
    // items without payment splits.
    virtual std::uint8_t GetPaymentShare(int offset) const;
    // The sum of the current slot's 25 shares, modulo 256.
    std::uint8_t SumPaymentShares() const;

protected:
    std::array<std::uint8_t, kSlotCount> m_status{};
    // Not owned: the model's variants outlive its cubes and their items.
    const calc::TVari* m_variants = nullptr;

    int CurrentSlot() const;

private:
    bool Has(std::uint8_t bit) const { return TestStatus(CurrentSlot(), bit); }
    void Change(std::uint8_t bit, bool on) { ChangeStatus(CurrentSlot(), bit, on); }
};

// A payment split: the percent of an amount paid in the period itself (offset
// 0) and in each of the 24 periods after it.
using TPaymentShares = std::array<std::uint8_t, 25>;
int PaymentShareSum(const TPaymentShares& shares);
// What the split's edits do with a typed share: value (bounded to 0..100) is
// stored at offset; when the split then adds up to more than 100 the share
// just typed gives way by the excess. Answers whether the share changed;
// nothing happens for an offset outside.
bool SetPaymentShare(TPaymentShares& shares, int offset, int value);

// An account item of a node.
class TKAItem : public TItemObject {
public:
    static constexpr int kShareCount = 25;
    static constexpr int kStreamSize = 138;
    using TShares = TPaymentShares;

    // Status 0 in every slot, every split 100 at offset 0, kind 0, target -1.
    explicit TKAItem(const calc::TVari* variants = nullptr);

    int GetStreamSize() const override { return kStreamSize; }
    std::unique_ptr<model::TAleaObject> Create() const override;
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const model::TAleaObject* other) override;
    bool Equals(const model::TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;

    std::uint8_t GetPaymentShare(int offset) const override;
    const TShares& GetShares(int slot) const { return m_shares[slot < 0 || slot >= kSlotCount ? 0 : slot]; }
    // When the shares equal the current slot's split nothing changes;
    // otherwise bit 0x10 is set in the current slot, the split stored for it
    // and copied to every other slot whose bit 0x10 is clear.
    void SetPaymentShares(const TShares& shares);

    std::uint8_t GetKind() const { return m_kind; }
    void SetKind(std::uint8_t kind) { m_kind = kind; }
    std::int32_t GetTargetId() const { return m_targetId; }
    void SetTargetId(std::int32_t id) { m_targetId = id; }

private:
    std::array<TShares, kSlotCount> m_shares{};
    std::uint8_t m_kind = 0;
    std::array<std::uint8_t, 3> m_filler{};
    std::int32_t m_targetId = -1;
};

// The item class of the direct-cost cube EKCube.
class TEKObject : public TKAItem {
public:
    using TKAItem::TKAItem;
    std::unique_ptr<model::TAleaObject> Create() const override;
};

// The item class of the overhead cube GKCube: kind 4 when new.
class TGKObject : public TKAItem {
public:
    explicit TGKObject(const calc::TVari* variants = nullptr);
    std::unique_ptr<model::TAleaObject> Create() const override;
};

// The per-node item of one parameter cell (parameter cubes).
class TTabItem : public TItemObject {
public:
    // The bit of Flags that says the item was opened for editing.
    static constexpr std::uint8_t kEdited = 0x01;

    using TItemObject::TItemObject;
    std::unique_ptr<model::TAleaObject> Create() const override;

    // "firnu" when the item overrides the table's mode, otherwise "global"
    // when asked for, else empty.
    QString GetStatusText(bool showGlobal) const;

    // In memory only: set by the node dialog while it edits the item.
    std::uint8_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    // The item's own time dynamics as edited in the dialog, or nullptr.
    model::TZD* GetZD() const { return m_zd.get(); }
    void SetZD(std::unique_ptr<model::TZD> zd) { m_zd = std::move(zd); }

private:
    std::uint8_t m_flags = 0;
    std::unique_ptr<model::TZD> m_zd;
};

// The items of KTTabCube and KSTTabCube; they differ only in their class.
class TKTItem : public TTabItem {
public:
    using TTabItem::TTabItem;
    std::unique_ptr<model::TAleaObject> Create() const override;
};
class TKSTItem : public TTabItem {
public:
    using TTabItem::TTabItem;
    std::unique_ptr<model::TAleaObject> Create() const override;
};

} // namespace structure
