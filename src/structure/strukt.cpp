#include "structure/strukt.h"

#include "model/archive.h"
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
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "structure/units.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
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

// Puts a file at the target, replacing what is there.
void PlaceFile(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EInOutError(platform::WriteErrorText());
    if (QFileInfo(source).isFile() && !QFile::copy(source, target))
        throw EInOutError(platform::WriteErrorText());
}

// Loads a cube archive into a cube made like the given one, in a folder of
// its own, and throws it away: the archive is then known to load.
void CheckCubeArchive(const model::TAlea& like, const QString& archive)
{
    if (!QFileInfo(archive).isFile())
        return; // a cube without an archive starts empty
    QTemporaryDir folder(like.GetFolder() + QStringLiteral("CHK_XXXXXX"));
    if (!folder.isValid())
        throw EInOutError(platform::WriteErrorText());
    model::TAlea scratch;
    scratch.SetTableName(like.GetTableName());
    scratch.SetPath(folder.path());
    if (!like.OwnsDimensionList())
        scratch.SetDimensionList(like.GetDimensionListPtr());
    scratch.SetCellType(like.GetCellType());
    if (const model::TAleaObject* prototype = like.GetPrototype())
        scratch.SetObjectClass(prototype->Create());
    scratch.SetCapacity(like.GetCapacity());
    PlaceFile(archive, scratch.GetArchiveName());
    scratch.LoadFromArchive(true);
}

std::array<TStruktEnvironment, 3>& Environments()
{
    static std::array<TStruktEnvironment, 3> environments;
    return environments;
}

std::array<TStrukt*, 3>& Trees()
{
    static std::array<TStrukt*, 3> trees{};
    return trees;
}

TStructureCalcHooks& CalcHooks()
{
    static TStructureCalcHooks hooks;
    return hooks;
}

TStruktListener& Listener()
{
    static TStruktListener listener;
    return listener;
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
        PlaceFile(path, cube->GetArchiveName());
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
    side.check = [](const QString& path) { (void)model::TDimensionList::Parse(platform::ReadFileBytes(path)); };
    side.load = [list](const QString& path) {
        list->Take(model::TDimensionList::Parse(platform::ReadFileBytes(path)));
    };
    return side;
}

namespace {

// A list kept in a file of its own beside the tree: saved by the list itself,
// checked by reading into a scratch list of the same class, loaded in place.
template <class TList>
TSideFile ListSideFile(TList* list)
{
    TSideFile side;
    side.fileName = FileNameOf(list->GetFileName());
    side.save = [list] {
        list->SaveToFile();
        return list->GetFileName();
    };
    side.check = [](const QString& path) {
        TList scratch;
        scratch.LoadFromBytes(platform::ReadFileBytes(path));
    };
    side.load = [list](const QString& path) { list->LoadFromBytes(platform::ReadFileBytes(path)); };
    return side;
}

} // namespace

TSideFile ParamListSideFile(TParamList* list)
{
    return ListSideFile(list);
}

TSideFile GroupsSideFile(TKTGroupes* groups)
{
    return ListSideFile(groups);
}

TSideFile UnitsSideFile(TUnitList* units)
{
    return ListSideFile(units);
}

void SetStruktEnvironment(StructureKind kind, TStruktEnvironment environment)
{
    Environments()[std::size_t(kind)] = std::move(environment);
}

const TStruktEnvironment& StruktEnvironment(StructureKind kind)
{
    return Environments()[std::size_t(kind)];
}

// ------------------------------------------------------------ the tree

struct TStrukt::TLoadedTree {
    std::unique_ptr<model::TTree> tree;
    std::int32_t nextId = TNodeIdCounter::kFirstId;
    TStruktPlacement placement;
};

TStrukt::TStrukt(StructureKind kind, TStruktEnvironment environment, QString folder)
    : m_kind(kind),
      m_environment(std::move(environment)),
      m_fileBase(KindInfo(kind).fileBase),
      m_folder(platform::WithTrailingSeparator(folder.isEmpty() ? db::TvrBase().Path() : folder))
{
    BuildDefaultTree();
}

TStrukt::TStrukt(StructureKind kind) : TStrukt(kind, StruktEnvironment(kind)) {}

TStrukt::~TStrukt()
{
    if (Strukt(m_kind) == this)
        SetStrukt(m_kind, nullptr);
}

