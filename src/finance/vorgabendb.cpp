/*
 * Keeps the project's financing items in four database tables and runs totals, statistics and
 * variant copies over them. An operation usually picks a kind with SetKind, reads that table into
 * m_items with LoadItems, works on the objects and either drops them or writes them back with
 * SaveItems. m_kind and m_items are shared by these steps, so the kind must stay the same from
 * loading to saving. The archive functions work on the table files instead and carry the id
 * counters along. Names holds the table and title of each kind and also serves as the range check
 * for kind numbers.
 */
#include "finance/vorgabendb.h"

#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "model/archive.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/roles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace finance {

namespace db = platform::db;
using platform::EInOutError;

namespace {

// Must stay defined above kArchiveMembers, which copies it while the file's constants are
// initialised in order of definition.
const QString kIdFile = QStringLiteral("ID.NXT");
constexpr int kIdFileSize = 4 * TVorgabenDB::kKindCount;

const QString kFieldId = QStringLiteral("ID");
const QString kFieldInvId = QStringLiteral("INVID");
const QString kFieldValues = QStringLiteral("VALUES");

struct TKindNames {
    QString table;
    QString statistics;
};

// In kind order.
const TKindNames& Names(int kind)
{
    // The kind number is the index, so a new kind needs its entry here at its own position as well
    // as a case in both factories.
    static const std::array<TKindNames, TVorgabenDB::kKindCount> names = {{
        {QStringLiteral("FOERDER.DB"), QString::fromUtf8("Fördermittel")},
        {QStringLiteral("BEITRAG.DB"), QString::fromUtf8("Beiträge")},
        {QStringLiteral("KREDIT.DB"), QStringLiteral("Kredite")},
        {QStringLiteral("KKKREDIT.DB"), QStringLiteral("Kontokorrentkredite")},
    }};
    if (kind < 0 || kind >= TVorgabenDB::kKindCount)
        throw platform::Exception(QStringLiteral("Unbekannte Art von Vorgaben: %1").arg(kind));
    return names[std::size_t(kind)];
}

// The members of "VDB.VDB" in their order. The desktop engine's companion
// files never exist and are skipped.
const QStringList kArchiveMembers = {
    kIdFile,
    QStringLiteral("BEITRAG.DB"),
    QStringLiteral("BEITRAG.MB"),
    QStringLiteral("FOERDER.DB"),
    QStringLiteral("FOERDER.MB"),
    QStringLiteral("KREDIT.DB"),
    QStringLiteral("KREDIT.MB"),
    QStringLiteral("KKKREDIT.DB"),
    QStringLiteral("KKKREDIT.MB"),
};

// Slot 2 gives "VARI2". Table definitions, the load filter and the SQL of CopyVariant all get the
// column name here, so they cannot drift apart.
QString VariColumn(int slot)
{
    return QStringLiteral("VARI%1").arg(slot);
}

// The same definition serves creating, checking, loading and saving. The three fixed columns are
// followed by one boolean for each variant slot.
std::vector<db::FieldDef> ItemFields()
{
    std::vector<db::FieldDef> fields = {{kFieldId, db::FieldKind::Integer},
                                        {kFieldInvId, db::FieldKind::Integer},
                                        {kFieldValues, db::FieldKind::Blob}};
    for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot)
        fields.push_back({VariColumn(slot), db::FieldKind::Boolean});
    return fields;
}

// Slot numbers end up in column names, so they are checked before any statement is put together.
void CheckSlot(int slot)
{
    if (slot < 0 || slot >= TVorgabenObject::kVariantCount)
        throw platform::Exception(QStringLiteral("Ungültige Variante: %1").arg(slot));
}

// The item of the table's current row.
std::unique_ptr<TVorgabenObject> ReadRow(const TVorgabenDB& database, int kind, db::Table& table)
{
    // The blob alone builds the object. Its link, id and variant set come from columns of their
    // own and are set on the finished object.
    std::unique_ptr<TVorgabenObject> item =
        database.CreateFromBlob(kind, table.FieldByName(kFieldValues).AsBlob());
    const db::Field invId = table.FieldByName(kFieldInvId);
    // An empty INVID reads as -1, the value that stands for no linked asset.
    item->SetInvestment(invId.IsNull() ? -1 : invId.AsInteger());
    item->SetID(table.FieldByName(kFieldId).AsInteger());
    TVorgabenObject::TVariants variants{};
    for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot) {
        const db::Field field = table.FieldByName(VariColumn(slot));
        // An empty flag counts as not in the variant; the null test comes first so that AsBoolean
        // is not asked for a missing value.
        variants[std::size_t(slot)] = !field.IsNull() && field.AsBoolean();
    }
    item->SetVariants(variants);
    return item;
}

} // namespace

