/*
 * Holds an ordered list of named containers, each with reference-counted objects, and turns the
 * whole list into bytes and back. An object may sit in several places at once; each place holds
 * one reference, and the last release deletes the object. When reading, a stored tag selects the
 * registered factory that makes the object, so the object classes must be registered before a file
 * is loaded. Files are parsed completely into a separate result before the list changes, so a
 * refused file leaves the present containers as they were. The list owns its containers and also
 * knows which one is the default.
 */
#include "shell/container.h"

#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace shell {

namespace {

constexpr int kTagBlock = 256;
// The smallest records, for checking counts against what remains: a container
// is at least its flag, name length and object count; an object at least its
// tag block and the base record.
constexpr qint64 kMinContainerRecord = 1 + 4 + 4;
constexpr qint64 kMinObjectRecord = kTagBlock + 4 + 4;

QString DamagedText()
{
    return QStringLiteral("Die Container-Datei ist beschädigt oder unvollständig.");
}

// A refusal that already says what is wrong with the file; other read errors
// are told as a damaged file.
class EContainerFile : public platform::EInOutError {
public:
    using platform::EInOutError::EInOutError;
};

// Bounds a count by what the remaining bytes could hold, before memory is reserved for it. With
// 1000 bytes left and object records of at least 264, 3 is accepted and 4 is refused.
std::int32_t ReadBoundedCount(platform::BinaryReader& file, qint64 minRecord)
{
    const std::int32_t n = file.ReadI32();
    if (n < 0 || n > file.Remaining() / minRecord)
        throw platform::EInOutError(DamagedText());
    return n;
}

} // namespace

// ---------------------------------------------------------------- object

TContainerObject::~TContainerObject() = default;

void TContainerObject::SetContent(QObject* source) { m_content = source; }

// Mirrors SaveToFile field by field. The count must be read to reach the caption, although
// CreateFromFile replaces it afterwards.
void TContainerObject::ReadFromFile(platform::BinaryReader& file)
{
    m_refCount = file.ReadI32();
    m_caption = file.ReadLongString();
}

// Written ahead of the object's data and looked up again on loading, so a changed tag makes
// earlier files unreadable for that class.
QString TContainerObject::GetTag() const { return QStringLiteral("TContainerObject"); }

void TContainerObject::SaveToFile(platform::BinaryWriter& file) const
{
    file.WriteI32(m_refCount);
    file.WriteLongString(m_caption);
}

// The base class has nothing it could bring back. RestoreAll does not catch the exception, so the
// objects after this one are not restored in that run.
void TContainerObject::Restore()
{
    throw platform::Exception(QStringLiteral("Das Objekt \"%1\" kann nicht wiederhergestellt werden.").arg(m_caption));
}

// Gives up one reference. An object in two containers has count 2: the first call leaves 1, the
// second deletes it. The caller must not use the pointer afterwards unless it holds another
// reference.
void TContainerObject::Release()
{
    if (m_refCount <= 1)
        delete this;
    else
        --m_refCount;
}

// ---------------------------------------------------------------- container

TContainer::TContainer(TContainerList* owner) : m_owner(owner) {}

TContainer::~TContainer()
{
    // Take the list first: an object's destructor must not find itself here.
    std::vector<TContainerObject*> objects;
    objects.swap(m_objects);
    for (TContainerObject* object : objects)
        object->Release();
}

// The flag is not stored in the container but asked of the owner, so at most one container of a
// list can answer true.
bool TContainer::IsDefault() const { return m_owner && m_owner->DefaultContainer() == this; }

// The pointer is lent: no reference is added, and it may dangle once the object is removed from
// its last place.
TContainerObject* TContainer::GetObject(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_objects[static_cast<std::size_t>(index)];
}

// Counts one reference per place, so an object appended twice to the same container needs two
// releases.
void TContainer::Append(TContainerObject* object)
{
    object->AddRef();
    m_objects.push_back(object);
}

void TContainer::RemoveObject(int index)
{
    if (index < 0 || index >= Count())
        return;
    TContainerObject* object = m_objects[static_cast<std::size_t>(index)];
    // Erased before the release, since the release may delete the object and its destructor must
    // not find it here any more.
    m_objects.erase(m_objects.begin() + index);
    object->Release();
}

int TContainer::IndexOf(const TContainerObject* object) const
{
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    return it == m_objects.end() ? -1 : static_cast<int>(it - m_objects.begin());
}