void TStrukt::MakeNodeStore()
{
    const TStruktKindInfo& info = KindInfo(m_kind);
    // The old store goes first: its overflow table has the new one's name.
    m_nodeStore.reset();
    auto store = std::make_unique<model::TAlea>();
    store->SetTableName(info.storeTable);
    store->SetPath(m_folder);
    if (m_kind == StructureKind::KA && m_environment.kaDims)
        store->SetDimensionList(m_environment.kaDims);
    store->AddDimension(info.dimension);
    store->SetCellType(model::kCellObject);

    std::unique_ptr<TInhalt> contents = m_environment.contents ? m_environment.contents(nullptr, nullptr) : nullptr;
    std::unique_ptr<model::TAleaObject> cellClass = contents ? contents->DataClass() : nullptr;
    if (!cellClass)
        cellClass = std::make_unique<model::TAleaObject>();
    store->SetObjectClass(std::move(cellClass));
    std::unique_ptr<model::TAleaObject> blank = contents ? contents->CreateDataObject() : nullptr;
    if (!blank)
        blank = store->GetPrototype()->Create();
    store->SetDefaultValue(std::move(blank));
    store->SetCapacity(info.capacity);
    m_nodeStore = std::move(store);
}

TNode* TStrukt::AddNode(TNode* parent, const QString& text, std::unique_ptr<TNodeData> data, bool expanded)
{
    TNode* node = m_tree.AddNode(parent, text, true, data.release());
    node->SetExpanded(expanded);
    return node;
}

void TStrukt::AddNodeElements(std::int32_t id, const QString& text)
{
    const TStruktEnvironment& env = m_environment;
    switch (m_kind) {
    case StructureKind::KST:
        AddElementTo(env.gkResuCube, kDimKST, id, text);
        AddElementTo(env.gkDims, kDimKST, id, text);
        AddElementTo(env.kstDims, kDimKST, id, text);
        break;
    case StructureKind::KA:
        AddElementTo(env.gkResuCube, kDimParam, id, text);
        break;
    case StructureKind::KT:
        AddElementTo(env.ekDims, kDimKT, id, text);
        AddElementTo(env.ktDims, kDimKT, id, text);
        break;
    }
}

void TStrukt::StoreDefaultData(std::int32_t id, int accountKind, bool revenue, std::uint8_t accountFlags)
{
    std::unique_ptr<model::TAleaObject> data = m_nodeStore->GetDefaultValue()->Clone();
    if (accountKind != 0 && m_environment.accountData)
        m_environment.accountData(*data, accountKind, revenue, accountFlags);
    m_nodeStore->SetObject({id}, data.get());
}

void TStrukt::BuildDefaultTree()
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
        AddElementTo(m_environment.gkResuCube, kDimParam, 0, QStringLiteral("AFA"));
        AddElementTo(m_environment.gkResuCube, kDimParam, 1, QStringLiteral("ZINS"));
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
    TreeReplaced();
}

void TStrukt::ClearTree()
{
    TNode* root = Root();
    while (root->HasChildren())
        m_tree.DeleteNode(root->GetLastChild());
    if (root->OwnsObject())
        delete root->GetData();
    root->SetData(new TNodeData());
    root->SetOwnsObject(true);
    m_pasteSource = nullptr;
    m_currentNode = root;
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
    if (!parent)
        return nullptr;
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
    TNode* node = AddNode(parent, name, std::move(data), false);
    parent->SetExpanded(expanded);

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
                KAList().AddAccount(*account);
            else if (account)
                KAList().ReplaceAccount(*parentAccount, *account);
        } else {
            contents->Assign(parentContents.get());
        }
    }
    shell::WatchIt().SetNeedsRecalc(true);
    shell::WatchIt().SetDataChanged(true);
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

void TStrukt::TreeReplaced()
{
    if (Strukt(m_kind) == this && Listener())
        Listener()(m_kind, this);
    if (OnTreeReplaced)
        OnTreeReplaced();
}

// ------------------------------------------------------------ files

QString TStrukt::GetArchiveFileName() const
{
    return m_folder + m_fileBase + QStringLiteral(".STR");
}

