#pragma once
// Option objects: the project-wide settings (planning horizon, currency table,
// opening balance, imputed costs, ...) and their files. The option list keeps
// them in a fixed order and stores them as sections of "OPTIONS.OPT" in the
// working folder; the variant store keeps some of them per variant as sections
// of "OPTIONS.VAR" in the variant's folder.
//
// One section, at the current position of a file:
//   256 bytes  tag block: a length byte and the tag's characters (Windows-1252);
//              the rest of the block is zeros when written and ignored when read
//   any        the object's payload, written and read by the object itself
//
// "OPTIONS.OPT" (little-endian):
//   int32 N, then N int32 file offsets (one per section, in registration order),
//   then the sections one after the other.
// "OPTIONS.VAR": the sections one after the other, without a table of offsets.
//
// Every section is read within its own bounds: in "OPTIONS.OPT" a section ends
// where the next section in the file begins (by the offset table), in
// "OPTIONS.VAR" where the tag block of a later object of the list begins. So a
// payload that is longer or shorter than its reader expects never shifts the
// reading of the sections that follow.
//
// Writing a new option object
// ---------------------------
//   class TKalkKost final : public TOptionObject {
//   public:
//       explicit TKalkKost(shell::TWatchIt& watcher)   // its project's watcher
//           : TOptionObject(watcher) { SetDefaults(); }  // starts at its defaults
//       QString GetTag() const override { return QStringLiteral("TKalkKost"); }
//       void SetDefaults() override { ... }
//   protected:
//       void WritePayload(platform::BinaryWriter& w) const override { ... }
//       void ReadPayload(platform::BinaryReader& r) override { ... }
//   };
// - The constructor calls the object's own SetDefaults (a call from the base
//   constructor could not reach it).
// - ReadPayload reads exactly what WritePayload wrote. The reader ends at the
//   end of the section: reading past it raises platform::EInOutError. Every
//   count or length read is checked against reader.Remaining() (or read with
//   ReadCount / ReadLongString, which check it) before anything is allocated.
//   A payload that cannot be used raises platform::EInOutError; the list then
//   gives the object its defaults, so ReadPayload need not undo what it set.
// - What its dialog edits is one value (the edit pattern of model/edit.h):
//   TValue, Values, Check, StoreValues, and
//       auto Apply(const TValue& v) { return ApplyValues(*this, v); }
//   which applies it as one change and then emits changed. Setters of single
//   fields (a loader, a test) go through Store or ApplyChange the same way.
// - Edit opens the object's dialog (see Edit below).

#include "model/edit.h"
#include "platform/binarystream.h"
#include "shell/watchit.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace model {

// The flags of TOptionObject::Changed and of its changed signal; the same bits
// as the change watcher's flags.
inline constexpr int kRecalcRequired = 0x01; // a recalculation is required
inline constexpr int kDataChanged = 0x02;    // the project's data changed

inline constexpr int kOptionTagBlockSize = 256;

// The flags (kRecalcRequired, kDataChanged) of a change kind; none for
// ChangeKind::Uncommitted.
int ChangeFlagsOf(shell::ChangeKind kind);

// A QObject so that any number of views can follow its changed signal; never
// copied, owned by the option list or the model set-up.
class TOptionObject : public QObject {
    Q_OBJECT

public:
    ~TOptionObject() override;
    TOptionObject(const TOptionObject&) = delete;
    TOptionObject& operator=(const TOptionObject&) = delete;

    // The tag of the object's sections: its class name ("TKalkKost"), at most
    // 255 Windows-1252 characters. Every stored descendant supplies its own.
    virtual QString GetTag() const = 0;

    // Reads the 256-byte tag block at the reader's position. When its length
    // byte and characters equal GetTag(), reads the payload (ReadPayload) and
    // answers true. A foreign tag answers false; then nothing after the tag
    // block is read and the object is unchanged. Read errors pass to the caller.
    // An object that must act on every section, foreign or not, overrides this
    // and calls the base.
    virtual bool LoadFromFile(platform::BinaryReader& reader);
    // Writes the tag block, then the payload (WritePayload).
    void SaveToFile(platform::BinaryWriter& writer) const;

