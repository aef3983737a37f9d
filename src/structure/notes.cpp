/*
 * Keeps the notes of the structure nodes in one working table and holds a single selected note in
 * memory. SelectNode fills the line buffer from the table, SetNoteLines replaces it and marks it
 * dirty, and CloseNote writes a dirty buffer before it forgets the selection. Changes to rows run
 * inside the model's change watcher, which can refuse them. Loading checks an unpacked copy
 * completely before it replaces the working table. The blob functions need no object and serve
 * both the single note and that check.
 */
#include "structure/notes.h"

#include "model/archive.h"
#include "model/stagedload.h"
#include "model/tree.h"
#include "platform/codepage.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <set>
#include <utility>
#include <vector>

namespace structure {

namespace db = platform::db;
using platform::EInOutError;

namespace {

const QString kFieldId = QStringLiteral("ID");
const QString kFieldArt = QStringLiteral("ART");
const QString kFieldValue = QStringLiteral("VALUE");
// The bare file name: the working table puts the folder in front, while the check of a loaded
// project opens it relative to the staging folder.
const QString kTable = QString::fromLatin1(TStruktInfo::kTableName);
// The desktop engine's blob file; it never exists, the archive skips it.
const QString kBlobFile = QStringLiteral("SINFO.MB");

// Every opening of the table passes these same definitions, so a change here alters what is
// expected of tables already stored in projects.
std::vector<db::FieldDef> NoteFields()
{
    return {
        {kFieldId, db::FieldKind::Integer},
        {kFieldArt, db::FieldKind::Integer},
        {kFieldValue, db::FieldKind::Blob},
    };
}

// Every kind of damage ends in the same read error. As it never returns, callers need no branch
// after it.
[[noreturn]] void BadNotes()
{
    throw EInOutError(platform::ReadErrorText());
}

void AppendInt32(QByteArray& bytes, std::int32_t value)
{
    // The byte order is fixed, so a project file reads the same on any host.
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// The int32 at pos; raises when fewer than four bytes remain.
std::int32_t ReadInt32(const QByteArray& bytes, qsizetype& pos)
{
    // Compares what remains instead of adding to pos. On success pos moves on by four; on failure
    // it stays unchanged.
    if (bytes.size() - pos < 4)
        BadNotes();
    const auto value = qFromLittleEndian<std::int32_t>(bytes.constData() + pos);
    pos += 4;
    return value;
}

// Every row of a notes table read and checked: one row per node and kind,
// kinds 0 to 2, every VALUE whole.
void CheckTable(db::Database& base, const QString& tableFile)
{
    db::Table table(base, tableFile);
    table.SetFieldDefs(NoteFields());
    table.Open();
    // The pair of node id and kind is the key: node 5 may occur once with ART 0 and once with ART
    // 1, but a second (5, 0) is damage. The table has no index that would enforce this, and
    // WriteNote edits just the first match.
    std::set<std::pair<qint64, qint64>> seen;
    for (table.First(); !table.Eof(); table.Next()) {
        const qint64 art = table.FieldByName(kFieldArt).AsInteger();
        if (art < 0 || art > 2)
            BadNotes();
        if (!seen.insert({table.FieldByName(kFieldId).AsInteger(), art}).second)
            BadNotes();
        // The decoded lines are dropped; the call is made for the error it raises on a damaged
        // blob.
        DecodeNote(table.FieldByName(kFieldValue).AsBlob());
    }
}

} // namespace

// ------------------------------------------------------------ texts and bytes

QString NoteKindText(StructureKind kind)
{
    switch (kind) {
    case StructureKind::KST:
        return QStringLiteral("Kostenstelle : ");
    case StructureKind::KA:
        return QStringLiteral("Kostenart : ");
    case StructureKind::KT:
        return QStringLiteral("Kostenträger : ");
    }
    return {};
}

QString NoteHeading(StructureKind kind, const QString& nodeText)
{
    return QStringLiteral("Anmerkungen zu ") + NoteKindText(kind) + nodeText;
}

// The length prefix counts the converted bytes, not the characters of the QString, because
// DecodeNote steps through bytes. The single line "ab" becomes 10 bytes: count 1, length 2, then
// the two letters.
QByteArray EncodeNote(const QStringList& lines)
{
    QByteArray bytes;
    AppendInt32(bytes, std::int32_t(lines.size()));
    for (const QString& line : lines) {
        const QByteArray text = platform::ToCp1252(line);
        AppendInt32(bytes, std::int32_t(text.size()));
        bytes += text;
    }
    return bytes;
}

// For the 10 bytes of the single line "ab", the count 1 passes because (10 - 4) / 4 is 1, the
// length 2 fits the 2 bytes left after position 8, and the position ends at 10, the full size.
QStringList DecodeNote(const QByteArray& value)
{
    if (value.isEmpty())
        return {};
    qsizetype pos = 0;
    const std::int32_t count = ReadInt32(value, pos);
    // Each line takes at least its four length bytes.
    if (count < 0 || count > (value.size() - pos) / 4)
        BadNotes();
    QStringList lines;
    lines.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t length = ReadInt32(value, pos);
        if (length < 0 || length > value.size() - pos)
            BadNotes();
        lines << platform::FromCp1252(value.constData() + pos, length);
        pos += length;
    }
    // Bytes left over mean that the counts and the content disagree, so the blob is rejected
    // rather than cut short.
    if (pos != value.size())
        BadNotes();
    return lines;
}

// ------------------------------------------------------------ the notes

TStruktInfo::TStruktInfo(TPlanModel& model) : m_model(model), m_folder(model.WorkFolder())
{
    CreateTable();
}

TStruktInfo::~TStruktInfo()
{
    // A window still open goes with the notes it shows.
    delete m_noteWindow.data();
}

QString TStruktInfo::GetTableFileName() const
{
    return m_folder + kTable;
}

QString TStruktInfo::GetArchiveFileName() const
{
    return m_folder + QString::fromLatin1(kArchiveName);
}

void TStruktInfo::CreateTable() const
{
    db::Table table(m_model.TvrBase(), GetTableFileName());
    table.SetFieldDefs(NoteFields());
    table.CreateTable();
}

void TStruktInfo::EnsureTable() const
{
    if (!QFileInfo(GetTableFileName()).isFile())
        CreateTable();
}

// Gives -1 for a node that carries no structure data.
std::int32_t TStruktInfo::NodeId(const model::TNode* node) const
{
    const TNodeData* data = NodeDataOf(node);
    return data ? data->GetId() : -1;
}

void TStruktInfo::SelectNode(StructureKind kind, model::TNode* node)
{
    // Selecting the same node again must not read the table, as that would replace lines set but
    // not yet written.
    if (node == m_noteNode && kind == m_noteKind)
        return;
    m_noteNode = node;
    m_noteKind = kind;
    m_noteDirty = false;
    ReadNote();
}

void TStruktInfo::ReadNote()
{
    // Cleared before the read, so a node without a row, or a read that raises, leaves no lines of
    // the previously selected node behind.
    m_noteLines.clear();
    if (!m_noteNode)
        return;
    EnsureTable();
    db::Table table(m_model.TvrBase(), GetTableFileName());
    table.SetFieldDefs(NoteFields());
    table.SetFilter({{kFieldId, NodeId(m_noteNode)}, {kFieldArt, int(m_noteKind)}});
    table.Open();
    if (!table.Eof())
        m_noteLines = DecodeNote(table.FieldByName(kFieldValue).AsBlob());
}

bool TStruktInfo::WriteNote()
{
    if (!m_noteNode)
        return false;
    // Id and blob are prepared before the watcher is asked; the table is touched only inside the
    // function handed to it.
    const std::int32_t id = NodeId(m_noteNode);
    const QByteArray value = EncodeNote(m_noteLines);
    return m_model.Watcher().Change(
        [&] {
            EnsureTable();
            db::Table table(m_model.TvrBase(), GetTableFileName());
            table.SetFieldDefs(NoteFields());
            table.SetFilter({{kFieldId, id}, {kFieldArt, int(m_noteKind)}});
            table.Open();
            // The filter admits just this node and kind, so an end right after opening means there
            // is no row yet. The new row needs both key fields, or later reads would not find it.
            if (table.Eof()) {
                table.Append();
                table.FieldByName(kFieldId).SetInteger(id);
                table.FieldByName(kFieldArt).SetInteger(int(m_noteKind));
            } else {
                table.Edit();
            }
            table.FieldByName(kFieldValue).SetBlob(value);
            table.Post();
            table.Close();
            // Reached only after the row is posted: a refused or failed write leaves the lines
            // dirty.
            m_noteDirty = false;
        },
        shell::ChangeKind::DataOnly);
}

bool TStruktInfo::DeleteNote()
{
    if (!m_noteNode)
        return false;
    const std::int32_t id = NodeId(m_noteNode);
    return m_model.Watcher().Change(
        [&] {
            EnsureTable();
            db::Query query(m_model.TvrBase());
            // The table is addressed by its full path, which has to be quoted to stand as an
            // identifier in SQL. Both keys are needed in the condition, since the same id in
            // another tree belongs to a different note.
            query.SetSql(QStringLiteral("DELETE FROM ") + db::QuoteIdentifier(GetTableFileName())
                         + QStringLiteral("\n WHERE (ID = :ID) AND (ART = :ART)"));
            query.SetParam(QStringLiteral("ID"), id);
            query.SetParam(QStringLiteral("ART"), int(m_noteKind));
            query.ExecSql();
            m_noteLines.clear();
            m_noteDirty = false;
        },
        shell::ChangeKind::DataOnly);
}

void TStruktInfo::Forget()
{
    m_noteLines.clear();
    m_noteNode = nullptr;
    m_noteDirty = false;
}

void TStruktInfo::CloseNote()
{
    DropWindow();
    // The selection goes also when the write fails; the error then reaches
    // the caller.
    try {
        if (m_noteDirty && m_noteNode)
            WriteNote();
    } catch (...) {
        Forget();
        throw;
    }
    Forget();
}

void TStruktInfo::DropWindow()
{
    // Later, not now: the window may be inside a handler of its own (its
    // "Alle anzeigen" pumps events) when a node dialog closes.
    if (QObject* window = m_noteWindow.data()) {
        // The pointer is emptied at once, so NoteWindow reports no window although the object
        // lives on until the event loop deletes it.
        m_noteWindow.clear();
        window->deleteLater();
    }
}

bool TStruktInfo::HasNote(StructureKind kind, const model::TNode* node) const
{
    if (!node || (node == m_noteNode && kind == m_noteKind))
        return false;
    // A missing table simply means no note; unlike ReadNote, this query does not create one.
    if (!QFileInfo(GetTableFileName()).isFile())
        return false;
    db::Table table(m_model.TvrBase(), GetTableFileName());
    table.SetFieldDefs(NoteFields());
    table.SetFilter({{kFieldId, NodeId(node)}, {kFieldArt, int(kind)}});
    table.Open();
    return !table.Eof();
}

void TStruktInfo::SetNoteLines(const QStringList& lines)
{
    m_noteLines = lines;
    m_noteDirty = true;
}

QString TStruktInfo::Heading() const
{
    return m_noteNode ? NoteHeading(m_noteKind, m_noteNode->GetCaption()) : QString();
}

QStringList TStruktInfo::AllNotes() const
{
    QStringList lines;
    if (!m_noteNode)
        return lines;
    // Events are pumped below: the selection may go meanwhile.
    const StructureKind kind = m_noteKind;
    // The list is built from stored rows, so lines of the selected note that are not yet written
    // do not appear in it.
    EnsureTable();
    // One read of the kind's rows; the tree gives the order.
    QHash<std::int32_t, QByteArray> notes;
    {
        db::Table table(m_model.TvrBase(), GetTableFileName());
        table.SetFieldDefs(NoteFields());
        table.SetFilter({{kFieldArt, int(kind)}});
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            notes.insert(std::int32_t(table.FieldByName(kFieldId).AsInteger()),
                         table.FieldByName(kFieldValue).AsBlob());
    }
    const model::TTree& tree = m_model.Strukt(kind).Tree();
    // An explicit stack walks the tree in pre-order, pushing children last to first. The root
    // itself is left out; the walk starts with its children.
    std::vector<const model::TNode*> stack;
    for (int i = tree.GetRoot()->ChildCount() - 1; i >= 0; --i)
        stack.push_back(tree.GetRoot()->GetChild(i));
    while (!stack.empty()) {
        const model::TNode* node = stack.back();
        stack.pop_back();
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
        const auto found = notes.constFind(NodeId(node));
        if (found == notes.constEnd())
            continue;
        const QStringList note = DecodeNote(found.value());
        if (note.isEmpty())
            continue;
        // The gap is added only between notes, so the list neither starts nor ends with it.
        if (!lines.isEmpty())
            lines << QString() << QString() << QString();
        lines << NoteHeading(kind, node->GetCaption()) << QString();
        for (const QString& line : note) {
            lines << line;
            platform::Ui().ProcessEvents();
        }
        platform::Ui().ProcessEvents();
    }
    return lines;
}

void TStruktInfo::ShowWindow()
{
    if (m_noteNode)
        platform::Ui().ShowWindow(kStruktInfoWindowKind, *this);
}

// ------------------------------------------------------------ project

void TStruktInfo::LoadFromProject()
{
    // The window and selection go first, without writing: their lines belong to the notes about to
    // be replaced.
    DropWindow();
    Forget();
    db::Database& base = m_model.TvrBase();
    const QString file = GetTableFileName();
    // The table file is replaced below, either by an empty table or by the loaded one, so it must
    // not be open in the working database.
    base.CheckClosed(file);
    const QString archive = GetArchiveFileName();
    if (!QFileInfo(archive).isFile()) {
        // A project without notes.
        CreateTable();
        return;
    }

    model::TStagedLoad stage(m_folder, QStringLiteral("STR"));
    try {
        stage.Unpack(archive);
        if (!stage.Has(kTable))
            BadNotes();
        // The check uses a database of its own on the staging folder. It is declared inside the
        // try block, so it is gone before the checked file is moved.
        db::Database check(db::Durability::Scratch);
        check.SetPath(stage.Folder());
        CheckTable(check, kTable);
    } catch (const platform::Exception&) {
        BadNotes();
    }
    // Everything read: the project's table takes the place of the working one.
    stage.MoveOver(kTable, file);
    QFile::remove(archive);
}

void TStruktInfo::SaveToProject()
{
    // Creates an empty table when the file has gone, so the archive still gets the member that
    // LoadFromProject insists on.
    EnsureTable();
    m_model.TvrBase().CheckClosed(GetTableFileName());
    if (!model::PackArchive({GetTableFileName(), m_folder + kBlobFile}, GetArchiveFileName(), {.syncToDisk = false}))
        throw EInOutError(platform::WriteErrorText());
}

} // namespace structure
