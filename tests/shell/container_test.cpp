// The container store: the ".con" file byte for byte, loading it (the later
// default wins, foreign and damaged files that change nothing) and
// the rules by which AddObject shares or copies and Release frees.

#include "shell/container.h"

#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Keeps its source itself (the base rule) and appends one int32 of its own.
class TNote : public TContainerObject {
public:
    // Counts the live instances, so a test can prove that an object was freed, or that a refused
    // file left none behind.
    TNote() { ++alive; }
    ~TNote() override { --alive; }
    // The base class reads its part first, so the payload lies behind the reference count and
    // caption in the record. SaveToFile must write in the same order.
    void ReadFromFile(platform::BinaryReader& file) override
    {
        TContainerObject::ReadFromFile(file);
        payload = file.ReadI32();
    }
    QString GetTag() const override { return QStringLiteral("TNote"); }
    void SaveToFile(platform::BinaryWriter& file) const override
    {
        TContainerObject::SaveToFile(file);
        file.WriteI32(payload);
    }
    // Only counts the call. The override is needed because the base class raises an exception in
    // Restore.
    void Restore() override { ++restored; }

    std::int32_t payload = 0;
    // Shared by all tests of the program run and not reset between them, so tests compare with a
    // value taken beforehand, never with a fixed number.
    static inline int alive = 0;
    static inline int restored = 0;
};

// Keeps a copy of what it is given, like a table: never the source itself.
class TCopy : public TContainerObject {
public:
    // Takes the name at the time of the call and does not pass the source on to the base class.
    // The source must not be null.
    void SetContent(QObject* source) override { copiedName = source->objectName(); }
    QString GetTag() const override { return QStringLiteral("TCopy"); }
    void Restore() override {}
    QString copiedName;
};

// Little-endian pieces of a hand-made file.
QByteArray I32(std::int32_t v)
{
    // Lowest byte first: 258 gives 02 01 00 00. The cast to unsigned makes the shift well defined
    // for negative counts too, so -1 gives four bytes FF.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    return b;
}
QByteArray Block(const QByteArray& text)
{
    // A fixed block of 256 bytes: the length in byte 0, then the text, then zeros. "TNote" gives a
    // 5, five letters and 250 zeros. The text may have at most 255 bytes; a longer one would not
    // fit the length byte and would stretch the block.
    QByteArray b(256, '\0');
    b[0] = static_cast<char>(text.size());
    b.replace(1, text.size(), text);
    return b;
}
QByteArray Signature() { return Block("Offensichtlich Alkohol! Das rieche ich sofort!"); }
QByteArray Container(char flag, const QByteArray& name, const QByteArray& objects, int objectCount)
{
    // The object count is passed apart from the records, so a test can declare more objects than
    // it supplies. An empty container named "a" takes 1 + 4 + 1 + 4 = 10 bytes.
    return QByteArray(1, flag) + I32(static_cast<std::int32_t>(name.size())) + name + I32(objectCount) + objects;
}
QByteArray NoteRecord(std::int32_t refs, const QByteArray& caption, std::int32_t payload)
{
    // The tag block comes first, then the base part (references, caption length, caption), then
    // the payload of TNote. With a caption of one byte that is 256 + 4 + 4 + 1 + 4 = 269 bytes.
    return Block("TNote") + I32(refs) + I32(static_cast<std::int32_t>(caption.size())) + caption + I32(payload);
}

// Gives each test an empty list, a temporary folder and one source object. Tests that add m_source
// repeatedly rely on its being the same object each time.
class ContainerTest : public ::testing::Test {
protected:
    ContainerTest()
    {
        m_list.RegisterObjectClass(ContainerObjectClass<TNote>());
        m_list.RegisterObjectClass(ContainerObjectClass<TCopy>());
    }
    // The body runs before any member is destroyed, so the containers are emptied while m_source,
    // which the notes keep, still exists.
    ~ContainerTest() override { m_list.ClearAll(); }

