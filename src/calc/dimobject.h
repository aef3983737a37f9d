#pragma once
// The dimension descriptors of the cube pivot windows. A dimension is a tree
// of descriptors whose root stands for the dimension itself; its key is the
// role it plays: 0 the rows, 1 the columns, 2 and more the page dimensions.
//
// Listed elements: the descendants of a node in depth-first order (parent
// before children) that are not groups; a group is not listed itself, its
// descendants are. Rows, columns and selector entries are the listed elements.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {

class TElemObject {
public:
    virtual ~TElemObject() = default;
    // The element's id in the cube, -1 for none; ids below -1 mark the
    // windows' folders and groups.
    std::int32_t id = -1;
    QString name;
};

class TDimObject : public TElemObject {
public:
    enum Flag : std::uint8_t { FlagGroup = 0x01, FlagFolderPicture = 0x02, FlagDependent = 0x04 };

    TDimObject() = default;
    TDimObject(std::int32_t id, const QString& name, int kind = 0, TDimObject* link = nullptr);

    // A new child owned by this node.
    TDimObject* Add(std::int32_t id, const QString& name, int kind, TDimObject* link);
    const std::vector<std::unique_ptr<TDimObject>>& Children() const { return m_children; }

    int CountListed() const;
    // A direct child is a group.
    bool HasGroups() const;
    // The i-th listed element (from 0), the node itself for a negative i,
    // nullptr past the end.
    TDimObject* ListedAt(int index);
    const TDimObject* ListedAt(int index) const;
    // The listed nodes on the path down to the i-th listed element, that
    // element included; 0 for a negative i or past the end.
    int ListedDepth(int index) const;

    bool IsGroup() const { return m_flags & FlagGroup; }
    bool HasFolderPicture() const { return m_flags & FlagFolderPicture; }
    bool IsDependent() const { return m_flags & FlagDependent; }
    void SetGroup(bool on) { SetFlag(FlagGroup, on); }
    void SetFolderPicture(bool on) { SetFlag(FlagFolderPicture, on); }
    void SetDependent(bool on) { SetFlag(FlagDependent, on); }
    std::uint8_t Flags() const { return m_flags; }

    // The windows keep the parent descriptor here.
    TDimObject* link = nullptr;
    // On a root: the position of the chosen element among its listed ones.
    std::int32_t selected = 0;
    std::int32_t kind = 0;
    // On a root: the dimension's role.
    std::int32_t key = 0;

private:
    void SetFlag(Flag flag, bool on) { m_flags = on ? std::uint8_t(m_flags | flag) : std::uint8_t(m_flags & ~flag); }

    std::vector<std::unique_ptr<TDimObject>> m_children;
    std::uint8_t m_flags = 0;
};

using TDimList = std::vector<std::unique_ptr<TDimObject>>;

// Each root gets its position as key.
void AssignKeys(TDimList& dimensions);
// The root with that key, or nullptr.
TDimObject* FindDimension(const TDimList& dimensions, int key);
// The two roots with these keys exchange them; false when either is missing
// or both are the same.
bool SwapKeys(TDimList& dimensions, int keyA, int keyB);
// The selected listed element of a root (its first when the index is out of
// range), nullptr when it lists none.
const TDimObject* SelectedElement(const TDimObject& root);

// A title over the columns first to last (from 1; column 0 holds the row
// captions).
struct TGroupHeader {
    int first = 0;
    int last = 0;
    QString caption;
    bool operator==(const TGroupHeader&) const = default;
};
// The group titles over the columns of a column dimension: none unless a
// direct child is a group; then each group with n listed elements gets a
// title over the next n columns, every other child takes one column.
std::vector<TGroupHeader> ColumnGroupHeaders(const TDimObject& columns);

} // namespace calc