    // Puts every setting at its default. Does nothing in the base.
    virtual void SetDefaults();

    // The object's dialog: opens the editor that the user interface registered
    // with platform::UiServices::RegisterEditor under the object's tag; the
    // editor receives this object as a TOptionObject&. Answers
    // true when the dialog was closed with OK, false when it was cancelled or
    // no editor is registered. The dialog reports its changes through Changed.
    virtual bool Edit();

    // The change watcher of the object's project, which every edit marks.
    shell::TWatchIt& Watcher() const { return m_watcher; }

    // Reports a change that is made already to the change watcher, without
    // asking the edit permission: bit 0 (kRecalcRequired) asks for a
    // recalculation, bit 1 (kDataChanged) marks the data as changed (never on a
    // protected project), both with one status. Then emits changed with those
    // bits. Other bits are ignored; without a known bit nothing happens.
    void Changed(int flags);

signals:
    // The object's settings changed; flags: kRecalcRequired and kDataChanged as
    // the watcher was told. Emitted after the watcher is marked.
    void changed(int flags);

protected:
    explicit TOptionObject(shell::TWatchIt& watcher);

    // An edit of the object: on a protected project answers false and neither
    // applies nor marks. Otherwise applies, marks the change watcher with kind
    // (shell::TWatchIt::Change), emits changed and answers true.
    bool ApplyChange(const std::function<void()>& apply,
                     shell::ChangeKind kind = shell::ChangeKind::DataAndRecalc);

    // The Apply of an object's value (model::ApplyEdit), followed by changed
    // with the flags of the object's kEditKind when the value was stored. An
    // object whose flags depend on the value states kEditKind Uncommitted and
    // marks from StoreValues through MarkEdit.
    template <class Object>
    auto ApplyValues(Object& self, const typename Object::TValue& value)
    {
        m_editFlags = 0;
        auto result = ApplyEdit(m_watcher, self, value);
        if (result.changed) {
            constexpr shell::ChangeKind kind = EditKindOf<Object>();
            const int flags = kind == shell::ChangeKind::Uncommitted ? m_editFlags : ChangeFlagsOf(kind);
            if (flags != 0)
                emit changed(flags);
        }
        return result;
    }
    // Inside StoreValues of an object with kEditKind Uncommitted: marks the
    // edit with kind (once, with the end of the change) and remembers the
    // flags for changed.
    void MarkEdit(shell::ChangeKind kind);

    // A setting in one field: a value equal to the field's changes and reports
    // nothing; a differing one goes through ApplyChange. Answers whether the
    // field changed (false also on a protected project).
    template <class T>
    bool Store(T& field, const std::type_identity_t<T>& value,
               shell::ChangeKind kind = shell::ChangeKind::DataAndRecalc)
    {
        if (field == value)
            return false;
        return ApplyChange([&] { field = value; }, kind);
    }

    // The object's own part of a section, right after the tag block. The base
    // writes and reads nothing (an object stored as a section overrides both).
    virtual void WritePayload(platform::BinaryWriter& writer) const;
    virtual void ReadPayload(platform::BinaryReader& reader);

private:
    shell::TWatchIt& m_watcher;
    int m_editFlags = 0; // what MarkEdit marked during the current Apply
};

// A reserved section: 2000 zero bytes, skipped when read; no settings, no
// defaults, no dialog.
class TMoreInfo final : public TOptionObject {
public:
    static constexpr int kPayloadSize = 2000;
    explicit TMoreInfo(shell::TWatchIt& watcher) : TOptionObject(watcher) {}
    QString GetTag() const override;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    void ReadPayload(platform::BinaryReader& reader) override;
};

// The project's option objects, owned, in registration order, stored in
// "OPTIONS.OPT". Every object it makes marks the list's watcher.
class TOptionList {
public:
    static inline const QString kFileName = QStringLiteral("OPTIONS.OPT");

    explicit TOptionList(shell::TWatchIt& watcher);
    ~TOptionList();
    TOptionList(const TOptionList&) = delete;
    TOptionList& operator=(const TOptionList&) = delete;

