#pragma once
// The store of objects the user set aside: named containers of shared,
// reference-counted objects, kept while the program runs and saved to and
// loaded from container files "*.con". A project load or save never touches it:
// the store is the program's, and the main window owns it for as long as the
// program runs.
//
// Container file "*.con" (little-endian, texts Windows-1252):
//   0    256  signature block: length byte 46, then "Offensichtlich Alkohol! Das
//             rieche ich sofort!"; the rest of the block is zeros when we write
//             it and ignored when we read it
//   256  4    int32 number of containers
//   260  ...  the container records, in list order
// Container record:
//   1    default flag (1 the default container)
//   4    int32 name length n, then n name bytes
//   4    int32 number of objects m
//   per object: a 256-byte block with the class tag as a length-prefixed
//   string (rest zeros / ignored), then the object's own record (SaveToFile)
// Base object record (TContainerObject):
//   4    int32 reference count at the time of saving
//   4    int32 caption length c, then c caption bytes
// A derived class appends its own fields after the base record.
//
// Reading is all or nothing: a file is read into fresh containers and swapped
// in only when complete. A file without the signature, a short file, a count
// larger than what remains or a class tag nobody registered raises
// platform::EInOutError with a German message, and the containers held before
// stay exactly as they were, the default with them.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace shell {

class TContainer;
class TContainerList;

// An object kept in containers. One object may sit in several container
// places at once; its reference count says how many. The places hold raw
// pointers and give their reference back with Release(), which frees the
// object with the last one: this is the ownership protocol of the store.
//
// The base class keeps the source object itself (as a guarded, non-owning
// pointer: a window belongs to its window area, not to the store), so adding
// the same source twice shares one object. A class that keeps a copy of its
// source instead (tables) overrides SetContent and never matches a source.
class TContainerObject {
public:
    TContainerObject() = default; // reference count 0, empty caption, no content
    virtual ~TContainerObject();
    TContainerObject(const TContainerObject&) = delete;
    TContainerObject& operator=(const TContainerObject&) = delete;

    // Takes what the object keeps from the source. Base: the source itself.
    virtual void SetContent(QObject* source);
    // Reads the object's record (after its tag block) into this fresh object.
    // Base: the base record. Derived classes call the base first, then read
    // their own fields; every count is checked against what remains.
    virtual void ReadFromFile(platform::BinaryReader& file);
    // The class tag written before the record and looked up on reading: the
    // class name. Base: "TContainerObject".
    virtual QString GetTag() const;
    // Writes the object's record. Base: the base record.
    virtual void SaveToFile(platform::BinaryWriter& file) const;
    // Brings the object back (a table opens a new table window). The base
    // class has nothing to bring back and raises platform::Exception.
    virtual void Restore();

    // True when the object keeps exactly this source (the sharing rule of
    // TContainerList::AddObject).
    bool Keeps(const QObject* source) const { return source && m_content == source; }
    QObject* Content() const { return m_content.data(); }

    std::int32_t RefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    // Drops one reference: with a count of 1 (or less) the object frees itself.
    void Release();

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }

protected:
    QPointer<QObject> m_content;

private:
    friend class TContainer;
    std::int32_t m_refCount = 0;
    QString m_caption;
};

// The "virtual constructor" of a container object class: a new, empty object
// (count 0, no caption, no content). Reading from a file is this plus
// TContainerObject::ReadFromFile.
using TContainerObjectClass = std::function<std::unique_ptr<TContainerObject>()>;

template <class T> TContainerObjectClass ContainerObjectClass()
{
    return [] { return std::unique_ptr<TContainerObject>(std::make_unique<T>()); };
}

// One named container. Each object it lists holds one reference, given back
// when the object leaves the container or the container is destroyed.
class TContainer {
public:
    explicit TContainer(TContainerList* owner);
    ~TContainer();
    TContainer(const TContainer&) = delete;
    TContainer& operator=(const TContainer&) = delete;

    // Reads one container record. Raises platform::EInOutError (nothing is
    // kept of the half-read container). Every object read is held by this
    // container alone: its count is 1, whatever count the file recorded.
    static std::unique_ptr<TContainer> CreateFromFile(platform::BinaryReader& file, TContainerList* owner,
                                                      bool* defaultFlag = nullptr);
    void SaveToFile(platform::BinaryWriter& file) const;
    // Restore on each object in order.
    void RestoreAll();

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // True for the list's default container (the list keeps the one default).
    bool IsDefault() const;
    TContainerList* Owner() const { return m_owner; }