    // Opening for writing truncates, so a name may be used again for the next case. The file is
    // closed when f leaves the scope, so the bytes are on disk before a caller loads the returned
    // path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < m_list.Count(); ++i)
            names << m_list.GetContainer(i)->Name();
        return names;
    }
    // "Alt" (default) with one note, and "Zwei" empty.
    void FillOld()
    {
        // The default must be set before AddObject is called, because a null container there means
        // the default one.
        TContainer* old = m_list.NewContainer(QStringLiteral("Alt"));
        m_list.NewContainer(QStringLiteral("Zwei"));
        m_list.SetDefaultContainer(old);
        m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("n"), &m_source);
    }

    QTemporaryDir m_dir;
    TContainerList m_list;
    QObject m_source;
};

// Compares the saved bytes with hand-made ones, so an error made alike in writing and reading
// cannot hide. The expected file has 256 + 4 bytes of head, 10 + 269 for the first container and 9
// for the nameless one, 548 in all.
TEST_F(ContainerTest, SavedFileHasTheHandWorkedBytesAndLoadsBack)
{
    TContainer* a = m_list.NewContainer(QStringLiteral("Ä"));
    m_list.NewContainer(QString());
    m_list.SetDefaultContainer(a);
    auto* note = static_cast<TNote*>(
        m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source));
    ASSERT_NE(note, nullptr);
    note->payload = 7;

    // "Ä" is the single byte 0xC4; the empty name has no characters at all.
    const QByteArray expected = Signature() + I32(2) + Container(1, "\xC4", NoteRecord(1, "x", 7), 1)
                                + Container(0, "", {}, 0);
    // Compared as hex text so that a failure prints legible bytes.
    EXPECT_EQ(m_list.SaveToBytes().toHex(), expected.toHex());

    const QString path = m_dir.filePath(QStringLiteral("a.con"));
    m_list.SaveToFile(path);
    // A fresh list knows none of the fixture's classes. TNote has to be registered before loading,
    // or its tag would be unknown.
    TContainerList loaded;
    loaded.RegisterObjectClass(ContainerObjectClass<TNote>());
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetContainer(0)->Name(), QStringLiteral("Ä"));
    EXPECT_EQ(loaded.DefaultContainer(), loaded.GetContainer(0));
    ASSERT_EQ(loaded.GetContainer(0)->Count(), 1);
    // The dynamic cast shows that loading created the class registered for the tag and not just a
    // base object.
    auto* back = dynamic_cast<TNote*>(loaded.GetContainer(0)->GetObject(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Caption(), QStringLiteral("x"));
    EXPECT_EQ(back->payload, 7);
    EXPECT_EQ(back->RefCount(), 1);
    EXPECT_EQ(loaded.SaveToBytes(), expected);
}

TEST_F(ContainerTest, TwoDefaultContainersInAFileTheLaterWins)
{
    const QByteArray file = Signature() + I32(3) + Container(1, "a", {}, 0) + Container(0, "b", {}, 0)
                            + Container(1, "c", {}, 0);
    // The spy has to exist before the load to see its signals. The test asks for at least one,
    // leaving the exact number open.
    QSignalSpy glyph(&m_list, &TContainerList::changed);
    m_list.LoadFromFile(Write(QStringLiteral("d.con"), file));
    EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(2));
    EXPECT_FALSE(m_list.GetContainer(0)->IsDefault());
    EXPECT_GE(glyph.count(), 1);
}


// A missing file is no error for either call: an exception here would fail the test. Damaged
// files, in contrast, raise EInOutError.
TEST_F(ContainerTest, MissingFileChangesNothing)
{
    FillOld();
    m_list.LoadFromFile(m_dir.filePath(QStringLiteral("fehlt.con")));
    m_list.AddFromFile(m_dir.filePath(QStringLiteral("fehlt.con")));
    EXPECT_EQ(Names(), (QStringList{"Alt", "Zwei"}));
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(0));
}

