#pragma once
// Notes on the nodes of the three structure trees. TStruktInfo keeps them in
// the table "SINFO.DB" of the working folder, one row per node and tree, and
// opens the notes window of one node for the node dialogs:
//
//   StruktNotes().SelectNode(StructureKind::KST, node);   // reads its note
//   bool sign = StruktNotes().HasNote(kind, otherNode);   // note signs
//   StruktNotes().ShowWindow();                           // non-modal
//   ...
//   StruktNotes().CloseNote();   // the node dialog closes: writes when saved
//
// Table "SINFO.DB" (created when missing, no index):
//   ID     integer  the node id (TNodeData::GetId)
//   ART    integer  the tree: 0 cost centre, 1 account, 2 cost unit
//   VALUE  blob     the note, little-endian:
//                     0  int32 n, the line count
//                     4  n times: int32 length, then that many Windows-1252
//                        bytes (an empty line: length 0, no bytes)
// A note is found by ID and ART together, since ids repeat across the trees.
// A VALUE whose counts run past its end, or that leaves bytes over, is
// damaged.
//
// The project member "SINFO.STR" is a packed archive (no signature, no
// password, uncompressed) of "SINFO.DB" (and "SINFO.MB", which never exists);
// the table stays in the working folder when it is packed.
//
// Writing and deleting a note are edits: refused while the project may not be
// changed, and reported to the change watcher as a data change (notes take no
// part in a calculation).
//
// The window. The user interface registers the notes window (notesform.h)
// with platform::UiServices::RegisterWindow under kStruktInfoWindowKind for a
// TStruktInfo&; ShowWindow asks for it. The window tells the notes that it
// exists (SetNoteWindow); when it is closed it goes, and the notes forget it
// by themselves.

#include "structure/strukt.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace model {
class TNode;
}

namespace structure {

class TPlanModel;

inline const QString kStruktInfoWindowKind = QStringLiteral("TfrmStruktInfo");

// "Kostenstelle : ", "Kostenart : " or "Kostenträger : ".
QString NoteKindText(StructureKind kind);
// "Anmerkungen zu " + NoteKindText(kind) + nodeText: the caption of the notes
// window and the heading of a note in the list of all notes.
QString NoteHeading(StructureKind kind, const QString& nodeText);

// The VALUE blob of the lines, and the lines of a VALUE blob. DecodeNote
// raises platform::EInOutError(ReadErrorText()) for a damaged blob; an empty
// blob is a note without lines.
QByteArray EncodeNote(const QStringList& lines);
QStringList DecodeNote(const QByteArray& value);

class TStruktInfo : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTableName = "SINFO.DB";
    static constexpr const char* kArchiveName = "SINFO.STR";

    // The notes of the model's trees, in the model's working folder: the
    // table is made empty (replacing one that is there). No node is selected.
    explicit TStruktInfo(TPlanModel& model);
    TPlanModel& Model() const { return m_model; }
    ~TStruktInfo() override;
    TStruktInfo(const TStruktInfo&) = delete;
    TStruktInfo& operator=(const TStruktInfo&) = delete;

    // --- the selected node
    // Nothing when the node and kind are selected already; otherwise they
    // become selected, the dirty mark is cleared and the note is read.
    // nullptr selects nothing.
    void SelectNode(StructureKind kind, model::TNode* node);
    // NoteLines := the stored lines of the selected node, or none.
    void ReadNote();
    // When dirty and a node is selected, the lines are written (WriteNote);
    // the window goes (deleted once control is back in the event loop); the
    // lines are cleared and no node is selected.
    void CloseNote();
    // Writes the lines as the selected node's note: a missing row is
    // appended, then VALUE replaced, and the lines are no longer dirty.
    // Refused (false) without a selected node or while the project may not
    // be changed; a write reports a data change.
    bool WriteNote();
    // Deletes the selected node's row. Refused (false) as WriteNote; a
    // deletion reports a data change.
    bool DeleteNote();
    // Whether a row is stored for the node and kind; false for the node and
    // kind selected now, without looking.
    bool HasNote(StructureKind kind, const model::TNode* node) const;

    const QStringList& NoteLines() const { return m_noteLines; }
    // The window's "Speichern": the lines to write at CloseNote.
    void SetNoteLines(const QStringList& lines);
    model::TNode* NoteNode() const { return m_noteNode; }
    StructureKind NoteKind() const { return m_noteKind; }
    bool NoteDirty() const { return m_noteDirty; }
    // The selected node's heading (NoteHeading); empty without a node.
    QString Heading() const;

    // The notes of every node of the selected node's tree, in tree order:
    // for each node with at least one line, three empty lines when lines came
    // before, the heading, an empty line and the note's lines. Events are
    // pumped between nodes and lines.
    QStringList AllNotes() const;

    // --- the window
    // Asks the user interface for the selected node's window (made when there
    // is none, and shown); nothing without a selected node.
    void ShowWindow();
    QObject* NoteWindow() const { return m_noteWindow.data(); }
    void SetNoteWindow(QObject* window) { m_noteWindow = window; }

    // --- the table and the project
    // Working folder + "SINFO.DB" and + "SINFO.STR".
    QString GetTableFileName() const;
    QString GetArchiveFileName() const;
    // Unpacks "SINFO.STR" aside, reads every row and only then puts the
    // table in place of the working one; the archive is erased. A bad archive
    // or table raises platform::EInOutError(ReadErrorText()) and changes
    // nothing. Without the archive the project has no notes: the table is
    // made empty. The selection goes (nothing written).
    void LoadFromProject();
    // Packs the table's files into "SINFO.STR". Raises platform::EInOutError
    // when it cannot be written; a previous archive then stays.
    void SaveToProject();

private:
    std::int32_t NodeId(const model::TNode* node) const;
    void EnsureTable() const;
    void CreateTable() const;
    void Forget();
    void DropWindow();

    TPlanModel& m_model;
    QString m_folder;

    QStringList m_noteLines;
    model::TNode* m_noteNode = nullptr;
    bool m_noteDirty = false;
    StructureKind m_noteKind = StructureKind::KST;
    QPointer<QObject> m_noteWindow;
};

// The current model's notes (planmodel.h).
TStruktInfo& StruktNotes();

} // namespace structure