// ------------------------------------------------------------ set-up

TVorgabenDB::TVorgabenDB(structure::TPlanModel& model, TAbus* assets) : m_model(model)
{
    // The context has to be filled before CreateTables runs: Db() reaches the database through
    // Model(), which dereferences m_context.model.
    m_context.model = &model;
    m_context.assets = assets;
    // Items reach the loan rows through this pointer to a member, so they must not outlive the
    // database object.
    m_context.loanRows = &m_loanRows;
    CreateTables();
}

TVorgabenDB::~TVorgabenDB() = default;

platform::db::Database& TVorgabenDB::Db() const
{
    return Model().TvrBase();
}

QString TVorgabenDB::TableName(int kind)
{
    return Names(kind).table;
}

QString TVorgabenDB::ListTitle(int kind)
{
    // The leading space lets the title be joined straight to a word, as in NewItem, where
    // "weiteren%1" becomes "weiteren Kredite". Callers that need the bare title trim it.
    return QLatin1Char(' ') + Names(kind).statistics;
}

QString TVorgabenDB::StatisticsTitle(int kind)
{
    return Names(kind).statistics;
}

QString TVorgabenDB::GetArchiveFileName() const
{
    // The name is simply appended, so the work folder must end with a separator; the other paths
    // built here rely on the same.
    return m_model.WorkFolder() + kVdbArchiveName;
}

void TVorgabenDB::CreateTables()
{
    // A loaded list belongs to the rows that are about to disappear. Kept, it could be written
    // into the new tables by a later SaveItems.
    FreeItems();
    // In the order the tables were always made.
    for (int kind : {TKredit::kKind, TFoerder::kKind, TBeitrag::kKind, TKKKredit::kKind}) {
        const QString old = platform::FindFileIgnoringCase(m_model.WorkFolder(), TableName(kind));
        // Only a file spelt in another case, such as "kredit.db", is removed here. On a
        // case-sensitive file system it would otherwise lie beside the new table, and the next
        // search ignoring case could find either one.
        if (!old.isEmpty() && QFileInfo(old).fileName() != TableName(kind))
            QFile::remove(old);
        db::Table table(Db(), TableName(kind));
        table.SetFieldDefs(ItemFields());
        table.CreateTable();
    }
    m_kind = TKredit::kKind;
    m_nextIds.fill(0);
}

// ------------------------------------------------------------ archive