TEST_F(ContainerTest, DamagedFilesAreRefusedAndChangeNothing)
{
    // A complete container with a note. Put before the damaged part, it makes sure that something
    // has been read already when the error comes, as in the case whose second container ends after
    // three bytes.
    const QByteArray good = Container(1, "neu", NoteRecord(1, "x", 1), 1);
    const struct {
        const char* what;
        QByteArray bytes;
        const char* messagePart;
    } cases[] = {
        {"unknown class tag", Signature() + I32(1) + Container(1, "neu", Block("TFremd") + I32(1) + I32(0), 1),
         "TFremd"},
        {"container count beyond the file", Signature() + I32(0x7fffffff) + good, "beschädigt"},
        {"negative container count", Signature() + I32(-1), "beschädigt"},
        {"object count beyond the file", Signature() + I32(1) + Container(0, "n", {}, 1000), "beschädigt"},
        {"name length beyond the file", Signature() + I32(1) + QByteArray(1, 0) + I32(1 << 30), "beschädigt"},
        {"caption length beyond the file",
         Signature() + I32(1) + Container(0, "n", Block("TNote") + I32(1) + I32(99999), 1), "beschädigt"},
        {"cut in the second container", Signature() + I32(2) + good + Container(0, "b", {}, 0).left(3),
         "beschädigt"},
        {"shorter than the signature block", Signature().left(100), "beschädigt"},
        // Files that are no container files: nothing of theirs is read, not
        // even a count of no containers.
        {"foreign signature", Signature().replace(5, 1, "X") + I32(1) + Container(1, "neu", {}, 0),
         "beschädigt"},
        {"foreign file declaring no containers", QByteArray(256, '\0') + I32(0), "beschädigt"},
        {"signature without its length byte", Signature().mid(1) + '\0' + I32(0), "beschädigt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled once for both ways of loading: if the first refusal changed anything, the checks
        // of the second would show it as well.
        FillOld();
        // Taken after FillOld, so the held note is included and a surplus can only come from the
        // refused file.
        const int notesBefore = TNote::alive;
        for (bool add : {false, true}) {
            const QString path = Write(QStringLiteral("bad.con"), c.bytes);
            try {
                add ? m_list.AddFromFile(path) : m_list.LoadFromFile(path);
                // Reached only when the call did not throw. It records the failure and lets the
                // checks below run on.
                ADD_FAILURE() << "no error";
            } catch (const platform::EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.messagePart))) << e.what();
            }
            EXPECT_EQ(Names(), (QStringList{"Alt", "Zwei"}));
            EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(0));
            EXPECT_EQ(m_list.GetContainer(0)->Count(), 1);
            EXPECT_EQ(TNote::alive, notesBefore); // nothing half-read is left over
        }
        m_list.ClearAll();
    }
}

TEST_F(ContainerTest, AddingAFilePutsTheHeldContainersInFrontReversed)
{
    FillOld();
    const QByteArray file = Signature() + I32(2) + Container(0, "a", {}, 0) + Container(1, "b", {}, 0);
    m_list.AddFromFile(Write(QStringLiteral("h.con"), file));
    // The result is as if each held container were put in front in turn: "Alt" goes before "a",
    // then "Zwei" before "Alt". The file's own order stays.
    EXPECT_EQ(Names(), (QStringList{"Zwei", "Alt", "a", "b"}));
    // "b" carries the default flag in the file and takes the default over from "Alt".
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(3));
}

TEST_F(ContainerTest, AddObjectSharesOrCopiesByClassAndNeedsATarget)
{
    // Containers but no default: nothing is added, yet the glyph is updated.
    TContainer* first = m_list.NewContainer(QStringLiteral("eins"));
    QSignalSpy glyph(&m_list, &TContainerList::changed);
    EXPECT_EQ(m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source), nullptr);
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(glyph.count(), 1);
    // Without a source nothing is added even into a given container.
    EXPECT_EQ(m_list.AddObject(first, {}, QStringLiteral("x"), nullptr), nullptr);
    EXPECT_EQ(first->Count(), 0);

    m_list.SetDefaultContainer(first);
    // A class keeping its source shares one object.
    TContainerObject* a = m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    // The second call yields the same object with one more reference. Its caption "y" is dropped,
    // and the container has two places for one object.
    TContainerObject* b = m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("y"), &m_source);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(a->Caption(), QStringLiteral("x"));
    EXPECT_EQ(first->Count(), 2);
    // Found in another container too, when none is given.
    TContainer* second = m_list.NewContainer(QStringLiteral("zwei"));
    m_list.SetDefaultContainer(second);
    EXPECT_EQ(m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("z"), &m_source), a);
    EXPECT_EQ(a->RefCount(), 3);

    // A class keeping a copy never matches: two entries, one reference each.
    QObject window;
    window.setObjectName(QStringLiteral("Fenster"));
    TContainerObject* c1 = m_list.AddObject(nullptr, ContainerObjectClass<TCopy>(), QStringLiteral("T"), &window);
    TContainerObject* c2 = m_list.AddObject(nullptr, ContainerObjectClass<TCopy>(), QStringLiteral("T"), &window);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(c1->RefCount(), 1);
    EXPECT_EQ(c2->RefCount(), 1);
    EXPECT_EQ(static_cast<TCopy*>(c1)->copiedName, QStringLiteral("Fenster"));

    // No class: the base class, keeping the source.
    QObject other;
    // Here the container is given explicitly, so the default, which is "zwei" by now, plays no
    // part.
    TContainerObject* base = m_list.AddObject(first, {}, QStringLiteral("b"), &other);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetTag(), QStringLiteral("TContainerObject"));
    EXPECT_THROW(base->Restore(), platform::Exception);
}

