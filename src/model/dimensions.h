#pragma once
// Dimensions of the cubes: a cube (TAlea, alea.h) addresses its cells by one
// element id per dimension of its dimension list. A list belongs to one cube
// (made with it, saved inside the cube's archive) or is shared by several
// cubes (made on its own, saved as a file of its own).
//
// ".DIM" file (little-endian):
//   0  uint8   shared flag
//   1  int32   dimension count D
//   5  ...     D dimension records:
//                int32 name length L, L bytes of the name (Windows-1252),
//                int32 element count E, E element records:
//                  int32 id, int32 name length M, M bytes of the name
//
// Every count and length read from a file is checked against the bytes that
// remain; a bad file raises platform::EInOutError and leaves the list as it
// was.
//
// Lifetime: a cube keeps its list through a shared_ptr, so a shared list
// lives as long as any cube uses it. The list knows the cubes registered with
// it by plain pointers; a cube takes itself off the list when it is freed.

#include "platform/binarystream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace model {

class TAlea;
class TDimension;

// A coordinate: one element id per dimension, in the order of the list.
using TCoordinate = std::vector<std::int32_t>;
using TCoordinateView = std::span<const std::int32_t>;

class TElement {
public:
    // Detached, id -1, empty name.
    TElement() = default;
    TElement(TDimension* dimension, std::int32_t id, QString name)
        : m_dimension(dimension), m_id(id), m_name(std::move(name)) {}

    // Reads an element record; the element is detached.
    static std::unique_ptr<TElement> CreateFromFile(platform::BinaryReader& reader);
    void SaveToFile(platform::BinaryWriter& writer) const;
    // Same dimension, id and name.
    std::unique_ptr<TElement> Clone() const { return std::make_unique<TElement>(*this); }

    TDimension* Dimension() const { return m_dimension; }
    std::int32_t Id() const { return m_id; }
    const QString& Name() const { return m_name; }

private:
    friend class TDimension;
    TDimension* m_dimension = nullptr;
    std::int32_t m_id = -1;
    QString m_name;
};

class TDimension {
public:
    explicit TDimension(QString name = {}) : m_name(std::move(name)) {}
    TDimension(const TDimension&) = delete;
    TDimension& operator=(const TDimension&) = delete;

    // Reads a dimension record with its elements.
    static std::unique_ptr<TDimension> CreateFromFile(platform::BinaryReader& reader);
    void SaveToFile(platform::BinaryWriter& writer) const;

    const QString& Name() const { return m_name; }
    int GetElementCount() const { return int(m_elements.size()); }
    // -1 outside.
    std::int32_t GetElementId(int index) const;
    // Empty outside.
    QString GetElementName(int index) const;
    bool HasElement(std::int32_t id) const
    {
        const auto at = std::uint32_t(id);
        if (at < kDenseIds)
            return IsPresent(at);
        return m_idCount.count(id) != 0;
    }
    // Empty when absent.
    QString GetElementNameById(std::int32_t id) const;
    // Appended when the id is absent.
    void AddElement(const QString& name, std::int32_t id);
    // The first element of that id is removed.
    void RemoveElement(std::int32_t id);
    void ClearElements();

private:
    // Ids from 0 below this are also kept as bits: every cube access tests
    // one id per dimension, and the ids in use are small.
    static constexpr std::uint32_t kDenseIds = 1u << 16;

    bool IsPresent(std::uint32_t at) const
    {
        return (at >> 6) < m_present.size() && ((m_present[at >> 6] >> (at & 63)) & 1) != 0;
    }
    void Append(std::int32_t id, QString name);
    void SetPresent(std::int32_t id, bool present);

    QString m_name;
    // The elements in their order; held by value, since large trees load
    // and free tens of thousands of them at a time.
    std::vector<TElement> m_elements;
    // Membership tests on every cube access must not scan the elements:
    // ids below kDenseIds are bits in m_present, and m_idCount counts only
    // their further elements (an id met more than once); the other ids are
    // counted in m_idCount in full.
    std::unordered_map<std::int32_t, int> m_idCount;
    // Bit id of word id / 64: some element carries the id (ids below
    // kDenseIds; the vector grows with the largest of them).
    std::vector<std::uint64_t> m_present;
};