std::vector<TSideFile> TStrukt::SideFiles() const
{
    const TStruktEnvironment& env = m_environment;
    std::vector<TSideFile> sides;
    const auto cube = [&sides](model::TAlea* c) {
        if (c)
            sides.push_back(CubeSideFile(c));
    };
    const auto dims = [&sides](const std::shared_ptr<model::TDimensionList>& list) {
        if (list)
            sides.push_back(DimensionsSideFile(list));
    };
    switch (m_kind) {
    case StructureKind::KST:
        cube(env.gkCube);
        dims(env.gkDims);
        cube(env.kstTabCube);
        dims(env.kstDims);
        if (env.kstParams)
            sides.push_back(ParamListSideFile(env.kstParams));
        break;
    case StructureKind::KA:
        dims(env.kaDims);
        if (env.accountList.save)
            sides.push_back(env.accountList);
        break;
    case StructureKind::KT:
        cube(env.ekCube);
        dims(env.ekDims);
        cube(env.ktTabCube);
        dims(env.ktDims);
        if (env.ktParams)
            sides.push_back(ParamListSideFile(env.ktParams));
        if (env.ktGroups)
            sides.push_back(GroupsSideFile(env.ktGroups));
        if (env.units)
            sides.push_back(UnitsSideFile(env.units));
        break;
    }
    return sides;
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
    platform::WriteFileBytes(ndx, index);

    try {
        db::Table nodes(db::TvrBase(), table);
        nodes.SetFieldDefs({{QStringLiteral("NODE"), db::FieldKind::String},
                            {QStringLiteral("EXPANDED"), db::FieldKind::Boolean},
                            {QStringLiteral("NR"), db::FieldKind::Integer},
                            {QStringLiteral("PARENT"), db::FieldKind::Integer},
                            {QStringLiteral("DATASIZE"), db::FieldKind::Integer},
                            {QStringLiteral("DATA"), db::FieldKind::Blob}});
        nodes.CreateTable();
        nodes.Open();
        db::Transaction transaction(db::TvrBase());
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
    if (!model::PackArchive(nullptr, QString(), QString(),
                            {ndx, table, stem + QStringLiteral(".MB")}, tre, false, true))
        throw EInOutError(platform::WriteErrorText());

    QStringList members{tre};
    for (const TSideFile& side : SideFiles()) {
        const QString path = side.save();
        if (!path.isEmpty())
            members << path;
    }
    m_nodeStore->SaveToArchive(false);
    members << m_nodeStore->GetArchiveName();
    if (!model::PackArchive(nullptr, QString(), QString(), members, GetArchiveFileName(), false, true))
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

    loaded.tree = std::make_unique<model::TTree>();
    try {
        db::Query query(db::TvrBase());
        query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(table) + QStringLiteral("\n ORDER BY NR"));
        query.Open();
        if (query.Eof())
            BadMember(); // no root
        std::vector<TNode*> nodes;
        nodes.reserve(std::size_t(query.RecordCount()));
        std::unordered_set<std::int32_t> ids;
        for (; !query.Eof(); query.Next()) {
            const std::int32_t nr = query.FieldByName(QStringLiteral("NR")).AsInteger();
            const std::int32_t parent = query.FieldByName(QStringLiteral("PARENT")).AsInteger();
            const std::int32_t size = query.FieldByName(QStringLiteral("DATASIZE")).AsInteger();
            const QByteArray bytes = query.FieldByName(QStringLiteral("DATA")).AsBlob();
            const std::size_t position = nodes.size();
            if (nr < 0 || std::size_t(nr) != position)
                BadMember();
            if (position == 0 ? parent != -1 : (parent < 0 || parent >= nr))
                BadMember();
            if (size != TNodeData::kStreamSize || bytes.size() != size)
                BadMember();
            std::unique_ptr<TNodeData> data = TNodeData::CreateFromBuffer(bytes);
            // Ids come from the counter: from 10, below NextId, each once.
            const std::int32_t id = data->GetId();
            if (id < TNodeIdCounter::kFirstId || id >= loaded.nextId || !ids.insert(id).second)
                BadMember();
            TNode* node = loaded.tree->AddNode(position == 0 ? nullptr : nodes[std::size_t(parent)],
                                               query.FieldByName(QStringLiteral("NODE")).AsString(), true,
                                               data.release());
            node->SetExpanded(query.FieldByName(QStringLiteral("EXPANDED")).AsBoolean());
            nodes.push_back(node);
        }
    } catch (const platform::EDatabaseError&) {
        BadMember();
    }
    return loaded;
}