TEST_F(ContainerTest, ReleaseFreesWithTheLastReference)
{
    TContainer* c = m_list.NewContainer(QStringLiteral("eins"));
    m_list.SetDefaultContainer(c);
    const int before = TNote::alive;
    TContainerObject* note = m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    EXPECT_EQ(TNote::alive, before + 1);
    c->RemoveObject(0);
    EXPECT_EQ(note->RefCount(), 1);
    EXPECT_EQ(TNote::alive, before + 1);
    // The second place has moved up to index 0. This removes the last reference, after which note
    // points to a freed object and must not be used.
    c->RemoveObject(0);
    EXPECT_EQ(TNote::alive, before);
    EXPECT_EQ(c->Count(), 0);

    // Destroying a container releases each of its places once.
    TContainerObject* shared =
        m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    TContainer* d = m_list.NewContainer(QStringLiteral("zwei"));
    m_list.SetDefaultContainer(d);
    EXPECT_EQ(m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source), shared);
    EXPECT_EQ(TNote::alive, before + 1);
    // Taking hands the container over to the caller, and reset destroys it at once. Its one place
    // is released, so the references fall from 2 to 1.
    m_list.TakeContainer(0).reset();
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(TNote::alive, before + 1);
    // "zwei" has moved up to index 0. It was the default as well, so the list has none afterwards.
    m_list.TakeContainer(0).reset();
    EXPECT_EQ(m_list.DefaultContainer(), nullptr);
    EXPECT_EQ(TNote::alive, before);
}

TEST_F(ContainerTest, RegistryMatchesWholeTags)
{
    // TNote is registered already by the fixture. Registering it again must return an entry that
    // FindObjectClass also finds, hence the comparison of addresses.
    const auto& entry = m_list.RegisterObjectClass(ContainerObjectClass<TNote>());
    EXPECT_EQ(entry.tag, QStringLiteral("TNote"));
    EXPECT_EQ(&entry.create, m_list.FindObjectClass(QStringLiteral("TNote")));
    EXPECT_EQ(m_list.FindObjectClass(QStringLiteral("TNot")), nullptr);
    EXPECT_EQ(m_list.FindObjectClass(QStringLiteral("tnote")), nullptr);
}

TEST_F(ContainerTest, RestoreAllRestoresEachPlaceInOrder)
{
    TContainer* c = m_list.NewContainer(QStringLiteral("eins"));
    m_list.SetDefaultContainer(c);
    m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    m_list.AddObject(nullptr, ContainerObjectClass<TNote>(), QStringLiteral("x"), &m_source);
    const int before = TNote::restored;
    // Both places hold the same shared note. It is restored once for each place, not once for each
    // object, so the counter rises by 2.
    c->RestoreAll();
    EXPECT_EQ(TNote::restored, before + 2);
}

TEST_F(ContainerTest, SaveToAnUnwritablePlaceRaisesAGermanError)
{
    FillOld();
    try {
        // The folder "fehlt" does not exist in the temporary folder, so the file cannot be
        // created.
        m_list.SaveToFile(m_dir.filePath(QStringLiteral("fehlt/x.con")));
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("kann nicht geschrieben werden")));
    }
}

} // namespace
