/*
 * Keeps a tree of tasks whose states sit in the node tags, and moves those states to and from a
 * file of bare bytes. Ids, loading and saving all rest on the same pre-order walk, so byte 0
 * belongs to entry 1. Reading checks the file and hands back its bytes without touching the tree;
 * putting them into the entries is a separate step. SetState follows a change with a bottom-up
 * recalculation of the top-level subtree, and a signal then tells the views.
 */
#include "shell/checklist.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"

#include <QFileInfo>

#include <vector>

namespace shell {

namespace {

const QString kCheckFileName = QStringLiteral("CHECK.LST");

// The entries below root in pre-order (root itself not).
template <class F>
void ForEachEntry(const model::TNode* root, F&& f)
{
    // Children are pushed last to first, so the first child is popped next. For A with A1 and A2,
    // followed by B, the visits run A, A1, A2, B, which is the order of the ids.
    std::vector<const model::TNode*> pending;
    for (int i = root->ChildCount() - 1; i >= 0; --i)
        pending.push_back(root->GetChild(i));
    while (!pending.empty()) {
        const model::TNode* node = pending.back();
        pending.pop_back();
        f(const_cast<model::TNode*>(node));
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
}

// The state is kept in the node's tag.
int StateOf(const model::TNode* node)
{
    return int(node->GetTag());
}

// Children before their parent, so a parent sees its children's new states.
void RecalcSubtree(model::TNode* top)
{
    std::vector<model::TNode*> order;
    std::vector<model::TNode*> pending{top};
    while (!pending.empty()) {
        model::TNode* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        for (int i = 0; i < node->ChildCount(); ++i)
            pending.push_back(node->GetChild(i));
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        model::TNode* node = *it;
        if (!node->HasChildren() || !node->GetParent())
            continue; // leaves keep their state; the root has none
        bool open = false;
        bool partly = false;
        for (int i = 0; i < node->ChildCount(); ++i) {
            const int s = StateOf(node->GetChild(i));
            open = open || s == kCheckOpen;
            partly = partly || s == kCheckPartly;
        }
        // Open outweighs partly: children 0, 2, 1 give 1; children 0, 2 give 2; children 0, 0 give
        // 0.
        node->SetTag(open ? kCheckOpen : partly ? kCheckPartly : kCheckDone);
    }
}

} // namespace

TCheckList::TCheckList(QObject* parent) : TTreeNotifier(parent) {}

TCheckList::~TCheckList() = default;

int TCheckList::AddEntry(int parentId, const QString& caption, int state)
{
    model::TNode* parent = parentId == 0 ? m_entries.GetRoot() : Entry(parentId);
    if (!parent)
        return -1;
    // The row is worked out before the node exists, because the views must hear of the insertion
    // ahead of it. The tag is set before nodesInserted, so they find the state in place.
    const int row = m_entries.InsertPosition(parent, caption);
    emit nodesAboutToBeInserted(parent, row, row);
    model::TNode* node = m_entries.AddNamedNode(parent, caption);
    node->SetTag(state);
    emit nodesInserted(parent, row, row);
    return node->GetNumber();
}

void TCheckList::Clear()
{
    emit treeAboutToBeReset();
    while (model::TNode* first = m_entries.GetFirst())
        m_entries.DeleteNode(first);
    emit treeReset();
    emit statesChanged();
}

model::TNode* TCheckList::Entry(int id) const
{
    if (id <= 0 || id > m_entries.GetCount())
        return nullptr;
    return m_entries.FindNode(id);
}

int TCheckList::State(int id) const
{
    const model::TNode* node = Entry(id);
    return node ? StateOf(node) : -1;
}

QString TCheckList::FileName(const QString& folder)
{
    return platform::WithTrailingSeparator(folder) + kCheckFileName;
}

QByteArray TCheckList::ReadStates(const QString& folder) const
{
    const QString path = FileName(folder);
    if (!QFileInfo(path).isFile())
        throw platform::EInOutError(platform::FileMissingText(path));
    const QByteArray bytes = platform::ReadFileBytes(path);
    // Only too few bytes count as damage: with 3 entries, 2 bytes raise and 5 pass. An empty list
    // accepts an empty file.
    if (bytes.size() < m_entries.GetCount())
        throw platform::EInOutError(platform::FileDamagedText(path));
    return bytes;
}

void TCheckList::TakeStates(const QByteArray& states)
{
    int i = 0;
    ForEachEntry(m_entries.GetRoot(), [&](model::TNode* node) {
        // The cast keeps a byte such as 0xFF at 255 where char is signed. Parents take their
        // stored byte as well; nothing is recomputed here.
        if (i < states.size())
            node->SetTag(std::uint8_t(states[i++]));
    });
    emit statesChanged();
}

void TCheckList::LoadFromFile(const QString& folder)
{
    TakeStates(ReadStates(folder));
}

void TCheckList::SaveToFile(const QString& folder) const
{
    QByteArray bytes;
    bytes.reserve(m_entries.GetCount());
    ForEachEntry(m_entries.GetRoot(), [&](model::TNode* node) { bytes.append(char(std::uint8_t(StateOf(node)))); });
    platform::WriteFileBytes(FileName(folder), bytes, platform::FileSync::None);
}

void TCheckList::SetState(int firstId, int secondId, int state)
{
    model::TNode* node = Entry(secondId == -1 ? firstId : secondId);
    if (!node)
        return;
    // Only a leaf keeps what is stored here: for an entry with children the recalculation derives
    // the state again from them.
    node->SetTag(std::uint8_t(state));
    RecalcStates(node);
}

void TCheckList::RecalcStates(model::TNode* entry)
{
    model::TNode* top = m_entries.GetRoot();
    if (entry) {
        top = entry;
        // Stops at the child of the root. The other top-level subtrees do not depend on this
        // entry, so they need no recalculation.
        while (top->GetParent() && top->GetParent()->GetParent())
            top = top->GetParent();
    }
    RecalcSubtree(top);
    emit statesChanged();
}

bool TCheckList::RunEntry(int firstId, int secondId)
{
    if (!m_handler)
        return false;
    model::TNode* node = Entry(secondId == -1 ? firstId : secondId);
    if (!node)
        return false;
    const int state = StateOf(node);
    const int answer = m_handler(firstId, secondId, state);
    // For an entry in state 1, the answers 1 and 4 store nothing, while 0 goes through SetState
    // and so reaches the parents too.
    if (answer != state && answer != kCheckUnchanged)
        SetState(firstId, secondId, answer);
    emit statesChanged();
    return true;
}

void TCheckList::ShowList()
{
    if (m_windowAttached) {
        RecalcStates(nullptr);
        emit showRequested();
        return;
    }
    platform::Ui().ShowWindow(QStringLiteral("TCheckForm"), *this);
}

} // namespace shell