void TStrukt::LoadFromProject()
{
    // Unpacked aside and read in full before anything changes.
    QTemporaryDir staging(m_folder + QStringLiteral("STR_XXXXXX"));
    if (!staging.isValid())
        throw EInOutError(platform::WriteErrorText());
    const QString stage = staging.path() + QLatin1Char('/');
    if (model::UnpackArchive(nullptr, QString(), GetArchiveFileName(), stage, false, {}) != model::UnpackOk)
        BadMember();
    if (model::UnpackArchive(nullptr, QString(), stage + m_fileBase + QStringLiteral(".TRE"), stage, true, {})
        != model::UnpackOk)
        BadMember();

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
    m_tree.Exchange(loaded.tree.get());
    m_nextId.SetNextId(loaded.nextId);
    m_placement = loaded.placement;
    m_pasteSource = nullptr;
    m_currentNode = Root();

    if (m_kind == StructureKind::KST || m_kind == StructureKind::KA) {
        const QString dimension = m_kind == StructureKind::KST ? kDimKST : kDimParam;
        ForEachNode(Root(), [this, &dimension](TNode* node) {
            if (const TNodeData* data = NodeDataOf(node))
                AddElementTo(m_environment.gkResuCube, dimension, data->GetId(), node->GetCaption());
        });
    }
    if (m_kind == StructureKind::KST) {
        AddElementTo(m_environment.gkResuCube, kDimParam, 0, QStringLiteral("AFA"));
        AddElementTo(m_environment.gkResuCube, kDimParam, 1, QStringLiteral("ZINS"));
    }
    for (const TSideFile& side : sides) {
        if (side.load)
            side.load(stage + side.fileName);
    }
    PlaceFile(storeArchive, m_nodeStore->GetArchiveName());
    m_nodeStore->LoadFromArchive(true);
    QFile::remove(GetArchiveFileName());
    TreeReplaced();
}

// ------------------------------------------------------------ calculation

std::unique_ptr<TInhalt> TStrukt::CreateContents(TNode* node)
{
    if (!m_environment.contents)
        return nullptr;
    return m_environment.contents(node, m_nodeStore.get());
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
    if (m_kind != StructureKind::KST || !CalcHooks().distributeDirectCosts)
        return;
    if (std::unique_ptr<TInhalt> root = CreateContents(Root()))
        CalcHooks().distributeDirectCosts(*root, calcForm, results);
}

TStrukt* Strukt(StructureKind kind)
{
    return Trees()[std::size_t(kind)];
}

void SetStrukt(StructureKind kind, TStrukt* tree)
{
    Trees()[std::size_t(kind)] = tree;
    if (Listener())
        Listener()(kind, tree);
}

void SetStruktListener(TStruktListener listener)
{
    Listener() = std::move(listener);
}

void SetStructureCalcHooks(TStructureCalcHooks hooks)
{
    CalcHooks() = std::move(hooks);
}

const TStructureCalcHooks& StructureCalcHooks()
{
    return CalcHooks();
}

void CalculateStructures(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    const TStructureCalcHooks& hooks = CalcHooks();
    if (hooks.clearDirectCostList)
        hooks.clearDirectCostList();

    TStrukt* kst = KSTStrukt();
    TStrukt* kt = KTStrukt();

    // A window made here is closed also when a step raises.
    struct OwnWindow {
        const TStructureCalcHooks& hooks;
        calc::TCalcForm* form = nullptr;
        ~OwnWindow()
        {
            if (form && hooks.closeCalcWindow)
                hooks.closeCalcWindow(form);
        }
    } own{hooks};
    if (!calcForm && (flags & kCalcOwnWindow) && hooks.startCalcWindow) {
        int steps = (kst ? kst->NodeCount() : 0) + (kt ? kt->NodeCount() : 0) + 1;
        if (hooks.globalParamsReferToKST && hooks.globalParamsReferToKST())
            steps += 2;
        if (hooks.globalParamsReferToKT && hooks.globalParamsReferToKT())
            steps += 2;
        own.form = hooks.startCalcWindow(steps * 10);
        calcForm = own.form;
    }

    if (hooks.calculateGlobalParams)
        hooks.calculateGlobalParams(calcForm);
    if (kt)
        kt->CalculateTree(calcForm, results, flags);
    if (kst)
        kst->CalculateTree(calcForm, results, flags);
    if ((flags & kCalcDistributeDirectCosts) && kst && hooks.hasDirectAccounts && hooks.hasDirectAccounts())
        kst->DistributeDirectCosts(calcForm, results);
}

} // namespace structure