    // Makes a new object with the list's watcher and args (its constructor
    // puts it at its defaults), appends it and answers it. The list owns it
    // until the list is freed.
    template <class T, class... Args>
    T& Register(Args&&... args)
    {
        auto object = std::make_unique<T>(m_watcher, std::forward<Args>(args)...);
        T& result = *object;
        m_objects.push_back(std::move(object));
        return result;
    }

    // The same, but the new object takes the place index (0 to Count()) and
    // the objects from there move one place on: the place is also the
    // section's place in "OPTIONS.OPT". An index outside raises
    // std::out_of_range and makes nothing. Sections are found by their place
    // and then checked by their tag, so every object must be in the list
    // before a file is read: in a file written without the object, the
    // sections from its place on are foreign to the objects at those places,
    // which get their defaults.
    template <class T, class... Args>
    T& Insert(int index, Args&&... args)
    {
        if (index < 0 || index > Count())
            throw std::out_of_range("TOptionList::Insert");
        auto object = std::make_unique<T>(m_watcher, std::forward<Args>(args)...);
        T& result = *object;
        m_objects.insert(m_objects.begin() + index, std::move(object));
        return result;
    }

    int Count() const { return static_cast<int>(m_objects.size()); }
    TOptionObject& At(int index) const { return *m_objects.at(static_cast<std::size_t>(index)); }
    // The first object of that class, nullptr when the list holds none.
    template <class T>
    T* Find() const
    {
        for (const auto& object : m_objects)
            if (auto* found = dynamic_cast<T*>(object.get()))
                return found;
        return nullptr;
    }
    // The place of the object in the list; -1 when the list does not hold it.
    int IndexOf(const TOptionObject& object) const;

    // The folder of "OPTIONS.OPT" (the working folder).
    void SetFolder(const QString& folder);
    const QString& Folder() const { return m_folder; }
    // Folder + "OPTIONS.OPT".
    QString GetFileName() const;

    // Writes the file anew through a temporary file, so a failed save leaves the
    // previous file as it was; a failure raises platform::EInOutError.
    void SaveToFile() const;
    // Reads the file into the registered objects. A missing file, or one whose
    // count or offset table cannot be read, raises platform::EInOutError and
    // changes no object. Otherwise every object whose section is missing,
    // foreign or unreadable gets its defaults; the others load. version is
    // the format version of the file (see projectversion.h), handed to the
    // sections' readers.
    void LoadFromFile(std::uint8_t version);

    // The same on the file's content.
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes, std::uint8_t version);

    shell::TWatchIt& Watcher() const { return m_watcher; }

private:
    shell::TWatchIt& m_watcher;
    std::vector<std::unique_ptr<TOptionObject>> m_objects;
    QString m_folder;
};

// ------------------------------------------------------------ per variant
// The sections of some option objects (imputed costs, liquidity options, the
// subsidy and contribution defaults), kept per variant in "OPTIONS.VAR" of the
// variant's folder, in the order given, without a table of offsets.

inline const QString kVariantOptionsFileName = QStringLiteral("OPTIONS.VAR");

// Folder + "OPTIONS.VAR".
QString VariantOptionsFileName(const QString& folder);

// Writes "OPTIONS.VAR" anew (through a temporary file) with one section per
// object; a failure raises platform::EInOutError.
void SaveVariantOptions(const QString& folder, const std::vector<TOptionObject*>& objects);
// Reads "OPTIONS.VAR" into the objects. A missing file answers false and leaves
// every object as it is. A file that exists but cannot be read raises
// platform::EInOutError and changes nothing. Otherwise answers true; an object
// whose section is missing, foreign or unreadable gets its defaults. The
// sections are read in the layout of the format version.
bool LoadVariantOptions(const QString& folder, const std::vector<TOptionObject*>& objects, std::uint8_t version);

// The same on the file's content.
QByteArray WriteOptionSections(const std::vector<TOptionObject*>& objects);
void ReadOptionSections(const QByteArray& bytes, const std::vector<TOptionObject*>& objects, std::uint8_t version);

} // namespace model