void TVorgabenDB::LoadFromArchive()
{
    const QString archive = GetArchiveFileName();
    FreeItems();
    // This check stands outside the try block, so an error raised by it reaches the caller without
    // the tables being emptied.
    for (int kind = 0; kind < kKindCount; ++kind)
        Db().CheckClosed(TableName(kind));
    // A project without financing items shows none of the project before.
    if (!QFileInfo(archive).isFile()) {
        CreateTables();
        return;
    }
    try {
        // Everything is read and checked in a private folder first.
        model::TStagedLoad stage(m_model.WorkFolder(), QStringLiteral("VDB"));
        const model::UnpackResult unpacked =
            model::UnpackArchive(archive, stage.Folder(), {.signature = kVdbSignature, .syncToDisk = false});
        // The file was there a moment ago; this covers an archive that can no longer be found when
        // it is unpacked.
        if (unpacked == model::UnpackResult::NoArchive)
            throw EInOutError(platform::FileMissingText(archive));
        if (unpacked != model::UnpackResult::Ok)
            throw EInOutError(platform::FileDamagedText(archive));

        const QString idFile = platform::FindFileIgnoringCase(stage.Folder(), kIdFile);
        QFile counters(idFile);
        if (idFile.isEmpty() || !counters.open(QIODevice::ReadOnly))
            throw EInOutError(platform::FileDamagedText(archive));
        // One byte more than needed is requested, so that a file that is too long shows up as
        // well: 17 bytes read is as wrong as 15 when 16 are expected.
        const QByteArray bytes = counters.read(kIdFileSize + 1);
        counters.close();
        if (bytes.size() != kIdFileSize)
            throw EInOutError(platform::FileDamagedText(archive));
        // The counters are collected in a local array and reach m_nextIds only after the tables
        // have been moved, so ids and tables change together.
        std::array<std::int32_t, kKindCount> nextIds{};
        platform::BinaryReader reader(bytes);
        for (std::int32_t& id : nextIds) {
            // The position in the file is the kind number, matching the order in which
            // SaveToArchive writes m_nextIds.
            id = reader.ReadI32();
            if (id < 0)
                throw EInOutError(platform::FileDamagedText(archive));
        }

        // Holds the file names as they are really spelt in the staging folder. The later move
        // gives them the spelling of TableName.
        std::array<QString, kKindCount> staged;
        QStringList breaches;
        {
            // Every row must read: nothing of a damaged project loads.
            db::Database check(db::Durability::Scratch);
            // The database that checks the files lives only in this block. It and its tables are
            // gone before the staged files are moved.
            check.SetPath(stage.Folder());
            for (int kind = 0; kind < kKindCount; ++kind) {
                const QString path = platform::FindFileIgnoringCase(stage.Folder(), TableName(kind));
                if (path.isEmpty())
                    throw EInOutError(platform::FileDamagedText(archive));
                staged[std::size_t(kind)] = QFileInfo(path).fileName();
                db::Table table(check, staged[std::size_t(kind)]);
                table.SetFieldDefs(ItemFields());
                table.Open();
                std::int32_t& next = nextIds[std::size_t(kind)];
                for (table.First(); !table.Eof(); table.Next()) {
                    // A row that cannot be read raises here and ends the whole load, whereas a
                    // broken rule is only collected for the warning.
                    const std::unique_ptr<TVorgabenObject> item = ReadRow(*this, kind, table);
                    const QString broken = item->BrokenRule();
                    if (!broken.isEmpty())
                        breaches << QStringLiteral("%1 \u201E%2\u201C: %3")
                                        .arg(ListTitle(kind).trimmed(), item->GetName(), broken);
                    const std::int32_t id = table.FieldByName(kFieldId).AsInteger();
                    // Lifts the counter above every id in use. With a stored counter of 3 and rows
                    // 2 and 5, row 2 changes nothing and row 5 raises it to 6. The largest int32
                    // is refused because no next id could follow it.
                    if (id >= next) {
                        if (id == std::numeric_limits<std::int32_t>::max())
                            throw EInOutError(platform::FileDamagedText(archive));
                        next = id + 1;
                    }
                }
            }
        }

        // The tables of the working folder give way.
        for (int kind = 0; kind < kKindCount; ++kind) {
            // All old tables are removed, whatever the case of their names, before the first new
            // one is moved in. If one cannot be removed, the handler below replaces the whole set
            // with empty tables.
            const QString old = platform::FindFileIgnoringCase(m_model.WorkFolder(), TableName(kind));
            if (!old.isEmpty() && !QFile::remove(old))
                throw EInOutError(platform::FileEraseErrorText(old));
        }
        for (int kind = 0; kind < kKindCount; ++kind)
            stage.MoveOver(staged[std::size_t(kind)], m_model.WorkFolder() + TableName(kind));
        m_nextIds = nextIds;
        m_kind = TKredit::kKind;
        ReportRuleBreaches(breaches);
    } catch (const platform::Exception& error) {
        // The database starts empty rather than with half a project.
        try {
            // An error while making the empty tables is swallowed, so that the caller learns why
            // the load failed and not why the clean-up did.
            CreateTables();
        } catch (const platform::Exception&) {
        }
        // Input and output errors go on unchanged; other platform exceptions, such as one from the
        // table engine, are turned into the damaged-file error, so callers handle a single type.
        // The cast works on a pointer and gives null instead of throwing.
        if (dynamic_cast<const EInOutError*>(&error))
            throw;
        throw EInOutError(platform::FileDamagedText(archive));
    }
}

void TVorgabenDB::ReportRuleBreaches(const QStringList& breaches)
{
    // Stored even when empty, so that a load without breaches clears the list of the load before.
    m_ruleBreaches = breaches;
    if (breaches.isEmpty())
        return;
    platform::Ui().ShowMessage(
        platform::MsgKind::Warning, QStringLiteral("Warnung"),
        QStringLiteral("Diese Vorgaben halten eine ihrer Regeln nicht ein. Sie sind so geladen, wie sie "
                       "gespeichert sind; bitte korrigieren Sie sie in ihrem Dialog:\n\n")
            + breaches.join(QLatin1Char('\n')),
        platform::MbOk);
}