std::unique_ptr<TContainer> TContainer::CreateFromFile(platform::BinaryReader& file, TContainerList* owner,
                                                       bool* defaultFlag)
{
    auto container = std::make_unique<TContainer>(owner);
    // Only the byte 1 marks the default. The mark goes out through defaultFlag because the list,
    // not the container, records it.
    const bool isDefault = file.ReadU8() == 1;
    if (defaultFlag)
        *defaultFlag = isDefault;
    container->m_name = file.ReadLongString();
    const std::int32_t count = ReadBoundedCount(file, kMinObjectRecord);
    // With the room reserved, push_back below does not reallocate, so the pointer given up by
    // release() cannot be lost between the two owners. If a later object fails to load, the
    // container's destructor releases those already read.
    container->m_objects.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const QString tag = file.ReadShortString(kTagBlock);
        const TContainerObjectClass* objectClass = owner ? owner->FindObjectClass(tag) : nullptr;
        // A record carries no length of its own, so an object of unknown class cannot be skipped
        // and the whole file is refused. Without an owner no class is known, and only an empty
        // container can be read.
        if (!objectClass || !*objectClass)
            throw EContainerFile(
                QStringLiteral("Die Container-Datei enthält Objekte der unbekannten Art \"%1\"; sie wird nicht geladen.")
                    .arg(tag));
        std::unique_ptr<TContainerObject> object = (*objectClass)();
        object->ReadFromFile(file);
        // Each object read sits in exactly this one place, whatever count it
        // was saved with: a shared object comes back as separate copies, and
        // a count taken over from the file would keep them alive for ever.
        object->m_refCount = 1;
        container->m_objects.push_back(object.release());
    }
    return container;
}

// The order of fields is the file format: flag, name, object count, then each object's tag block
// and data. CreateFromFile reads the same sequence, so both must change together.
void TContainer::SaveToFile(platform::BinaryWriter& file) const
{
    file.WriteU8(IsDefault() ? 1 : 0);
    file.WriteLongString(m_name);
    file.WriteI32(static_cast<std::int32_t>(m_objects.size()));
    for (const TContainerObject* object : m_objects) {
        file.WriteShortString(object->GetTag(), kTagBlock);
        object->SaveToFile(file);
    }
}

void TContainer::RestoreAll()
{
    // Restoring may open windows; a copy keeps the loop safe if the
    // container changes meanwhile.
    const std::vector<TContainerObject*> objects = m_objects;
    for (TContainerObject* object : objects)
        object->Restore();
}

// ---------------------------------------------------------------- list

TContainerList::TContainerList(QObject* parent) : QObject(parent) {}

TContainerList::~TContainerList()
{
    // Cleared first, so that no container counts as the default while it is being destroyed.
    m_default = nullptr;
    m_containers.clear();
}

const TContainerList::TClassEntry& TContainerList::RegisterObjectClass(const TContainerObjectClass& objectClass)
{
    // A factory does not tell its tag, so one object is made just to ask for it and then dropped.
    // An empty factory stands for the base class. The first registration of a tag stays; a later
    // one gets the existing entry back.
    const QString tag = objectClass ? objectClass()->GetTag() : TContainerObject().GetTag();
    for (const TClassEntry& entry : m_classes)
        if (entry.tag == tag)
            return entry;
    m_classes.push_back(TClassEntry{tag, objectClass ? objectClass : ContainerObjectClass<TContainerObject>()});
    return m_classes.back();
}

const TContainerObjectClass* TContainerList::FindObjectClass(const QString& tag) const
{
    for (const TClassEntry& entry : m_classes)
        if (entry.tag == tag)
            return &entry.create;
    return nullptr;
}

// Files source under a container, or under the default one when container is null. An object that
// already keeps the source is reused, and then objectClass and caption have no effect. If B holds
// it and the default is A, the same object is appended to A and its count rises from 1 to 2.
// Answers null when there is no source or no target.
TContainerObject* TContainerList::AddObject(TContainer* container, const TContainerObjectClass& objectClass,
                                            const QString& caption, QObject* source)
{
    TContainerObject* added = nullptr;
    if (source) {
        TContainerObject* match = nullptr;
        auto look = [&](const TContainer& c) {
            for (TContainerObject* object : c.m_objects)
                if (object->Keeps(source))
                    return object;
            return static_cast<TContainerObject*>(nullptr);
        };
        // A given container is searched alone, so an object for the same source elsewhere is not
        // shared and a new one is made. Without one, the first match in list order wins.
        if (container)
            match = look(*container);
        else
            for (const auto& c : m_containers)
                if ((match = look(*c)) != nullptr)
                    break;
        TContainer* target = container ? container : m_default;
        if (target) {
            if (!match) {
                std::unique_ptr<TContainerObject> object =
                    objectClass ? objectClass() : std::make_unique<TContainerObject>();
                object->SetCaption(caption);
                object->SetContent(source);
                match = object.release();
            }
            target->Append(match);
            added = match;
        }
    }
    UpdateGlyph();
    return added;
}

TContainer* TContainerList::GetContainer(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_containers[static_cast<std::size_t>(index)].get();
}

// Compares addresses only and does not look into the container passed in.
int TContainerList::IndexOf(const TContainer* container) const
{
    for (std::size_t i = 0; i < m_containers.size(); ++i)
        if (m_containers[i].get() == container)
            return static_cast<int>(i);
    return -1;
}

TContainer* TContainerList::NewContainer(const QString& name)
{
    auto container = std::make_unique<TContainer>(this);
    container->SetName(name);
    m_containers.push_back(std::move(container));
    return m_containers.back().get();
}

