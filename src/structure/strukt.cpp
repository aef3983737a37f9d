#include "structure/strukt.h"

#include "model/archive.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/watchit.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodeuses.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/units.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace structure {

namespace db = platform::db;
using model::TNode;
using platform::EInOutError;

namespace {

const QString kDimKST = QStringLiteral("KST");
const QString kDimKA = QStringLiteral("KA");
const QString kDimKT = QStringLiteral("KT");
const QString kDimParam = QStringLiteral("PARAM");

constexpr int kIndexFileSize = 21;

[[noreturn]] void BadMember()
{
    throw EInOutError(platform::ReadErrorText());
}

QString FileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

void AddElementTo(model::TAlea* cube, const QString& dimension, std::int32_t id, const QString& name)
{
    if (cube)
        cube->AddElement(cube->NewElement(dimension, id, name));
}

void AddElementTo(const std::shared_ptr<model::TDimensionList>& list, const QString& dimension, std::int32_t id,
                  const QString& name)
{
    if (!list)
        return;
    if (const auto element = list->NewElement(dimension, id, name))
        list->AddElement(element.get());
}

// Every node in pre-order, the root first.
template <class F>
void ForEachNode(TNode* root, F&& f)
{
    if (!root)
        return;
    std::vector<TNode*> pending{root};
    while (!pending.empty()) {
        TNode* node = pending.back();
        pending.pop_back();
        f(node);
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
}

// How PlaceFile hands the source over: the source stays, or it may go.
enum class Placing { KeepSource, TakeSource };

// Puts a file at the target, replacing what is there; a missing source
// leaves no file there. The files placed here are staged members that live
// only while a load runs, so none of them waits for the disk: a source that
// is kept is linked where the file system allows it, one that may go is
// moved, and only where neither works is it copied (which syncs).
void PlaceFile(const QString& source, const QString& target, Placing placing = Placing::KeepSource)
{
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EInOutError(platform::WriteErrorText());
    if (!QFileInfo(source).isFile())
        return;
    const std::filesystem::path from(QFile::encodeName(source).toStdString());
    const std::filesystem::path to(QFile::encodeName(target).toStdString());
    std::error_code error;
    if (placing == Placing::TakeSource)
        std::filesystem::rename(from, to, error);
    else
        std::filesystem::create_hard_link(from, to, error);
    if (error && !QFile::copy(source, target))
        throw EInOutError(platform::WriteErrorText());
}

// Reads a cube archive as a cube made like the given one loads it, in a
// folder of its own: the archive is then known to load.
void CheckCubeArchive(const model::TAlea& like, const QString& archive)
{
    if (!QFileInfo(archive).isFile())
        return; // a cube without an archive starts empty
    const model::TStagedLoad folder(like.GetFolder(), QStringLiteral("CHK"));
    model::TAlea scratch;
    scratch.SetTableName(like.GetTableName());
    scratch.SetPath(folder.Folder());
    if (!like.OwnsDimensionList())
        scratch.SetDimensionList(like.GetDimensionListPtr());
    scratch.SetCellType(like.GetCellType());
    if (const model::TAleaObject* prototype = like.GetPrototype())
        scratch.SetObjectClass(prototype->Create());
    scratch.SetCapacity(like.GetCapacity());
    PlaceFile(archive, scratch.GetArchiveName());
    scratch.CheckArchive();
}

// The ids met so far, from 10 to below the tree's next id. A bit per id
// where the counter has not run far; a hash set for the rest.
class TIdSet {
public:
    explicit TIdSet(std::int32_t nextId)
    {
        if (nextId > TNodeIdCounter::kFirstId && nextId - TNodeIdCounter::kFirstId <= kMaxBits)
            m_bits.resize(std::size_t(nextId - TNodeIdCounter::kFirstId));
    }
    // False when the id was met before.
    bool Insert(std::int32_t id)
    {
        if (m_bits.empty())
            return m_others.insert(id).second;
        const std::size_t at = std::size_t(id - TNodeIdCounter::kFirstId);
        if (m_bits[at])
            return false;
        m_bits[at] = true;
        return true;
    }

private:
    static constexpr std::int32_t kMaxBits = 1 << 20;
    std::vector<bool> m_bits;
    std::unordered_set<std::int32_t> m_others;
};

// The fields of a tree's row as their readers give them. The value is taken
// as it is when it has the type that SaveToProject writes, which is nearly
// always; any other is converted by the field's own reader (which may raise).
// A text or bytes taken as they are stay valid until the query moves on.
std::int32_t IntegerOf(const db::Field& field)
{
    const db::Value& value = field.AsValue();
    if (value.GetType() == db::Value::Type::Integer && value.Int() >= std::numeric_limits<std::int32_t>::min()
        && value.Int() <= std::numeric_limits<std::int32_t>::max())
        return std::int32_t(value.Int());
    return field.AsInteger();
}

bool BooleanOf(const db::Field& field)
{
    const db::Value& value = field.AsValue();
    return value.GetType() == db::Value::Type::Integer ? value.Int() != 0 : field.AsBoolean();
}

const QString& StringOf(const db::Field& field, QString& converted)
{
    const db::Value& value = field.AsValue();
    if (value.GetType() == db::Value::Type::String)
        return value.String();
    converted = field.AsString();
    return converted;
}

const QByteArray& BlobOf(const db::Field& field, QByteArray& converted)
{
    const db::Value& value = field.AsValue();
    if (value.GetType() == db::Value::Type::Blob)
        return value.Blob();
    converted = field.AsBlob();
    return converted;
}

// The most node slots made ahead of reading a tree's table: more than a
// tree commonly has, while a counter that ran far ahead of its nodes costs
// no megabytes per read; a larger tree grows the list as it reads.
constexpr std::int64_t kReserveMax = 1 << 14;

// Reads the nodes of a tree's table, from the query standing on its first
// row, into a new tree; false when unsorted and a row is found out of order
// (the tree then holds the nodes before it).
bool ReadTreeRows(db::Query& query, bool sorted, std::int32_t nextId, std::unique_ptr<model::TTree>& tree)
{
    tree = std::make_unique<model::TTree>();
    if (query.Eof())
        BadMember(); // no root
    // Looked up once; each reads the row the query stands on.
    const db::Field nrField = query.FieldByName(QStringLiteral("NR"));
    const db::Field parentField = query.FieldByName(QStringLiteral("PARENT"));
    const db::Field sizeField = query.FieldByName(QStringLiteral("DATASIZE"));
    const db::Field dataField = query.FieldByName(QStringLiteral("DATA"));
    const db::Field nodeField = query.FieldByName(QStringLiteral("NODE"));
    const db::Field expandedField = query.FieldByName(QStringLiteral("EXPANDED"));
    // Each node has an id of its own below the next id, so there are no
    // more nodes than ids; the list is made once in its full size (up to a
    // bound, for a counter that ran far ahead of the nodes).
    std::vector<TNode*> nodes;
    nodes.reserve(std::size_t(std::min<std::int64_t>(std::int64_t(nextId) - TNodeIdCounter::kFirstId, kReserveMax)));
    TIdSet ids(nextId);
    // The nodes come in pre-order, so each node is added behind all others
    // and the tree's numbers stay current without being counted again.
    for (; !query.Eof(); query.Next()) {
        const std::size_t position = nodes.size();
        if (!sorted) {
            const db::Value& stored = nrField.AsValue();
            if (stored.GetType() != db::Value::Type::Integer || stored.Int() != qint64(position))
                return false;
        }
        const std::int32_t nr = IntegerOf(nrField);
        const std::int32_t parent = IntegerOf(parentField);
        const std::int32_t size = IntegerOf(sizeField);
        QByteArray converted;
        const QByteArray& bytes = BlobOf(dataField, converted);
        if (nr < 0 || std::size_t(nr) != position)
            BadMember();
        if (position == 0 ? parent != -1 : (parent < 0 || parent >= nr))
            BadMember();
        if (size != TNodeData::kStreamSize || bytes.size() != size)
            BadMember();
        std::unique_ptr<TNodeData> data = TNodeData::CreateFromBuffer(bytes);
        // Ids come from the counter: from 10, below NextId, each once.
        const std::int32_t id = data->GetId();
        if (id < TNodeIdCounter::kFirstId || id >= nextId || !ids.Insert(id))
            BadMember();
        QString convertedCaption;
        TNode* node = tree->AddNode(position == 0 ? nullptr : nodes[std::size_t(parent)],
                                    StringOf(nodeField, convertedCaption), true, data.release());
        node->SetExpanded(BooleanOf(expandedField));
        nodes.push_back(node);
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ kinds

const TStruktKindInfo& KindInfo(StructureKind kind)
{
    static const std::array<TStruktKindInfo, 3> infos{{
        {QStringLiteral("Kostenstellenplan"), QStringLiteral("Kostenstellen"), QStringLiteral("KSTSTRCT"),
         QStringLiteral("KST.DB"), kDimKST, 3000, {0, 0, 250, 200, 0}},
        {QStringLiteral("Konten (Kosten / Erlöse)"), QStringLiteral("Konten"), QStringLiteral("KASTRCT"),
         QStringLiteral("KA.DB"), kDimKA, 500, {200, 220, 450, 420, 0}},
        {QStringLiteral("Kostenträgerstruktur"), QStringLiteral("Kostenträger"), QStringLiteral("MGSTRCT"),
         QStringLiteral("KT.DB"), kDimKT, 10000, {300, 0, 550, 200, 0}},
    }};
    return infos[std::size_t(kind)];
}

// ------------------------------------------------------------ side files

TSideFile CubeSideFile(model::TAlea* cube)
{
    TSideFile side;
    side.fileName = FileNameOf(cube->GetArchiveName());
    side.save = [cube] {
        cube->SaveToArchive(false);
        return cube->GetArchiveName();
    };
    side.check = [cube](const QString& path) { CheckCubeArchive(*cube, path); };
    side.load = [cube](const QString& path) {
        PlaceFile(path, cube->GetArchiveName(), Placing::TakeSource);
        cube->LoadFromArchive(true);
    };
    return side;
}

TSideFile DimensionsSideFile(std::shared_ptr<model::TDimensionList> list)
{
    TSideFile side;
    side.fileName = FileNameOf(list->GetFileName());
    side.save = [list] {
        list->SaveToFile();
        return list->GetFileName();
    };
    // What the check read is what the load takes: a large tree's dimensions
    // are not read twice.
    auto checked = std::make_shared<std::optional<model::TDimensionList::Contents>>();
    side.check = [checked](const QString& path) {
        *checked = model::TDimensionList::Parse(platform::ReadFileBytes(path));
    };
    side.load = [list, checked](const QString& path) {
        if (!checked->has_value())
            *checked = model::TDimensionList::Parse(platform::ReadFileBytes(path));
        list->Take(std::move(**checked));
        checked->reset();
    };
    return side;
}

namespace {

// A list kept in a file of its own beside the tree: saved by the list itself,
// checked by reading into a scratch list of the same class, loaded in place.
template <class TList, class MakeScratch>
TSideFile ListSideFile(TList* list, MakeScratch makeScratch)
{
    TSideFile side;
    side.fileName = FileNameOf(list->GetFileName());
    side.save = [list] {
        list->SaveToFile();
        return list->GetFileName();
    };
    side.check = [makeScratch](const QString& path) {
        // A watcher of its own: the scratch copy belongs to no project.
        shell::TWatchIt scratchWatcher;
        std::unique_ptr<TList> scratch = makeScratch(scratchWatcher);
        scratch->LoadFromBytes(platform::ReadFileBytes(path));
    };
    side.load = [list](const QString& path) { list->LoadFromBytes(platform::ReadFileBytes(path)); };
    return side;
}

} // namespace

TSideFile ParamListSideFile(TParamList* list)
{
    return ListSideFile(list, [list](shell::TWatchIt& watcher) { return std::make_unique<TParamList>(watcher, list->Horizon()); });
}

TSideFile GroupsSideFile(TKTGroupes* groups)
{
    return ListSideFile(groups, [](shell::TWatchIt& watcher) { return std::make_unique<TKTGroupes>(watcher); });
}

TSideFile UnitsSideFile(TUnitList* units)
{
    return ListSideFile(units, [](shell::TWatchIt&) { return std::make_unique<TUnitList>(); });
}

// ------------------------------------------------------------ the tree

// A replacement of the whole tree: the views drop their indexes before it
// and take the new nodes after it, also when it fails half-way.
class TStrukt::TResetScope {
public:
    explicit TResetScope(TStrukt& tree) : m_tree(tree)
    {
        m_tree.m_resetting = true;
        emit m_tree.treeAboutToBeReset();
    }
    ~TResetScope()
    {
        m_tree.m_resetting = false;
        emit m_tree.treeReset();
    }
    TResetScope(const TResetScope&) = delete;
    TResetScope& operator=(const TResetScope&) = delete;

private:
    TStrukt& m_tree;
};


struct TStrukt::TLoadedTree {
    std::unique_ptr<model::TTree> tree;
    std::int32_t nextId = TNodeIdCounter::kFirstId;
    TStruktPlacement placement;
};

TStrukt::TStrukt(TPlanModel& model, StructureKind kind)
    : m_model(model), m_kind(kind), m_fileBase(KindInfo(kind).fileBase), m_folder(model.WorkFolder())
{
    BuildDefaultTree();
}

TStrukt::~TStrukt() = default;

void TStrukt::MakeNodeStore()
{
    const TStruktKindInfo& info = KindInfo(m_kind);
    // The old store goes first: its overflow table has the new one's name.
    m_nodeStore.reset();
    // The data class of the kind's contents; a new node's data is a new one.
    std::unique_ptr<model::TAleaObject> cellClass;
    switch (m_kind) {
    case StructureKind::KST:
        cellClass = std::make_unique<TKSTObject>();
        break;
    case StructureKind::KA:
        cellClass = std::make_unique<TKAObject>(&m_model);
        break;
    case StructureKind::KT:
        cellClass = std::make_unique<TKTObject>();
        break;
    }
    m_nodeStore = std::make_unique<model::TAlea>(model::TAleaSetup{
        .base = &m_model.TvrBase(),
        .tableName = info.storeTable,
        .folder = m_folder,
        .dimensions = m_kind == StructureKind::KA ? m_model.KADims() : nullptr,
        .dimensionNames = {info.dimension},
        .objectClass = std::move(cellClass),
        .defaultValue = nullptr, // a new object of the data class
        .capacity = info.capacity,
    });
}

TNode* TStrukt::AddNode(TNode* parent, const QString& text, std::unique_ptr<TNodeData> data, bool expanded)
{
    return AddTreeNode(parent, text, true, data.release(), expanded);
}

void TStrukt::AddNodeElements(std::int32_t id, const QString& text)
{
    model::TAlea* gkResu = &m_model.Cube(kGKResuCube);
    switch (m_kind) {
    case StructureKind::KST:
        AddElementTo(gkResu, kDimKST, id, text);
        AddElementTo(m_model.GKDims(), kDimKST, id, text);
        AddElementTo(m_model.KSTDims(), kDimKST, id, text);
        break;
    case StructureKind::KA:
        AddElementTo(gkResu, kDimParam, id, text);
        break;
    case StructureKind::KT:
        AddElementTo(m_model.EKDims(), kDimKT, id, text);
        AddElementTo(m_model.KTDims(), kDimKT, id, text);
        break;
    }
}

void TStrukt::StoreDefaultData(std::int32_t id, int accountKind, bool revenue, std::uint8_t accountFlags)
{
    std::unique_ptr<model::TAleaObject> data = m_nodeStore->GetDefaultValue()->Clone();
    // A fixed branch of the accounts tree: the account kind (1 direct, 2
    // structure, 3 neutral), the revenue bit and the account flags.
    if (auto* account = dynamic_cast<TKAObject*>(data.get()); account && accountKind != 0) {
        account->kind = static_cast<std::uint8_t>(accountKind);
        account->flags = static_cast<std::uint8_t>(accountFlags | (revenue ? kKAFlagErloes : 0));
    }
    m_nodeStore->SetObject({id}, data.get());
}

void TStrukt::BuildDefaultTree()
{
    {
        const TResetScope reset(*this);
        BuildDefaultNodes();
    }
    TreeReplaced();
}

void TStrukt::BuildDefaultNodes()
{
    const TStruktKindInfo& info = KindInfo(m_kind);
    model::TTree fresh;
    m_tree.Exchange(&fresh);
    m_pasteSource = nullptr;
    m_nextId.Reset();

    auto rootData = std::make_unique<TNodeData>();
    rootData->SetRemovable(false);
    rootData->SetMovable(false);
    rootData->SetId(m_nextId.TakeId());
    if (m_kind == StructureKind::KST) {
        rootData->SetAttribute(3, true);
        rootData->SetAttribute(11, true);
    }
    if (m_kind == StructureKind::KA) {
        rootData->SetSubdividable(false);
        rootData->SetHasContent(false);
        rootData->SetGroup(true);
    }
    const std::int32_t rootId = rootData->GetId();
    TNode* root = AddNode(nullptr, info.rootText, std::move(rootData), m_kind == StructureKind::KA);
    m_placement = info.bounds;

    MakeNodeStore();
    AddElementTo(m_nodeStore.get(), info.dimension, rootId, info.rootText);

    switch (m_kind) {
    case StructureKind::KST:
        StoreDefaultData(rootId, 0, false, 0);
        AddNodeElements(rootId, info.rootText);
        break;
    case StructureKind::KT:
        // The root's data object stays the store's default.
        AddNodeElements(rootId, info.rootText);
        break;
    case StructureKind::KA: {
        AddElementTo(&m_model.Cube(kGKResuCube), kDimParam, 0, QStringLiteral("AFA"));
        AddElementTo(&m_model.Cube(kGKResuCube), kDimParam, 1, QStringLiteral("ZINS"));
        StoreDefaultData(rootId, 0, false, 0);
        AddNodeElements(rootId, info.rootText);

        struct Branch {
            const char* text;
            int parent; // index into the nodes made so far, 0 the root
            bool subdividable;
            int accountKind;
            bool revenue;
            std::uint8_t accountFlags;
        };
        static const Branch branches[] = {
            {"direkte Kosten/Erlöse", 0, false, 0, false, 0},
            {"Erlöse", 1, true, 1, true, 0},
            {"Kosten", 1, true, 1, false, 0},
            {"Strukturkosten/-erlöse", 0, false, 0, false, 0},
            {"Erlöse", 4, true, 2, true, 0},
            {"Kosten", 4, true, 2, false, 0},
            {"neutrale Aufwendungen/Erträge", 0, false, 0, false, 0},
            {"a.o. Erträge", 7, true, 3, true, 0x01},
            {"a.o. Aufwendungen", 7, true, 3, false, 0x01},
        };
        std::vector<TNode*> made{root};
        for (const Branch& branch : branches) {
            const QString text = QString::fromUtf8(branch.text);
            auto data = std::make_unique<TNodeData>();
            data->SetMovable(false);
            data->SetHasContent(false);
            data->SetGroup(true);
            data->SetSubdividable(branch.subdividable);
            const std::int32_t id = m_nextId.TakeId();
            data->SetId(id);
            made.push_back(AddNode(made[std::size_t(branch.parent)], text, std::move(data), false));
            AddElementTo(m_nodeStore.get(), kDimKA, id, text);
            StoreDefaultData(id, branch.accountKind, branch.revenue, branch.accountFlags);
            AddNodeElements(id, text);
        }
        // Every node with children is expanded.
        for (TNode* node : made)
            node->SetExpanded(node->HasChildren());
        break;
    }
    }

    m_currentNode = root;
}

void TStrukt::ClearTree()
{
    {
        const TResetScope reset(*this);
        TNode* root = Root();
        while (root->HasChildren())
            m_tree.DeleteNode(root->GetLastChild());
        if (root->OwnsObject())
            delete root->GetData();
        root->SetData(new TNodeData());
        root->SetOwnsObject(true);
        m_pasteSource = nullptr;
        m_currentNode = root;
    }
    TreeReplaced();
}

TNode* TStrukt::FindNodeById(std::int32_t id) const
{
    const auto lookUp = [this, id]() -> TNode* {
        const auto it = m_idIndex.find(id);
        if (it == m_idIndex.end())
            return nullptr;
        const TNodeData* data = NodeDataOf(it->second);
        return data && data->GetId() == id ? it->second : nullptr;
    };
    const auto rebuild = [this] {
        m_idIndex.clear();
        ForEachNode(Root(), [this](TNode* node) {
            if (const TNodeData* data = NodeDataOf(node))
                m_idIndex.emplace(data->GetId(), node); // the first in pre-order stays
        });
        m_indexVersion = m_tree.GetStructureVersion();
    };
    if (m_indexVersion != m_tree.GetStructureVersion())
        rebuild();
    if (TNode* node = lookUp())
        return node;
    // An id may have been set on a node since the index was made.
    rebuild();
    return lookUp();
}

TNode* TStrukt::AddChildNode(TNode* parent, const QString& name)
{
    if (!Holds(parent) || !SubdivideUses(*this, parent).isEmpty() || !m_model.Watcher().MayChange())
        return nullptr;
    TNode* node = nullptr;
    // One edit: the contents committed on the way are marked with it.
    m_model.Watcher().Change([&] {
        const bool hadChildren = parent->HasChildren();
        const bool expanded = hadChildren ? parent->GetExpanded() : true;
        // Taken first: when no id is left nothing is made.
        const std::int32_t id = m_nextId.TakeId();
        const TNodeData* parentData = NodeDataOf(parent);
        const bool parentIsGroup = parentData && parentData->IsGroup();
        std::unique_ptr<TInhalt> parentContents = CreateContents(parent);

        auto data = std::make_unique<TNodeData>();
        data->SetId(id);
        if (m_kind == StructureKind::KST) {
            data->SetAttribute(3, true);
            data->SetAttribute(11, true);
        }
        node = InsertNode(parent, name, data.release());
        parent->SetExpanded(expanded);
        // A node with children is no leaf to mark.
        m_marks.erase(parentData ? parentData->GetId() : -1);
        Changed(parent);

        const TStruktKindInfo& info = KindInfo(m_kind);
        AddElementTo(m_nodeStore.get(), info.dimension, id, name);
        if (m_kind != StructureKind::KA)
            AddNodeElements(id, name);

        if (std::unique_ptr<TInhalt> contents = CreateContents(node)) {
            contents->SetId(id);
            if (m_kind == StructureKind::KA) {
                auto* account = dynamic_cast<TKAInhalt*>(contents.get());
                if (account)
                    account->SetName(name);
                contents->Assign(parentContents.get());
                const auto* parentAccount = dynamic_cast<const TKAInhalt*>(parentContents.get());
                if (account && (hadChildren || parentIsGroup || !parentAccount))
                    m_model.Accounts().AddAccount(*account);
                else if (account)
                    m_model.Accounts().ReplaceAccount(*parentAccount, *account);
            } else {
                // A subdivided node hands its contents to its new child: what was
                // set up on the leaf goes on being booked below it.
                contents->Assign(parentContents.get());
            }
        }
    });
    emit structureChanged();
    return node;
}

int TStrukt::Position(const TNode* node)
{
    // The general tree numbers its hidden root 0; the structure root is 1.
    return node ? node->GetNumber() - 1 : -1;
}

int TStrukt::NodeImage(const TNode* node)
{
    if (!node)
        return kImageLeaf;
    if (node->HasChildren())
        return node->GetExpanded() ? kImageOpenFolder : kImageClosedFolder;
    const TNodeData* data = NodeDataOf(node);
    return data && data->IsGroup() ? kImageClosedFolder : kImageLeaf;
}

void TStrukt::SetPasteSource(TNode* node)
{
    if (node == m_pasteSource)
        return;
    m_pasteSource = node;
    emit pasteSourceChanged();
}

void TStrukt::TreeReplaced()
{
    ForgetMarks();
    // The account list names the accounts tree's nodes.
    if (m_kind == StructureKind::KA)
        m_model.Accounts().ForgetPositions();
    emit treeReplaced();
}

// ------------------------------------------------------------ files

QString TStrukt::GetArchiveFileName() const
{
    return m_folder + m_fileBase + QStringLiteral(".STR");
}

TSideFile TStrukt::AccountListSideFile() const
{
    // The list names nodes by position, so it is checked against the tree
    // being loaded.
    TKAList& accounts = m_model.Accounts();
    TSideFile side;
    side.fileName = TKAList::kFileName;
    side.save = [&accounts] {
        accounts.SaveToFile();
        return accounts.GetFileName();
    };
    side.checkWithTree = [](const QString& path, model::TTree& loadedTree) {
        if (!QFileInfo(path).isFile())
            throw EInOutError(platform::ReadErrorText());
        TKAList scratch(loadedTree);
        scratch.LoadFromBytes(platform::ReadFileBytes(path));
    };
    side.load = [&accounts](const QString& path) { accounts.LoadFromBytes(platform::ReadFileBytes(path)); };
    return side;
}

std::vector<TSideFile> TStrukt::SideFiles() const
{
    TPlanModel& model = m_model;
    switch (m_kind) {
    case StructureKind::KST:
        return {CubeSideFile(&model.Cube(kGKCube)), DimensionsSideFile(model.GKDims()),
                CubeSideFile(&model.Cube(kKSTTabCube)), DimensionsSideFile(model.KSTDims()),
                ParamListSideFile(&model.KSTParams())};
    case StructureKind::KA:
        return {DimensionsSideFile(model.KADims()), AccountListSideFile()};
    case StructureKind::KT:
        return {CubeSideFile(&model.Cube(kEKCube)),    DimensionsSideFile(model.EKDims()),
                CubeSideFile(&model.Cube(kKTTabCube)), DimensionsSideFile(model.KTDims()),
                ParamListSideFile(&model.KTParams()),  GroupsSideFile(&model.KTGroups()),
                UnitsSideFile(&model.Units())};
    }
    return {};
}

void TStrukt::SaveToProject()
{
    const QString ndx = m_folder + m_fileBase + QStringLiteral(".NDX");
    const QString table = m_folder + m_fileBase + QStringLiteral(".DB");
    const QString tre = m_folder + m_fileBase + QStringLiteral(".TRE");

    QByteArray index;
    platform::BinaryWriter writer(index);
    writer.WriteI32(GetNextId());
    writer.WriteI32(m_placement.left);
    writer.WriteI32(m_placement.top);
    writer.WriteI32(m_placement.right);
    writer.WriteI32(m_placement.bottom);
    writer.WriteU8(m_placement.state);
    platform::WriteFileBytes(ndx, index, platform::FileSync::None);

    try {
        db::Table nodes(m_model.TvrBase(), table);
        nodes.SetFieldDefs({{QStringLiteral("NODE"), db::FieldKind::String},
                            {QStringLiteral("EXPANDED"), db::FieldKind::Boolean},
                            {QStringLiteral("NR"), db::FieldKind::Integer},
                            {QStringLiteral("PARENT"), db::FieldKind::Integer},
                            {QStringLiteral("DATASIZE"), db::FieldKind::Integer},
                            {QStringLiteral("DATA"), db::FieldKind::Blob}});
        nodes.CreateTable();
        nodes.Open();
        db::Transaction transaction(m_model.TvrBase());
        ForEachNode(Root(), [&nodes](TNode* node) {
            const TNodeData* data = NodeDataOf(node);
            nodes.Append();
            nodes.FieldByName(QStringLiteral("NODE")).SetString(node->GetCaption());
            nodes.FieldByName(QStringLiteral("EXPANDED")).SetBoolean(node->GetExpanded());
            nodes.FieldByName(QStringLiteral("NR")).SetInteger(Position(node));
            // The hidden root of the general tree stands at -1.
            nodes.FieldByName(QStringLiteral("PARENT")).SetInteger(Position(node->GetParent()));
            nodes.FieldByName(QStringLiteral("DATASIZE")).SetInteger(TNodeData::kStreamSize);
            nodes.FieldByName(QStringLiteral("DATA")).SetBlob(data ? data->SaveToBuffer() : TNodeData().SaveToBuffer());
            nodes.Post();
        });
        transaction.Commit();
        nodes.Close();
    } catch (const platform::EDatabaseError& e) {
        throw EInOutError(e.Message());
    }

    const QString stem = m_folder + m_fileBase;
    if (!model::PackArchive({ndx, table, stem + QStringLiteral(".MB")}, tre,
                            {.eraseSources = true, .syncToDisk = false}))
        throw EInOutError(platform::WriteErrorText());

    QStringList members{tre};
    for (const TSideFile& side : SideFiles()) {
        const QString path = side.save();
        if (!path.isEmpty())
            members << path;
    }
    m_nodeStore->SaveToArchive(false);
    members << m_nodeStore->GetArchiveName();
    if (!model::PackArchive(members, GetArchiveFileName(), {.eraseSources = true, .syncToDisk = false}))
        throw EInOutError(platform::WriteErrorText());
}

TStrukt::TLoadedTree TStrukt::ReadTree(const QString& stage) const
{
    TLoadedTree loaded;
    const QString ndx = stage + m_fileBase + QStringLiteral(".NDX");
    const QString table = stage + m_fileBase + QStringLiteral(".DB");
    if (!QFileInfo(ndx).isFile() || !QFileInfo(table).isFile())
        BadMember();

    const QByteArray index = platform::ReadFileBytes(ndx);
    if (index.size() < kIndexFileSize)
        BadMember();
    platform::BinaryReader reader(index);
    loaded.nextId = reader.ReadI32();
    loaded.placement.left = reader.ReadI32();
    loaded.placement.top = reader.ReadI32();
    loaded.placement.right = reader.ReadI32();
    loaded.placement.bottom = reader.ReadI32();
    loaded.placement.state = reader.ReadU8();
    if (loaded.nextId < TNodeIdCounter::kFirstId || loaded.placement.state > 2)
        BadMember();

    // The table lists the nodes in pre-order, NR counting from 0 in the
    // order of its rows, as SaveToProject writes them; such a table is read
    // as it lies, row by row. At the first row out of that order it is read
    // again sorted by NR, which gives the same rows in the same order for
    // any table that the first reading would have taken whole. The file
    // stays open from the one reading to the other.
    try {
        db::Query query(m_model.TvrBase());
        const QString select = QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(table);
        query.SetSql(select);
        query.OpenForward();
        if (!ReadTreeRows(query, false, loaded.nextId, loaded.tree)) {
            query.ReopenForward(select + QStringLiteral("\n ORDER BY NR"));
            ReadTreeRows(query, true, loaded.nextId, loaded.tree);
        }
    } catch (const platform::EDatabaseError&) {
        BadMember();
    }
    return loaded;
}

void TStrukt::LoadFromProject()
{
    // Unpacked aside and read in full before anything changes.
    model::TStagedLoad staging(m_folder, QStringLiteral("STR"));
    try {
        staging.Unpack(GetArchiveFileName(), {.nested = m_fileBase + QStringLiteral(".TRE")});
    } catch (const EInOutError&) {
        BadMember();
    }
    const QString& stage = staging.Folder();

    TLoadedTree loaded = ReadTree(stage);
    const std::vector<TSideFile> sides = SideFiles();
    const QString storeArchive = stage + FileNameOf(m_nodeStore->GetArchiveName());
    try {
        for (const TSideFile& side : sides) {
            if (side.checkWithTree)
                side.checkWithTree(stage + side.fileName, *loaded.tree);
            else if (side.check)
                side.check(stage + side.fileName);
        }
        CheckCubeArchive(*m_nodeStore, storeArchive);
    } catch (const platform::Exception&) {
        BadMember();
    }

    // Everything read: the tree and its objects take the project's state.
    {
        const TResetScope reset(*this);
        m_tree.Exchange(loaded.tree.get());
    }
    m_nextId.SetNextId(loaded.nextId);
    m_placement = loaded.placement;
    m_pasteSource = nullptr;
    m_currentNode = Root();

    if (m_kind == StructureKind::KST || m_kind == StructureKind::KA) {
        const QString dimension = m_kind == StructureKind::KST ? kDimKST : kDimParam;
        ForEachNode(Root(), [this, &dimension](TNode* node) {
            if (const TNodeData* data = NodeDataOf(node))
                AddElementTo(&m_model.Cube(kGKResuCube), dimension, data->GetId(), node->GetCaption());
        });
    }
    if (m_kind == StructureKind::KST) {
        AddElementTo(&m_model.Cube(kGKResuCube), kDimParam, 0, QStringLiteral("AFA"));
        AddElementTo(&m_model.Cube(kGKResuCube), kDimParam, 1, QStringLiteral("ZINS"));
    }
    for (const TSideFile& side : sides) {
        if (side.load)
            side.load(stage + side.fileName);
    }
    PlaceFile(storeArchive, m_nodeStore->GetArchiveName(), Placing::TakeSource);
    m_nodeStore->LoadFromArchive(true);
    QFile::remove(GetArchiveFileName());
    TreeReplaced();
}

// ------------------------------------------------------------ calculation

std::unique_ptr<TInhalt> TStrukt::CreateContents(TNode* node)
{
    switch (m_kind) {
    case StructureKind::KST:
        return std::make_unique<TKSTInhalt>(m_model, node);
    case StructureKind::KA:
        return std::make_unique<TKAInhalt>(m_model, node);
    case StructureKind::KT:
        return std::make_unique<TKTInhalt>(m_model, node);
    }
    return nullptr;
}

void TStrukt::CalculateTree(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    if (m_kind == StructureKind::KA)
        return;
    if (std::unique_ptr<TInhalt> root = CreateContents(Root()))
        root->Calculate(calcForm, results, flags);
}

void TStrukt::DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results)
{
    if (m_kind != StructureKind::KST)
        return;
    TKSTInhalt root(m_model, Root());
    root.DistributeDirectCosts(calcForm, results);
}

} // namespace structure