class TDimensionList {
public:
    // Shared, no dimensions, no cubes, file name "ALEA.DIM", empty folder.
    TDimensionList();
    ~TDimensionList();
    TDimensionList(const TDimensionList&) = delete;
    TDimensionList& operator=(const TDimensionList&) = delete;

    bool IsShared() const { return m_shared != 0; }
    void SetShared(bool shared) { m_shared = shared ? 1 : 0; }

    int Count() const { return int(m_dimensions.size()); }
    // nullptr outside 0..Count()-1.
    TDimension* GetDimension(int index) const;
    // The first dimension of exactly that name (case-sensitive), or nullptr.
    TDimension* FindDimension(const QString& name) const;
    // The element's dimension when it belongs to this list, else nullptr.
    TDimension* DimensionOf(const TElement* element) const;
    // Position among the dimensions, -1 for anything else.
    int IndexOf(const TDimension* dimension) const;
    // Position among the registered cubes, -1 for anything else.
    int IndexOf(const TAlea* cube) const;

    // The text from the first "." on becomes ".DIM".
    void SetFileName(const QString& name);
    const QString& FileNameSetting() const { return m_fileName; }
    // Stored with a trailing separator.
    void SetPath(const QString& folder);
    const QString& Path() const { return m_folder; }
    // Shared list: folder + file name. Own list of a cube: the first
    // registered cube's folder + table base name + ".DIM". Own list without a
    // cube: the file name.
    QString GetFileName() const;

    // Adds the cube unless present.
    void RegisterCube(TAlea* cube);
    // Called by a cube that is freed.
    void UnregisterCube(TAlea* cube);
    const std::vector<TAlea*>& Cubes() const { return m_cubes; }

    // Appends an empty dimension unless one of that name exists.
    void AddDimension(const QString& name);
    // When the element's dimension belongs to the list and has no element of
    // that id, appends (id, name) to it. The element stays the caller's.
    void AddElement(const TElement* element);
    // A new element attached to the named dimension but not added to it;
    // nullptr for a dimension not in the list.
    std::unique_ptr<TElement> NewElement(const QString& dimensionName, std::int32_t id,
                                         const QString& name) const;
    bool HasElement(const QString& dimensionName, std::int32_t id) const;
    // A shared list first deletes the cells on the element in every
    // registered cube (TAlea::DeleteElement), then removes the element.
    void DeleteElement(const QString& dimensionName, std::int32_t id);
    // Exactly one id per dimension, each an element of its dimension.
    bool IsValidCoordinate(TCoordinateView coordinate) const;
    // true: every dimension is freed; false: dimensions keep their names and
    // lose their elements.
    void Clear(bool freeDimensions);

    // Frees all dimensions and reads GetFileName(); the file's shared byte
    // replaces the flag. A bad or missing file raises EInOutError and
    // changes nothing.
    void LoadFromFile();
    // Writes GetFileName() (replaced only when complete).
    void SaveToFile() const;

    // The file form in memory, for the cube's archive.
    struct Contents {
        std::uint8_t shared = 0;
        std::vector<std::unique_ptr<TDimension>> dimensions;
    };
    // Raises EInOutError for a bad file form.
    static Contents Parse(const QByteArray& bytes);
    QByteArray ToBytes() const;
    // Replaces the dimensions and the flag by parsed contents.
    void Take(Contents contents);

private:
    std::uint8_t m_shared = 1;
    std::vector<TAlea*> m_cubes;
    std::vector<std::unique_ptr<TDimension>> m_dimensions;
    // The last coordinate found valid, and the removal count then (see
    // IsValidCoordinate); like the cubes, a list is used by one thread.
    mutable TCoordinate m_lastValid;
    mutable std::uint64_t m_lastValidAt = 0;
    QString m_fileName = QStringLiteral("ALEA.DIM");
    QString m_folder;
};

} // namespace model