void TVorgabenDB::SaveToArchive()
{
    // The archive takes the table files as they lie on disk. Edits in a loaded list that SaveItems
    // has not written yet are not part of it.
    for (int kind = 0; kind < kKindCount; ++kind)
        Db().CheckClosed(TableName(kind));
    const QString idFile = m_model.WorkFolder() + kIdFile;
    // "ID.NXT" exists only while the archive is packed.
    struct TRemove {
        // The guard exists before the file is written, so the file is also removed when writing or
        // packing throws.
        QString path;
        ~TRemove() { QFile::remove(path); }
    } remove{idFile};
    {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        for (std::int32_t id : m_nextIds)
            writer.WriteI32(id);
        // The file object ends with this block, which flushes and closes the file before the
        // packer reads it.
        QFile file(idFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw EInOutError(platform::FileWriteErrorText(idFile));
    }
    QStringList files;
    for (const QString& member : kArchiveMembers)
        files << m_model.WorkFolder() + member;
    if (!model::PackArchive(files, GetArchiveFileName(), {.signature = kVdbSignature, .syncToDisk = false}))
        throw EInOutError(platform::FileWriteErrorText(GetArchiveFileName()));
}

// ------------------------------------------------------------ items

std::int32_t TVorgabenDB::NextID(int kind) const
{
    // Called only for its range check, which raises before the array is indexed with a bad kind.
    Names(kind);
    return m_nextIds[std::size_t(kind)];
}

// A loaded list stays as it is. Changing the kind between LoadItems and SaveItems would write the
// items into the table of the other kind.
void TVorgabenDB::SetKind(int kind)
{
    Names(kind);
    m_kind = kind;
}

std::unique_ptr<TVorgabenObject> TVorgabenDB::CreateItem(int kind) const
{
    switch (kind) {
    case TFoerder::kKind:
        return std::make_unique<TFoerder>(m_context);
    case TBeitrag::kKind:
        return std::make_unique<TBeitrag>(m_context);
    case TKredit::kKind:
        return std::make_unique<TKredit>(m_context);
    case TKKKredit::kKind:
        return std::make_unique<TKKKredit>(m_context);
    default:
        // Raises for a number outside the table of names. The nullptr after it is left for a kind
        // that has a name but no case above.
        Names(kind);
        return nullptr;
    }
}

std::unique_ptr<TVorgabenObject> TVorgabenDB::CreateFromBlob(int kind, const QByteArray& blob) const
{
    switch (kind) {
    case TFoerder::kKind:
        return TFoerder::CreateFromBlob(m_context, blob);
    case TBeitrag::kKind:
        return TBeitrag::CreateFromBlob(m_context, blob);
    case TKredit::kKind:
        return TKredit::CreateFromBlob(m_context, blob);
    case TKKKredit::kKind:
        return TKKKredit::CreateFromBlob(m_context, blob);
    default:
        Names(kind);
        return nullptr;
    }
}

// The id is taken through a reference to the counter, after the object was created: with a counter
// of 7 the item gets 7 and the counter becomes 8, while a failing creation uses up no id.
std::unique_ptr<TVorgabenObject> TVorgabenDB::NewItem()
{
    std::int32_t& next = m_nextIds[std::size_t(m_kind)];
    if (next == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(
            QString::fromUtf8("Es können keine weiteren%1 angelegt werden.").arg(ListTitle(m_kind)));
    std::unique_ptr<TVorgabenObject> item = CreateItem(m_kind);
    item->SetID(next++);
    return item;
}

TVorgabenDB::TItems& TVorgabenDB::LoadItems(bool currentVariantOnly)
{
    FreeItems();
    // Rows are collected locally and become m_items only when all of them have been read, so an
    // error leaves no partial list.
    TItems read;
    {
        db::Table table(Db(), TableName(m_kind));
        table.SetFieldDefs(ItemFields());
        // The filter keeps the rows whose flag for the current slot is set. A list loaded this way
        // must not go to SaveItems, which empties the table first: the items of the other variants
        // would be lost.
        if (currentVariantOnly)
            table.SetFilter({{VariColumn(m_model.Vari().GetCurrentSlot()), db::Value(true)}});
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            read.push_back(ReadRow(*this, m_kind, table));
    }
    // Stable, so rows with the same id keep the order they have in the table.
    std::stable_sort(read.begin(), read.end(),
                     [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });
    m_items = std::move(read);
    return *m_items;
}

TVorgabenDB::TItems& TVorgabenDB::Items()
{
    // No list and an empty list are different states: after loading an empty table the list exists
    // and is returned.
    if (!m_items)
        throw platform::Exception(QStringLiteral("Es sind keine Vorgaben geladen."));
    return *m_items;
}

void TVorgabenDB::SaveItems()
{
    if (!m_items)
        return;
    // The edits of the items (their Apply, a new item's change, Detach)
    // marked the change already; the rows only follow them.
    const bool written = m_model.Watcher().Change(
        [this] {
            // The table before the transaction: were the table closed first,
            // its part of the transaction would be committed, not rolled back.
            db::Table table(Db(), TableName(m_kind));
            table.SetFieldDefs(ItemFields());
            table.Open();
            // Joins a transaction that is already running and leaves its commit to whoever began
            // it. Only a transaction begun here is committed here.
            const bool own = !Db().InTransaction();
            std::optional<db::Transaction> transaction;
            if (own)
                transaction.emplace(Db());
            // All rows are replaced, not just changed ones, so an item taken out of the list
            // disappears from the table. If an append fails, the uncommitted transaction brings
            // the old rows back.
            table.EmptyTable();
            for (const auto& item : *m_items) {
                table.Append();
                table.FieldByName(kFieldId).SetInteger(item->GetID());
                table.FieldByName(kFieldInvId).SetInteger(item->GetInvestment());
                table.FieldByName(kFieldValues).SetBlob(item->SaveToBlob());
                for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot)
                    table.FieldByName(VariColumn(slot)).SetBoolean(item->IsInVariant(slot));
                table.Post();
            }
            if (transaction)
                transaction->Commit();
            table.Close();
        },
        shell::ChangeKind::Uncommitted);
    if (written)
        FreeItems();
}

// ------------------------------------------------------------ calculations

namespace {

// The kind of item a message names: "Kredit „Darlehen A“".
QString KindWord(int kind)
{
    // The words are singular, unlike the titles in Names, and an unknown kind gets a general word
    // instead of an exception, since the text is meant for an error message.
    switch (kind) {
    case TFoerder::kKind: return QStringLiteral("Fördermittel");
    case TBeitrag::kKind: return QStringLiteral("Beitrag");
    case TKredit::kKind: return QStringLiteral("Kredit");
    case TKKKredit::kKind: return QStringLiteral("Kontokorrentkredit");
    default: return QStringLiteral("Vorgabe");
    }
}

// Frees the list when the operation ends, also by an error.
struct TFreeItems {
    TVorgabenDB& database;
    ~TFreeItems() { database.FreeItems(); }
};

} // namespace

Extended TVorgabenDB::Calculate(int kind, int period, calc::TCalcResults* results, int mode)
{
    SetKind(kind);
    TFreeItems freeItems{*this};
    LoadItems(false);
    // Loans start at the row set beforehand through SetKreditTableRow, so that call has to come
    // before the loans are calculated.
    int row = kind == TKredit::kKind ? m_loanRows.GetKreditTableRow() : 1;
    Extended sum = 0;
    for (const auto& item : *m_items) {
        // Events are handled in the middle of the loop over m_items. Nothing they start may load
        // or free items of this database, as that would destroy the list being walked.
        platform::Ui().ProcessEvents();
        sum += platform::NamingOverflow([&] { return item->Calculate(period, row, results, mode); },
                                        [&] { return KindWord(item->GetKind()) + QStringLiteral(" „%1“").arg(item->GetName()); });
    }
    return sum;
}

void TVorgabenDB::RegisterFMBE(TFMBERegistry& registry)
{
    for (int kind : {TFoerder::kKind, TBeitrag::kKind}) {
        SetKind(kind);
        // Created anew for each kind, so the subsidies are freed before the contributions are
        // loaded.
        TFreeItems freeItems{*this};
        for (const auto& item : LoadItems(true)) {
            platform::Ui().ProcessEvents();
            // The class decides, not the kind number: an item that is not a TFoerder or derived
            // from it is passed over.
            if (auto* subsidy = dynamic_cast<TFoerder*>(item.get()))
                subsidy->RegisterFor(registry);
        }
    }
}

// ------------------------------------------------------------ variants, statistics, horizon

void TVorgabenDB::CopyVariant(int kind, int sourceSlot, int targetSlot)
{
    // Both slots are checked before the query is built, so a bad slot changes no row.
    CheckSlot(sourceSlot);
    CheckSlot(targetSlot);
    db::Query query(Db());
    // One statement covers the whole table. For loans, source 0 and target 3, it sets VARI3 to
    // VARI0 in each row, so memberships the target had before are cleared too. A list already in
    // memory does not see the change.
    query.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(TableName(kind)) + QStringLiteral(" SET ")
                 + db::QuoteIdentifier(VariColumn(targetSlot)) + QStringLiteral(" = ")
                 + db::QuoteIdentifier(VariColumn(sourceSlot)));
    query.ExecSql();
}