    int Count() const { return static_cast<int>(m_objects.size()); }
    TContainerObject* GetObject(int index) const; // nullptr outside 0 .. Count() - 1
    // Appends the object, raising its count by one.
    void Append(TContainerObject* object);
    // Removes the object at index from the container and gives its reference back.
    void RemoveObject(int index);
    int IndexOf(const TContainerObject* object) const;

private:
    friend class TContainerList;
    TContainerList* m_owner;
    std::vector<TContainerObject*> m_objects; // one reference each
    QString m_name;
};

// Owns the containers, the registry of object classes and the reference to the
// default container. changed() fires whenever the glyph of the status-line
// button may have to change (UpdateGlyph), and after every change of the list.
class TContainerList : public QObject {
    Q_OBJECT

public:
    struct TClassEntry {
        QString tag;
        TContainerObjectClass create;
    };

    explicit TContainerList(QObject* parent = nullptr);
    ~TContainerList() override;

    // Registers a class (empty: the base class) under the tag its objects
    // report; a tag registered already keeps its first class. Returns the entry.
    const TClassEntry& RegisterObjectClass(const TContainerObjectClass& objectClass);
    // The class registered with exactly this tag, or nullptr.
    const TContainerObjectClass* FindObjectClass(const QString& tag) const;

    // Adds source to container (nullptr: the default container). An object
    // that keeps source already (looked for in container, or in every
    // container in list order) is shared; else a new object of objectClass
    // (empty: the base class) gets the caption and the source. Without a
    // source or without a target nothing is added. Returns the object added,
    // or nullptr.
    TContainerObject* AddObject(TContainer* container, const TContainerObjectClass& objectClass,
                                const QString& caption, QObject* source);

    bool IsEmpty() const { return m_containers.empty(); }
    int Count() const { return static_cast<int>(m_containers.size()); }
    TContainer* GetContainer(int index) const; // nullptr outside 0 .. Count() - 1
    int IndexOf(const TContainer* container) const;

    // Appends a new, empty container with this name.
    TContainer* NewContainer(const QString& name);
    // Takes the container out of the list (the default reference goes with it).
    std::unique_ptr<TContainer> TakeContainer(int index);
    void InsertContainer(int index, std::unique_ptr<TContainer> container);

    TContainer* DefaultContainer() const { return m_default; }
    // Makes container the default (nullptr: no default).
    void SetDefaultContainer(TContainer* container);

    // Glyph state: emits changed().
    void UpdateGlyph();
    // Frees every container and empties the list.
    void ClearAll();

    // Replaces the containers by those of the file. A missing file does
    // nothing. Otherwise the containers of the file replace those held; the
    // last one flagged default becomes the default. Raises
    // platform::EInOutError on a damaged file or one that is no container
    // file (its signature does not match), changing nothing.
    void LoadFromFile(const QString& fileName);
    // LoadFromFile on the bytes of a file that exists.
    void LoadFromBytes(const QByteArray& bytes);
    // "Hinzufügen...": loads the file into an empty list and puts the
    // containers held so far in front of it, in reverse of their order. A
    // missing file changes nothing. Raises like LoadFromFile, changing
    // nothing.
    void AddFromFile(const QString& fileName);
    // Writes every container (QSaveFile: the old file stays on a failure).
    // Raises platform::EInOutError with a German message on a failure.
    void SaveToFile(const QString& fileName) const;

    // The bytes of a whole container file, and reading them (raising like
    // LoadFromFile).
    QByteArray SaveToBytes() const;
    struct TLoaded {
        std::vector<std::unique_ptr<TContainer>> containers;
        TContainer* defaultContainer = nullptr;
    };
    TLoaded ReadContainers(platform::BinaryReader& file);

    static QString Signature() { return QStringLiteral("Offensichtlich Alkohol! Das rieche ich sofort!"); }

signals:
    void changed();

private:
    std::deque<TClassEntry> m_classes; // entries stay where they are as others are added
    std::vector<std::unique_ptr<TContainer>> m_containers;
    TContainer* m_default = nullptr;
};


} // namespace shell
