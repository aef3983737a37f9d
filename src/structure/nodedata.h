#pragma once
// The record on every node of the three structure trees: the node's identity
// (its id, unique within its tree and never reused) and what the user may do
// with the node. Everything else about a node lives in its data object in the
// tree's node store, under the node's id; other components refer to a node by
// id, never by its position in the tree.
//
// Packed form, 13 bytes, little-endian (the DATA column of a tree's table):
//    0  int16   LinkCount
//    2  uint8   Flags
//    3  int32   Id
//    7  uint32  Attributes
//   11  int16   UseCount
//
// The record rides on a tree node as its data object (model::TNode), and it
// is an item that references name by handle (structure::TReferable), so
// formulas and apportionment records count their uses on it. Records come
// from a pool of their own, like the nodes (model/blockpool.h).

#include "model/blockpool.h"
#include "model/tree.h"
#include "structure/references.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace structure {

class TNodeData : public model::TNodeObject, public TReferable, public model::TPooled<TNodeData> {
public:
    static constexpr int kStreamSize = 13;

    // The bits of Flags.
    static constexpr std::uint8_t kRemovable = 0x01;   // may ever be deleted or moved
    static constexpr std::uint8_t kNotInUse = 0x02;    // cleared while UseCount > 0
    static constexpr std::uint8_t kSubdividable = 0x04; // may ever get children
    static constexpr std::uint8_t kNotInUseChildren = 0x08; // cleared while UseCount > 0
    static constexpr std::uint8_t kHasContent = 0x10;  // has a contents editor
    static constexpr std::uint8_t kGroup = 0x20;       // fixed system node
    static constexpr std::uint8_t kMovable = 0x40;     // movable by drag and drop
    static constexpr std::uint8_t kDefaultFlags = 0x5F;

    // Create: LinkCount 0, Flags 0x5F, Id 0, Attributes 0, UseCount 0.
    TNodeData() = default;
    TNodeData(const TNodeData&) = default;
    TNodeData& operator=(const TNodeData&) = default;

    // The record from its packed form; bytes after the 13th are ignored. A
    // shorter buffer raises platform::EInOutError.
    static std::unique_ptr<TNodeData> CreateFromBuffer(const QByteArray& buffer);
    // A new 13-byte buffer with the packed form.
    QByteArray SaveToBuffer() const;
    static constexpr int GetStreamSize() { return kStreamSize; }

    std::unique_ptr<model::TNodeObject> Clone() const override;

    std::int16_t GetLinkCount() const { return m_linkCount; }
    std::uint8_t GetFlags() const { return m_flags; }
    std::int32_t GetId() const { return m_id; }
    void SetId(std::int32_t id) { m_id = id; }
    std::uint32_t GetAttributes() const { return m_attributes; }
    void SetAttributes(std::uint32_t mask) { m_attributes = mask; }

    // Bits 0x01 and 0x02.
    bool CanDelete() const;
    // Bits 0x01, 0x02 and 0x40, and LinkCount 0.
    bool CanDrag() const;
    // Bits 0x04 and 0x08, and LinkCount 0.
    bool CanSubdivide() const;
    bool HasContent() const { return (m_flags & kHasContent) != 0; }
    bool IsGroup() const { return (m_flags & kGroup) != 0; }

    void SetRemovable(bool on) { SetBits(kRemovable, on); }
    // 0x01, 0x02 and 0x40 together.
    void SetMovable(bool on) { SetBits(kRemovable | kNotInUse | kMovable, on); }
    void SetSubdividable(bool on) { SetBits(kSubdividable, on); }
    void SetHasContent(bool on) { SetBits(kHasContent, on); }
    void SetGroup(bool on) { SetBits(kGroup, on); }

    // Attribute n (1 to 32) is bit n - 1. n = 0 is the empty mask and always
    // present; any other n names no attribute and is never present.
    bool HasAttribute(int n) const;
    // Sets or clears attribute n; n outside 1..32 changes nothing.
    void SetAttribute(int n, bool on);

    // Stores v, a negative v as 0.
    void SetLinkCount(int v);

    std::int32_t GetUseCount() const override { return m_useCount; }
    // Stores v, a negative v as 0; then v = 0 sets bits 0x02 and 0x08 and a v
    // above 0 clears both.
    void SetUseCount(std::int32_t v) override;

private:
    void SetBits(std::uint8_t bits, bool on);

    std::int16_t m_linkCount = 0;
    std::uint8_t m_flags = kDefaultFlags;
    std::int32_t m_id = 0;
    std::uint32_t m_attributes = 0;
    std::int16_t m_useCount = 0;
};

// The counter of node ids of one tree: it starts at 10, grows by 1 for every
// node made and never goes down, so ids of deleted nodes are not reused. It
// is saved with its tree.
class TNodeIdCounter {
public:
    static constexpr std::int32_t kFirstId = 10;

    // The id the next node gets.
    std::int32_t GetNextId() const { return m_next; }
    // The id for a new node; the counter grows. Raises platform::Exception
    // when no id is left rather than reuse one.
    std::int32_t TakeId();
    // The counter as a tree's file stores it (loading a tree).
    void SetNextId(std::int32_t next) { m_next = next; }
    // Back to 10 (a new, empty tree).
    void Reset() { m_next = kFirstId; }

private:
    std::int32_t m_next = kFirstId;
};

// The record on a tree node, or nullptr when the node carries none.
TNodeData* NodeDataOf(const model::TNode* node);

} // namespace structure