std::unique_ptr<calc::TKumuFeld> TVorgabenDB::GetStatisticsTable(int kind)
{
    SetKind(kind);
    TFreeItems freeItems{*this};
    const TItems& items = LoadItems(false);
    // The caller can tell "no items" from a table with a zero total by the null pointer.
    if (items.empty())
        return nullptr;

    constexpr int kColBetrag = 1, kColDatum = 2;
    std::unique_ptr<calc::TKumuFeld> table = calc::TKumuFeld::CreateSize(0, 0);
    table->AddColumn(0, model::AppendCurrencyUnit(QStringLiteral("Betrag"), m_model.CurrencyUnit()), true);
    table->AddColumn(0, QStringLiteral("Datum"), true);
    table->AddRow(0, QStringLiteral("GESAMT"));
    // The row just added is the last one, so the row count is its number. Items are added beneath
    // it and their amounts summed into it.
    const int total = table->GetRowCount();
    table->SetTotalRow(total, true);
    table->SetText(total, kColDatum, QString());

    const model::TTime& time = m_model.Time();
    for (const auto& item : items) {
        table->AddRow(total, item->GetName());
        const int row = table->GetRowCount();
        Extended amount = item->GetAmount();
        if (kind == TFoerder::kKind && item->GetUnit() == TFoerder::kUnitPercent) {
            // A share of the linked asset's cost; nothing once the asset is gone.
            std::unique_ptr<TAbuItem> asset;
            // A link below 0 means no asset, so the register is asked only for real ids, and only
            // if there is one.
            if (m_context.assets && item->GetInvestment() >= 0)
                asset = m_context.assets->LoadItem(item->GetInvestment());
            if (asset) {
                // The percentage is kept for the text before amount is overwritten. With 30
                // percent and an asset cost of 200000, amount becomes 60000, and both figures
                // appear in the cell.
                const Extended percent = amount;
                amount = percent / 100 * asset->GetInvest();
                table->SetText(row, kColBetrag,
                               platform::FormatNumber(percent, 2) + QStringLiteral(" % = ")
                                   + platform::FormatNumber(amount, 2));
            } else {
                // Without this the bare percentage, 30 for example, would be added to the total as
                // if it were money.
                amount = 0;
            }
        } else {
            table->AddValue(row, kColBetrag, amount);
        }
        table->AddValue(total, kColBetrag, amount);
        table->SetText(row, kColDatum, time.MonthToText(item->GetStartMonth(), false));
    }
    return table;
}