// Hands ownership to the caller. Taking the default leaves the list without one, and inserting the
// container again does not bring the role back; SetDefaultContainer must follow.
std::unique_ptr<TContainer> TContainerList::TakeContainer(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<TContainer> taken = std::move(m_containers[static_cast<std::size_t>(index)]);
    m_containers.erase(m_containers.begin() + index);
    if (m_default == taken.get())
        m_default = nullptr;
    return taken;
}

void TContainerList::InsertContainer(int index, std::unique_ptr<TContainer> container)
{
    if (!container)
        return;
    container->m_owner = this;
    // Positions outside the list move to its ends: with 3 containers, 7 becomes 3 and -1 becomes
    // 0.
    index = std::clamp(index, 0, Count());
    m_containers.insert(m_containers.begin() + index, std::move(container));
}

void TContainerList::SetDefaultContainer(TContainer* container)
{
    // A container that is not in this list clears the default instead, so m_default points into
    // the list or is null.
    m_default = (container && IndexOf(container) >= 0) ? container : nullptr;
}

void TContainerList::UpdateGlyph() { emit changed(); }

// Sends no signal; callers follow with UpdateGlyph when the display should change. Registered
// classes stay.
void TContainerList::ClearAll()
{
    m_default = nullptr;
    // Freed after the list is empty, so nothing reaches a half-destroyed list.
    std::vector<std::unique_ptr<TContainer>> old;
    old.swap(m_containers);
    old.clear();
}

TContainerList::TLoaded TContainerList::ReadContainers(platform::BinaryReader& file)
{
    TLoaded loaded;
    // A file without the signature is no container file, whatever follows it.
    if (file.Remaining() < kTagBlock || file.ReadShortString(kTagBlock) != Signature())
        throw platform::EInOutError(DamagedText());
    try {
        const std::int32_t count = ReadBoundedCount(file, kMinContainerRecord);
        loaded.containers.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            bool isDefault = false;
            loaded.containers.push_back(TContainer::CreateFromFile(file, this, &isDefault));
            // If several containers carry the mark, the last one wins: flags 1, 0, 1 make the
            // third the default.
            if (isDefault)
                loaded.defaultContainer = loaded.containers.back().get();
        }
    } catch (const EContainerFile&) {
        // Must stand before the handler for the base class, which would replace the message naming
        // the unknown class with the general one.
        throw;
    } catch (const platform::EInOutError&) {
        // The reader's own short-read text says nothing about containers.
        throw platform::EInOutError(DamagedText());
    }
    return loaded;
}

namespace {

// A missing file is reported through exists and is no error; one that is there but cannot be
// opened raises.
QByteArray ReadWholeFile(const QString& fileName, bool* exists)
{
    *exists = QFileInfo(fileName).isFile();
    if (!*exists)
        return {};
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::EInOutError(QStringLiteral("Die Container-Datei \"%1\" kann nicht gelesen werden.").arg(fileName));
    return f.readAll();
}

} // namespace

void TContainerList::LoadFromFile(const QString& fileName)
{
    bool exists = false;
    const QByteArray bytes = ReadWholeFile(fileName, &exists);
    if (exists)
        LoadFromBytes(bytes);
}

void TContainerList::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader file(bytes);
    // Parsed before ClearAll, so an exception leaves the list untouched. Moving the vector does
    // not move the containers themselves, so the default pointer stays valid.
    TLoaded loaded = ReadContainers(file);
    ClearAll();
    m_containers = std::move(loaded.containers);
    m_default = loaded.defaultContainer;
    UpdateGlyph();
}

void TContainerList::AddFromFile(const QString& fileName)
{
    bool exists = false;
    const QByteArray bytes = ReadWholeFile(fileName, &exists);
    if (!exists)
        return;
    platform::BinaryReader file(bytes);
    TLoaded loaded = ReadContainers(file);
    // The containers held so far go in front one by one, so they end up in
    // reverse of their earlier order; the default is the file's.
    std::vector<std::unique_ptr<TContainer>> held;
    held.swap(m_containers);
    m_containers = std::move(loaded.containers);
    // With A and B held and C and D in the file, the result is B, A, C, D. A file without a marked
    // container leaves no default, even if there was one before.
    for (auto& c : held)
        m_containers.insert(m_containers.begin(), std::move(c));
    m_default = loaded.defaultContainer;
    UpdateGlyph();
}

QByteArray TContainerList::SaveToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter file(bytes);
    file.WriteShortString(Signature(), kTagBlock);
    file.WriteI32(static_cast<std::int32_t>(m_containers.size()));
    for (const auto& c : m_containers)
        c->SaveToFile(file);
    return bytes;
}

void TContainerList::SaveToFile(const QString& fileName) const
{
    const QByteArray bytes = SaveToBytes();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // open or a short write leaves the previous file in place.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw platform::EInOutError(
            QStringLiteral("Die Container-Datei \"%1\" kann nicht geschrieben werden.").arg(fileName));
}

} // namespace shell