bool TVorgabenDB::ShowStatistics(int kind)
{
    std::unique_ptr<calc::TKumuFeld> table = GetStatisticsTable(kind);
    if (!table)
        return false;
    // The window takes over the table; the local pointer is empty afterwards.
    m_model.TableWindows().ShowTable(kFreeTableKind, QStringLiteral("Statistik ") + StatisticsTitle(kind),
                                     std::move(table));
    return true;
}

void TVorgabenDB::ShiftPeriods(int shift, int oldCount, int newCount)
{
    SetKind(TKredit::kKind);
    TFreeItems freeItems{*this};
    // Loans of all variants are loaded, because SaveItems rewrites the complete table from this
    // list.
    for (const auto& item : LoadItems(false))
        item->ShiftPeriods(shift, oldCount, newCount);
    // Frees the list when it was written. If the change is refused or writing fails, the guard
    // above drops the shifted loans and the table keeps its old periods.
    SaveItems();
}

void TVorgabenDB::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    db::Table table(Db(), TableName(TKredit::kKind));
    table.SetFieldDefs(ItemFields());
    table.Open();
    // Each loan lives only for its own row. Going past LoadItems leaves m_kind and a list loaded
    // by someone else untouched, which is what allows the method to be const.
    for (table.First(); !table.Eof(); table.Next())
        ReadRow(*this, TKredit::kKind, table)->MarkValuedPeriods(periods);
}

} // namespace finance
