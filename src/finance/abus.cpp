/*
 * Keeps a project's asset register in database tables of the working folder and packs them,
 * together with two id counters, into one archive. Loading unpacks the archive into a private
 * folder, checks it and then replaces the working tables; the load methods turn group and asset
 * rows into objects held per cost centre in m_loaded. Edits are made on those objects and reach
 * the tables through SaveChanges, while SaveItem writes a single asset directly. A new load frees
 * the objects of the one before, so changes must be saved first and pointers into the old set must
 * not be kept.
 */
#include "finance/abus.h"

#include "calc/calcform.h"
#include "calc/vari.h"
#include "finance/abucalc.h"
#include "finance/groupcalc.h"
#include "model/archive.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace finance {

namespace db = platform::db;
using platform::EInOutError;

namespace {

// Holds the group counter and then the asset counter, each as a 32-bit integer, eight bytes in
// all.
const QString kIdFile = QStringLiteral("ID.NXT");

const QString kFieldId = QStringLiteral("ID");
const QString kFieldKst = QStringLiteral("KST");
const QString kFieldGrpId = QStringLiteral("GRPID");
const QString kFieldValues = QStringLiteral("VALUES");
const QString kFieldUsers = QStringLiteral("USERS");

// The members of "ABUS.ABU" in their order. The desktop engine's companion
// files never exist and are skipped.
const QStringList kArchiveMembers = {
    kIdFile,
    kAbuTable,
    QStringLiteral("ABU.MB"),
    kAbuGroupTable,
    QStringLiteral("ABUGRP.MB"),
    kAucTable,
    QStringLiteral("abubau.px"),
    QStringLiteral("abubau.xg0"),
    QStringLiteral("abubau.yg0"),
    kAucTransactionTable,
    QStringLiteral("abubauvg.px"),
    QStringLiteral("abubauvg.xg0"),
    QStringLiteral("abubauvg.yg0"),
    QStringLiteral("abubauvg.xg1"),
    QStringLiteral("abubauvg.yg1"),
};

// The tables that the archive brings along.
const QStringList kTables = {kAbuTable, kAbuGroupTable, kAucTable, kAucTransactionTable};

// Slot 0 gives VARI0, slot 1 gives VARI1. The name is put into SQL text without quoting, so it
// must stay a plain identifier.
QString VariColumn(int slot)
{
    return QStringLiteral("VARI%1").arg(slot);
}

// The four columns that even an asset table without the column copies has. The check of an
// unpacked archive asks for these alone, so an old table still passes it, and a field count below
// five later shows that the copies have to be added.
std::vector<db::FieldDef> AssetKeyFields()
{
    return {{kFieldId, db::FieldKind::Integer},
            {kFieldKst, db::FieldKind::Integer},
            {kFieldGrpId, db::FieldKind::Integer},
            {kFieldValues, db::FieldKind::Blob}};
}

// The copies of record fields that queries and the statistics read.
std::vector<db::FieldDef> AssetColumnCopies()
{
    using K = db::FieldKind;
    // Names and kinds must agree with SetColumnCopies, which finds the columns by the same
    // literals; a column added here needs its setter there.
    return {{QStringLiteral("Name"), K::String},          {QStringLiteral("ohneZahlung"), K::Boolean},
            {QStringLiteral("Sonderposten"), K::Boolean}, {QStringLiteral("Invest"), K::Float},
            {QStringLiteral("Investdatum"), K::Integer},  {QStringLiteral("Eigenleistung"), K::Float},
            {QStringLiteral("Inbetriebnahme"), K::Integer}, {QStringLiteral("Nutzungsdauer"), K::Integer},
            {QStringLiteral("VorzeitigerAbgang"), K::Boolean}, {QStringLiteral("Abgang"), K::Integer},
            {QStringLiteral("Abgangserloes"), K::Float},  {QStringLiteral("AfaArt"), K::Integer}};
}

std::vector<db::FieldDef> AssetFields()
{
    std::vector<db::FieldDef> fields = AssetKeyFields();
    // The returned vector lives until the loop ends, so its elements can be moved out instead of
    // copied.
    for (db::FieldDef& def : AssetColumnCopies())
        fields.push_back(std::move(def));
    return fields;
}

// ID, KST, USERS and the variant columns stand beside the record because queries and updates
// cannot reach into the blob. GroupFromRow lets ID, USERS and the variant columns win over what
// the record says.
std::vector<db::FieldDef> GroupFields()
{
    std::vector<db::FieldDef> fields = {{kFieldId, db::FieldKind::Integer},
                                        {kFieldKst, db::FieldKind::Integer},
                                        {kFieldUsers, db::FieldKind::Integer},
                                        {kFieldValues, db::FieldKind::Blob}};
    for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
        fields.push_back({VariColumn(slot), db::FieldKind::Boolean});
    return fields;
}

// Serves a fresh item table as well as the extension of an old one, so both end up with the same
// variant columns.
std::vector<db::FieldDef> AucVariFields()
{
    std::vector<db::FieldDef> fields;
    for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
        fields.push_back({QStringLiteral("vari%1").arg(slot), db::FieldKind::Boolean});
    return fields;
}

// A float column holds a double; the extended values of a record fit it
// except in absurd magnitudes, which are kept at the largest double.
double ToColumn(Extended value)
{
    // The clamp has to come before the cast, since converting a value outside the range of double
    // is undefined. An infinite amount ends as plus or minus DBL_MAX.
    return static_cast<double>(std::clamp<Extended>(value, -DBL_MAX, DBL_MAX));
}

// The column copies of the asset into the current row of "ABU.DB" (in edit
// or insert state).
void SetColumnCopies(db::Table& table, const TAbuItem& item)
{
    // The values are taken from the item as it stands now, so the caller must finish changing it
    // first; toPapierkorb in SaveChanges sets AfaArt beforehand for that reason. Post is left to
    // the caller.
    table.FieldByName(QStringLiteral("Name")).SetString(item.GetName());
    table.FieldByName(QStringLiteral("ohneZahlung")).SetBoolean(item.IsOhneZahlung());
    table.FieldByName(QStringLiteral("Sonderposten")).SetBoolean(item.IsSonderposten());
    table.FieldByName(QStringLiteral("Invest")).SetFloat(ToColumn(item.GetInvest()));
    table.FieldByName(QStringLiteral("Investdatum")).SetInteger(item.GetInvestdatum());
    table.FieldByName(QStringLiteral("Eigenleistung")).SetFloat(ToColumn(item.GetEigenleistung()));
    table.FieldByName(QStringLiteral("Inbetriebnahme")).SetInteger(item.GetInbetriebnahme());
    table.FieldByName(QStringLiteral("Nutzungsdauer")).SetInteger(item.GetNutzungsdauer());
    table.FieldByName(QStringLiteral("VorzeitigerAbgang")).SetBoolean(item.GetAbgang().vorzeitig);
    table.FieldByName(QStringLiteral("Abgang")).SetInteger(item.GetAbgang().month);
    table.FieldByName(QStringLiteral("Abgangserloes")).SetFloat(ToColumn(item.GetAbgang().erloes));
    table.FieldByName(QStringLiteral("AfaArt")).SetInteger(item.GetAfaArt());
}

// The record and its column copies: whenever a record is written, its
// copies are written with it.
void SetAssetRecord(db::Table& table, const TAbuItem& item)
{
    // ID, GRPID and KST are not written here; each caller that needs them changed sets them on the
    // same row before Post.
    table.FieldByName(kFieldValues).SetBlob(item.RecordBytes());
    SetColumnCopies(table, item);
}

// The asset's row, found by its id: edited when there, else appended with
// the id.
void EditOrAppend(db::Table& table, std::int32_t id)
{
    // The filter stays set on the table after the return, and the row is left in edit or insert
    // state for the caller to fill and post. Being at the end right after filtering means that no
    // row has the id.
    table.SetFilter({{kFieldId, id}});
    if (table.Eof()) {
        table.Append();
        table.FieldByName(kFieldId).SetInteger(id);
    } else {
        table.Edit();
    }
}

// A transaction of the register's own, unless one is under way already.
class TOwnTransaction {
public:
    // Ownership is settled once, at construction: inside a running transaction the object does
    // nothing, neither here nor in Commit or the destructor, and the outer owner decides over the
    // whole.
    explicit TOwnTransaction(db::Database& db) : m_db(db), m_own(!db.InTransaction())
    {
        if (m_own)
            m_db.StartTransaction();
    }
    ~TOwnTransaction()
    {
        // After Commit no transaction is open any more, so the rollback happens only when the
        // scope is left without one, for example by an exception.
        if (m_own && m_db.InTransaction())
            m_db.Rollback();
    }
    // A copy would end the same transaction a second time.
    TOwnTransaction(const TOwnTransaction&) = delete;
    TOwnTransaction& operator=(const TOwnTransaction&) = delete;
    void Commit()
    {
        // A nested instance leaves the work pending, so its writes are lost if the outer
        // transaction rolls back later.
        if (m_own)
            m_db.Commit();
    }

private:
    db::Database& m_db;
    bool m_own;
};

} // namespace

// ------------------------------------------------------------ set-up

TAbus::TAbus(structure::TPlanModel& model) : m_model(model)
{
    // The tables are made right away, so that groups and assets can be loaded and saved before
    // LoadFromArchive brings in a project.
    CreateTables();
}

// Defaulted in this source file, where the types behind the unique_ptr members are complete, as
// deleting them requires.
TAbus::~TAbus() = default;

platform::db::Database& TAbus::Db() const
{
    // The register shares the model's database, which is why a transaction may already be under
    // way when one of its methods wants to start its own.
    return m_model.TvrBase();
}

QString TAbus::FindWorkFile(const QString& name) const
{
    // Returns the spelling found on disk or, when there is no such file, the folder and the name
    // as given, so that the path can be used to create it. The result is therefore no test of
    // existence; code that needs one calls FindFileIgnoringCase itself. The name is appended
    // directly, so the work folder must end with its separator.
    const QString found = platform::FindFileIgnoringCase(m_model.WorkFolder(), name);
    return found.isEmpty() ? m_model.WorkFolder() + name : found;
}

QString TAbus::GetArchiveFileName() const
{
    return m_model.WorkFolder() + kAbuArchiveName;
}

void TAbus::CreateTables()
{
    // The loaded objects describe rows of the tables that are now being set up anew.
    FreeGroups();
    {
        db::Table table(Db(), FindWorkFile(kAbuTable));
        // With the column copies from the start, so that every write keeps
        // them; an old table without them is converted when it is loaded.
        table.SetFieldDefs(AssetFields());
        table.CreateTable();
    }
    db::Table groups(Db(), FindWorkFile(kAbuGroupTable));
    groups.SetFieldDefs(GroupFields());
    groups.CreateTable();

    // The Papierkorb: a new group, so the counter it advanced stays advanced.
    TAbuGroupe papierkorb(this);
    // SaveChanges recognises the Papierkorb by this fixed id, which replaces the number the new
    // group drew.
    papierkorb.SetID(kPapierkorbGroupId);
    papierkorb.SetKST(kKSTZwischenablage);
    papierkorb.SetName(kPapierkorbName);
    groups.Open();
    groups.Append();
    // The columns repeat what the record holds, because the load queries select by KST and the
    // variant columns and not by the blob.
    groups.FieldByName(kFieldId).SetInteger(kPapierkorbGroupId);
    groups.FieldByName(kFieldKst).SetInteger(kKSTZwischenablage);
    groups.FieldByName(kFieldUsers).SetInteger(0);
    groups.FieldByName(kFieldValues).SetBlob(papierkorb.RecordBytes());
    for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
        groups.FieldByName(VariColumn(slot)).SetBoolean(papierkorb.IsInVariant(slot));
    groups.Post();
    groups.Close();

    // Existing tables of assets under construction stay as they are; only missing ones are made.
    // That is why the error path of LoadFromArchive removes them before it calls CreateTables.
    EnsureAucTables();
}

void TAbus::EnsureAucTables()
{
    // Both lookups describe the state on entry and are not repeated. An item table created further
    // down still counts as missing in the last step, which then renews the transactions as well.
    const QString items = platform::FindFileIgnoringCase(m_model.WorkFolder(), kAucTable);
    const QString transactions = platform::FindFileIgnoringCase(m_model.WorkFolder(), kAucTransactionTable);
    if (!items.isEmpty()) {
        int fieldCount = 0;
        {
            // The inner block ends this table object before AddFields works on the same file.
            db::Table table(Db(), items);
            table.Open();
            fieldCount = table.FieldCount();
        }
        // The base layout is id, name and saldo, three columns; the present one adds a column for
        // each variant slot and so lies above the limit.
        if (fieldCount < 5) {
            // An older table: the items exist in the current variant only.
            db::Table(Db(), items).AddFields(AucVariFields());
            const int current = m_model.Vari().GetCurrentSlot();
            db::Query query(Db());
            // The statement has no WHERE, so every row gets a definite value in every slot. With
            // slot 2 current, vari2 becomes true and the other columns false.
            for (int slot = 0; slot < calc::kVariSlotCount; ++slot) {
                query.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(items) + QStringLiteral(" SET ")
                             + db::QuoteIdentifier(QStringLiteral("vari%1").arg(slot)) + QStringLiteral(" = :ON"));
                query.SetParam(QStringLiteral("ON"), slot == current);
                query.ExecSql();
            }
        }
    }
    if (items.isEmpty()) {
        std::vector<db::FieldDef> fields = {{QStringLiteral("id"), db::FieldKind::AutoInc},
                                            {QStringLiteral("name"), db::FieldKind::String},
                                            {QStringLiteral("saldo"), db::FieldKind::Float}};
        for (db::FieldDef& def : AucVariFields())
            fields.push_back(std::move(def));
        db::Table table(Db(), m_model.WorkFolder() + kAucTable);
        table.SetFieldDefs(std::move(fields));
        table.SetIndexDefs({{QStringLiteral("id")}, {QStringLiteral("name")}});
        table.CreateTable();
    }
    // The transactions belong with the items: made whenever they are missing.
    if (items.isEmpty() || transactions.isEmpty()) {
        // Transactions left over from an item table that is gone have nothing to belong to, so the
        // file is removed and made afresh. When only the transactions are missing, the item table
        // is kept.
        if (!transactions.isEmpty())
            QFile::remove(transactions);
        db::Table table(Db(), m_model.WorkFolder() + kAucTransactionTable);
        table.SetFieldDefs({{QStringLiteral("id"), db::FieldKind::AutoInc},
                            {QStringLiteral("item"), db::FieldKind::Integer},
                            {QStringLiteral("datum"), db::FieldKind::Integer},
                            {QStringLiteral("datum_text"), db::FieldKind::String},
                            {QStringLiteral("wert"), db::FieldKind::Float},
                            {QStringLiteral("vorgang"), db::FieldKind::String},
                            {QStringLiteral("dest_id"), db::FieldKind::Integer},
                            {QStringLiteral("dest_name"), db::FieldKind::String},
                            {QStringLiteral("source_name"), db::FieldKind::String},
                            {QStringLiteral("marks"), db::FieldKind::String}});
        table.SetIndexDefs({{QStringLiteral("id")}, {QStringLiteral("datum")}, {QStringLiteral("item")}});
        table.CreateTable();
    }
}

// ------------------------------------------------------------ archive

void TAbus::LoadFromArchive()
{
    // Up to the loop that removes the old tables, a failure has not touched the files in the
    // working folder. The error path nevertheless resets the register, so after any platform
    // exception the caller finds an empty register and not the project loaded before.
    const QString archive = GetArchiveFileName();
    FreeGroups();
    // The kept query names the asset file that is about to be replaced; OpenItemQuery builds a new
    // one at the next LoadGroups.
    CloseItemQuery();
    try {
        // These files are going to be removed and replaced, so none of them may still be in use.
        for (const QString& table : kTables)
            Db().CheckClosed(FindWorkFile(table));

        // Everything is read and checked in a private folder first.
        model::TStagedLoad stage(m_model.WorkFolder(), QStringLiteral("ABU"));
        const model::UnpackResult unpacked =
            model::UnpackArchive(archive, stage.Folder(), {.signature = kAbuSignature, .syncToDisk = false});
        if (unpacked == model::UnpackResult::NoArchive)
            throw EInOutError(platform::FileMissingText(archive));
        if (unpacked != model::UnpackResult::Ok)
            throw EInOutError(platform::FileDamagedText(archive));

        const QString idFile = platform::FindFileIgnoringCase(stage.Folder(), kIdFile);
        QFile counters(idFile);
        if (idFile.isEmpty() || !counters.open(QIODevice::ReadOnly))
            throw EInOutError(platform::FileDamagedText(archive));
        // Asking for nine bytes exposes a file that is too long: one of 8 bytes yields 8 and
        // passes, one of 12 yields 9 and one of 7 yields 7, and both of those are rejected.
        const QByteArray bytes = counters.read(9);
        counters.close();
        if (bytes.size() != 8)
            throw EInOutError(platform::FileDamagedText(archive));
        platform::BinaryReader reader(bytes);
        // The order must match SaveToArchive, which writes the group counter first.
        const std::int32_t groupCounter = reader.ReadI32();
        const std::int32_t assetCounter = reader.ReadI32();
        // New ids count up from these values, and negative numbers are used as special ids, such
        // as the -9 that is tested for in GRPID.
        if (groupCounter < 0 || assetCounter < 0)
            throw EInOutError(platform::FileDamagedText(archive));

        // Runs parallel to kTables, with an empty string for an absent table, so that index 0 is
        // the asset table and index 1 the group table. Only those two are required;
        // EnsureAucTables makes the others later.
        QStringList staged;
        for (const QString& table : kTables) {
            const QString path = platform::FindFileIgnoringCase(stage.Folder(), table);
            if (path.isEmpty() && (table == kAbuTable || table == kAbuGroupTable))
                throw EInOutError(platform::FileDamagedText(archive));
            staged << (path.isEmpty() ? QString() : QFileInfo(path).fileName());
        }
        {
            // Every record must read: nothing of a damaged project loads.
            db::Database check(db::Durability::Scratch);
            // A separate database object on the private folder keeps the check away from the
            // model's database. It ends with this block, before the files are moved.
            check.SetPath(stage.Folder());
            db::Table assets(check, staged[0]);
            assets.SetFieldDefs(AssetKeyFields());
            assets.Open();
            // The objects are dropped at once. They are built only so that an unreadable record
            // raises its exception while the working tables are still whole.
            for (assets.First(); !assets.Eof(); assets.Next())
                TAbuItem::CreateFromBlob(nullptr, assets.FieldByName(kFieldValues).AsBlob(), nullptr);
            db::Table groups(check, staged[1]);
            groups.SetFieldDefs(GroupFields());
            groups.Open();
            for (groups.First(); !groups.Eof(); groups.Next())
                TAbuGroupe::CreateFromBlob(nullptr, groups.FieldByName(kFieldValues).AsBlob());
            // For the two optional tables, being able to open them is the whole test.
            for (int i = 2; i < staged.size(); ++i) {
                if (staged[i].isEmpty())
                    continue;
                db::Table table(check, staged[i]);
                table.Open();
            }
        }

        // The tables of the working folder give way, the assets under
        // construction in whatever case their names were written.
        for (const QString& table : kTables) {
            const QString old = platform::FindFileIgnoringCase(m_model.WorkFolder(), table);
            // A file that stays would get in the way of the new one or, if its name is written in
            // another case, lie beside it as a second copy that a lookup ignoring case could pick.
            // The load is given up instead.
            if (!old.isEmpty() && !QFile::remove(old))
                throw EInOutError(platform::FileEraseErrorText(old));
        }
        for (const QString& name : staged) {
            if (!name.isEmpty())
                stage.MoveOver(name, m_model.WorkFolder() + name);
        }
        // Taken over only once the tables are in place, so that counters and rows come from the
        // same archive and new ids do not collide with loaded ones.
        m_groupCounter = groupCounter;
        m_assetCounter = assetCounter;

        // Has to follow the move, since the archive may lack the tables of assets under
        // construction or bring an item table without variant columns.
        EnsureAucTables();
        int assetFields = 0;
        {
            db::Table assets(Db(), FindWorkFile(kAbuTable));
            assets.Open();
            assetFields = assets.FieldCount();
        }
        // Four columns mean an old table that holds only the keys and the record; with the twelve
        // copies there are sixteen.
        if (assetFields < 5)
            ConvertDatabase();
    } catch (const platform::Exception& error) {
        // The register starts empty rather than with half a project.
        m_groupCounter = 0;
        // Both counters are reset before CreateTables runs, because the Papierkorb group made
        // there draws a number from the group counter.
        m_assetCounter = 0;
        try {
            // CreateTables would keep these two tables, and with them part of the project that
            // failed to load. One that is still open is left alone.
            for (const QString& table : {kAucTable, kAucTransactionTable}) {
                const QString old = platform::FindFileIgnoringCase(m_model.WorkFolder(), table);
                if (!old.isEmpty() && !Db().IsOpen(old))
                    QFile::remove(old);
            }
            // A second failure is swallowed here, so that the caller learns of the first one,
            // which is the cause.
            CreateTables();
        } catch (const platform::Exception&) {
        }
        // An EInOutError already carries a message about the file and is passed on unchanged,
        // while other platform exceptions become the message that the archive is damaged. The
        // inner handler has ended by now, so the bare throw passes on the original error.
        if (dynamic_cast<const EInOutError*>(&error))
            throw;
        throw EInOutError(platform::FileDamagedText(archive));
    }
}

void TAbus::SaveToArchive()
{
    // Packing reads the files from disk, so the tables must be closed. It covers only what the
    // tables hold: changes in loaded objects have to go through SaveChanges first.
    for (const QString& table : kTables)
        Db().CheckClosed(FindWorkFile(table));
    const QString idFile = m_model.WorkFolder() + kIdFile;
    // "ID.NXT" exists only while the archive is packed.
    struct TRemove {
        QString path;
        // Runs on every way out, also when an exception is thrown. The guard stands before the
        // writing, so that a partly written file goes too.
        ~TRemove() { QFile::remove(path); }
    } remove{idFile};
    {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        writer.WriteI32(m_groupCounter);
        writer.WriteI32(m_assetCounter);
        // The file object ends with this block, which closes it and flushes its buffer before
        // PackArchive reads the file.
        QFile file(idFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw EInOutError(platform::FileWriteErrorText(idFile));
    }
    QStringList files;
    // FindWorkFile gives a path even for a member that does not exist, so the absent companion
    // files are in this list as well. The list keeps the order of the members.
    for (const QString& member : kArchiveMembers)
        files << FindWorkFile(member);
    if (!model::PackArchive(files, GetArchiveFileName(), {.signature = kAbuSignature, .syncToDisk = false}))
        throw EInOutError(platform::FileWriteErrorText(GetArchiveFileName()));
}

void TAbus::ConvertDatabase()
{
    // Adds the column copies to an old asset table and fills them by reading each record once. It
    // expects a table that does not have these columns yet, which LoadFromArchive finds out by
    // counting the fields.
    const QString file = FindWorkFile(kAbuTable);
    const QString ref = db::QuoteIdentifier(file);
    calc::TBarForm bar;
    bar.SetCaption(QStringLiteral("Bitte warten..."));
    bar.Show();
    bar.SetMessage(QStringLiteral("Datenbank wird konvertiert."));
    int rows = 0;
    {
        db::Query count(Db());
        count.SetSql(QStringLiteral("SELECT COUNT(*) AS N FROM ") + ref);
        count.Open();
        rows = count.FieldByName(QStringLiteral("N")).AsInteger();
    }
    // One step stands for the start of the conversion and one for each row: 200 rows give a
    // maximum of 201.
    bar.SetMax(rows + 1);
    bar.StepBy(1);
    // The columns are added before the transaction begins, through a temporary table object that
    // is gone before the file is opened again below.
    db::Table(Db(), file).AddFields(AssetColumnCopies());

    // One transaction spans all rows, so they are not committed singly, and an unreadable record
    // rolls back the values filled in so far.
    TOwnTransaction transaction(Db());
    db::Table table(Db(), file);
    table.SetFieldDefs(AssetFields());
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
        // No group is needed, since the copies come from the asset alone.
        const std::unique_ptr<TAbuItem> item =
            TAbuItem::CreateFromBlob(this, table.FieldByName(kFieldValues).AsBlob(), nullptr);
        // The record stays as it was; an older one keeps its size.
        table.Edit();
        SetColumnCopies(table, *item);
        table.Post();
        bar.StepBy(1);
    }
    table.Close();
    transaction.Commit();
}

// ------------------------------------------------------------ ids

std::int32_t TAbus::NextGroupID()
{
    // The counter holds the next free number: at 7 the caller gets 7 and 8 is kept. The largest
    // value is refused, because incrementing it would overflow a signed integer.
    if (m_groupCounter == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es ist keine neue Gruppennummer mehr frei."));
    return m_groupCounter++;
}

std::int32_t TAbus::NextAssetID()
{
    // Assets count separately from groups, so an asset and a group may well have the same number.
    if (m_assetCounter == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es ist keine neue Anlagennummer mehr frei."));
    return m_assetCounter++;
}

// With the counter at 8, giving back 7 sets it to 7 and the number is drawn again. Giving back 5
// changes nothing and leaves a gap, as does a negative id.
void TAbus::GiveBackGroupID(std::int32_t id)
{
    // Only the id drawn last can go back without a later group sharing it.
    if (id >= 0 && id == m_groupCounter - 1)
        --m_groupCounter;
}

// ------------------------------------------------------------ loaded cost centres

void TAbus::OpenItemQuery()
{
    // The query is built once and reused for each group, with LoadCostCentre setting aKST and
    // aGRPID each time. Its text contains the path of the asset file, so it must be dropped when
    // that file is replaced.
    if (m_itemQuery)
        return;
    m_itemQuery = std::make_unique<db::Query>(Db());
    m_itemQuery->SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuTable))
                        + QStringLiteral("\n WHERE (KST = :aKST)\n AND ((GRPID = :aGRPID) OR (GRPID = :aZW))"));
    // This parameter stays the same for the life of the query. Through it an asset whose GRPID is
    // the number of the Zwischenablage is found for whichever group is asked for.
    m_itemQuery->SetParam(QStringLiteral("aZW"), kKSTZwischenablage);
}

void TAbus::CloseItemQuery()
{
    m_itemQuery.reset();
}

const std::vector<std::unique_ptr<TAbuKST>>& TAbus::LoadGroups(std::int32_t kst, bool thisVariantOnly)
{
    // Replaces the loaded set, so unsaved changes of the previous one are lost. The reference
    // returned is to m_loaded itself and follows later loads. A cost centre that the structure
    // does not know gives an empty list and no error.
    m_contextKst = kst;
    FreeGroups();
    OpenItemQuery();
    // The Zwischenablage comes first, then the leaves of the structure; a leaf without node data
    // has no id to load by and is passed over. LoadCostCentres has to build the same order.
    if (kst == kKSTAll) {
        LoadCostCentre(kKSTZwischenablage, nullptr, thisVariantOnly);
        for (const model::TNode* leaf : LeafCostCentres(m_model)) {
            if (const structure::TNodeData* data = structure::NodeDataOf(leaf))
                LoadCostCentre(data->GetId(), leaf, thisVariantOnly);
        }
    } else if (kst == kKSTZwischenablage) {
        LoadCostCentre(kKSTZwischenablage, nullptr, thisVariantOnly);
    } else if (const model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(kst)) {
        LoadCostCentre(kst, node, thisVariantOnly);
    }
    return m_loaded;
}

void TAbus::LoadCostCentre(std::int32_t kst, const model::TNode* node, bool thisVariantOnly)
{
    QString name;
    if (kst == kKSTZwischenablage)
        name = kZwischenablageName;
    else if (node)
        name = node->GetCaption();
    auto entry = std::make_unique<TAbuKST>(kst, name, node);

    db::Query groups(Db());
    // A group stored for all cost centres matches in every call. When several cost centres are
    // loaded, each entry therefore gets an object of its own for the same row, which SaveChanges
    // has to cope with.
    QString sql = QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuGroupTable))
                  + QStringLiteral("\n WHERE ((KST = :aKST) OR (KST = :aAll))");
    if (thisVariantOnly)
        sql += QStringLiteral("\n AND (") + VariColumn(m_model.Vari().GetCurrentSlot()) + QStringLiteral(" = :aOn)");
    groups.SetSql(sql);
    groups.SetParam(QStringLiteral("aKST"), kst);
    groups.SetParam(QStringLiteral("aAll"), kKSTAll);
    groups.SetParam(QStringLiteral("aOn"), true);
    // The new entry joins m_loaded only at the end, so on failure it disappears by itself; the
    // handler also drops the cost centres that the same LoadGroups call had already loaded.
    try {
        for (groups.Open(); !groups.Eof(); groups.Next()) {
            std::unique_ptr<TAbuGroupe> group = GroupFromRow(groups);
            // The shared query is bound anew for each group and closed after its rows are read,
            // before the next group sets its own parameters.
            m_itemQuery->SetParam(QStringLiteral("aKST"), kst);
            m_itemQuery->SetParam(QStringLiteral("aGRPID"), group->GetID());
            for (m_itemQuery->Open(); !m_itemQuery->Eof(); m_itemQuery->Next())
                group->AddItem(ItemFromRow(*m_itemQuery, kst, *group));
            m_itemQuery->Close();
            entry->AddGroup(std::move(group));
        }
    } catch (...) {
        // Nothing of a cost centre that does not read stays loaded.
        FreeGroups();
        throw;
    }
    m_loaded.push_back(std::move(entry));
}

std::unique_ptr<TAbuGroupe> TAbus::GroupFromRow(db::Query& rows)
{
    // USERS, ID and the variant columns override the record, because statements such as the one in
    // CopyVariant change the columns alone and leave the blob as it was. ClearChanged comes last,
    // so that nothing set here makes a freshly read group look edited.
    std::unique_ptr<TAbuGroupe> group = TAbuGroupe::CreateFromBlob(this, rows.FieldByName(kFieldValues).AsBlob());
    group->SetUseCount(rows.FieldByName(kFieldUsers).AsInteger());
    group->SetID(rows.FieldByName(kFieldId).AsInteger());
    std::array<bool, 5> variants{};
    for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
        variants[std::size_t(slot)] = rows.FieldByName(VariColumn(slot)).AsBoolean();
    group->SetVariantsValue(variants);
    group->ClearChanged();
    return group;
}

std::unique_ptr<TAbuItem> TAbus::ItemFromRow(db::Query& rows, std::int32_t kst, TAbuGroupe& group)
{
    // ID and GRPID are taken from the columns, since a deletion in SaveChanges can move assets to
    // the Papierkorb by an UPDATE that leaves their records untouched. The Umlage comes from the
    // group and the cost centre from the caller, so the asset fits the place it is loaded into.
    std::unique_ptr<TAbuItem> item = TAbuItem::CreateFromBlob(this, rows.FieldByName(kFieldValues).AsBlob(), &group);
    item->SetGRPID(rows.FieldByName(kFieldGrpId).AsInteger());
    item->SetID(rows.FieldByName(kFieldId).AsInteger());
    item->SetUmlage(group.GetUmlage());
    item->SetKSTValue(kst);
    return item;
}

const std::vector<std::unique_ptr<TAbuKST>>& TAbus::LoadCostCentres(const std::vector<std::int32_t>& ksts)
{
    // Gives what LoadGroups would give for the cost centres in turn, but reads each table only
    // once and hands the rows out through maps, instead of running a query for each group. There
    // is no variant filter here: groups of all variants are loaded.
    FreeGroups();
    // The entries in the order LoadGroups would load them one by one.
    std::vector<std::unique_ptr<TAbuKST>> entries;
    const structure::TStrukt& tree = m_model.Strukt(structure::StructureKind::KST);
    const auto addEntry = [&](std::int32_t kst, const model::TNode* node) {
        entries.push_back(std::make_unique<TAbuKST>(
            kst, kst == kKSTZwischenablage ? kZwischenablageName : node ? node->GetCaption() : QString(), node));
    };
    for (const std::int32_t kst : ksts) {
        // The last number in the list remains as the context, just as after single loads in turn.
        // An empty list leaves the context unchanged.
        m_contextKst = kst;
        if (kst == kKSTAll) {
            addEntry(kKSTZwischenablage, nullptr);
            for (const model::TNode* leaf : LeafCostCentres(m_model))
                if (const structure::TNodeData* data = structure::NodeDataOf(leaf))
                    addEntry(data->GetId(), leaf);
        } else if (kst == kKSTZwischenablage) {
            addEntry(kKSTZwischenablage, nullptr);
        } else if (const model::TNode* node = tree.FindNodeById(kst)) {
            addEntry(kst, node);
        }
    }
    // One id can have several entries, for example when the list names a cost centre and also asks
    // for all of them, hence a vector for each id. Plain pointers suffice: the entries are held
    // through unique_ptr and none is added after this point.
    std::unordered_map<std::int32_t, std::vector<TAbuKST*>> entriesOf;
    for (const std::unique_ptr<TAbuKST>& entry : entries)
        entriesOf[entry->GetID()].push_back(entry.get());

    // A group row belongs to the entries of its cost centre, one of all cost
    // centres to every entry; each entry holds a group of its own. Rows come
    // in the order of the table, so each entry's groups and each group's
    // assets are in the order of the per-cost-centre queries.
    {
        db::Query groups(Db());
        groups.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuGroupTable)));
        for (groups.Open(); !groups.Eof(); groups.Next()) {
            // An empty field equals nothing, as in the query's condition.
            if (groups.FieldByName(kFieldKst).IsNull())
                continue;
            const std::int32_t kst = groups.FieldByName(kFieldKst).AsInteger();
            if (kst == kKSTAll) {
                for (const std::unique_ptr<TAbuKST>& entry : entries)
                    entry->AddGroup(GroupFromRow(groups));
            } else if (const auto found = entriesOf.find(kst); found != entriesOf.end()) {
                for (TAbuKST* entry : found->second)
                    entry->AddGroup(GroupFromRow(groups));
            }
        }
    }
    // An asset belongs to the group of its id in the entries of its cost
    // centre; one whose GRPID is -9 to every group of those entries, as the
    // per-cost-centre query takes it.
    std::unordered_map<const TAbuKST*, std::unordered_map<std::int32_t, std::vector<TAbuGroupe*>>> groupsById;
    // Built once all groups are in place. Each id leads to a list, because two groups of one entry
    // with the same id would both receive its assets from the single queries.
    for (const std::unique_ptr<TAbuKST>& entry : entries)
        for (int g = 0; g < entry->GroupCount(); ++g)
            groupsById[entry.get()][entry->Group(g)->GetID()].push_back(entry->Group(g));
    {
        db::Query assets(Db());
        assets.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuTable)));
        for (assets.OpenForward(); !assets.Eof(); assets.Next()) {
            // Comparing a null field matches nothing in SQL, so the query of OpenItemQuery passes
            // over such rows as well.
            if (assets.FieldByName(kFieldKst).IsNull() || assets.FieldByName(kFieldGrpId).IsNull())
                continue;
            const std::int32_t kst = assets.FieldByName(kFieldKst).AsInteger();
            const auto found = entriesOf.find(kst);
            if (found == entriesOf.end())
                continue;
            const std::int32_t groupId = assets.FieldByName(kFieldGrpId).AsInteger();
            for (TAbuKST* entry : found->second) {
                if (groupId == kKSTZwischenablage) {
                    for (int g = 0; g < entry->GroupCount(); ++g)
                        entry->Group(g)->AddItem(ItemFromRow(assets, kst, *entry->Group(g)));
                    continue;
                }
                // An asset whose group is not in the entry is simply not loaded, and its row stays
                // untouched: GRPID 12 finds nothing when the entry has no group 12.
                const auto& byId = groupsById[entry];
                if (const auto group = byId.find(groupId); group != byId.end())
                    for (TAbuGroupe* target : group->second)
                        target->AddItem(ItemFromRow(assets, kst, *target));
            }
        }
    }
    // Only now does m_loaded get its entries, so an exception while reading leaves it empty and
    // not half filled.
    for (std::unique_ptr<TAbuKST>& entry : entries)
        m_loaded.push_back(std::move(entry));
    return m_loaded;
}

void TAbus::FreeGroups()
{
    // The entries take their groups and assets with them. Pointers handed out by AddGroup,
    // AddGroupTo or NewAsset are invalid afterwards, and unsaved edits are gone.
    m_loaded.clear();
}

TAbuGroupe* TAbus::AddGroup(std::int32_t kst, const TAbuGroupe* tmpl)
{
    std::unique_ptr<TAbuGroupe> group;
    if (tmpl) {
        // Built without an owner, so that the constructor cannot draw a number from the register;
        // which id the group gets is settled below.
        group = std::make_unique<TAbuGroupe>(nullptr);
        group->SetOwner(this);
        group->Assign(*tmpl);
        // The dialog's template drew its id from the register; another one
        // has none to give.
        group->SetID(tmpl->GetOwner() ? tmpl->GetID() : NextGroupID());
        group->SetBeitragsanteil(tmpl->GetBeitragsanteil());
        group->SetFlags(group->GetFlags() | kGrpNewGroup);
    } else {
        group = std::make_unique<TAbuGroupe>(this);
        group->SetKST(kst);
    }
    // The plain pointer is kept because the unique_ptr is given away in the loop, while the
    // further entries and the caller still need the object.
    TAbuGroupe* added = group.get();

    // The first entry that lists the group owns it; the others share it.
    const bool everywhere = !tmpl || tmpl->GetKST() == kKSTAll;
    // Without a template the group is listed in every loaded entry, whatever kst says, just like
    // one whose template is for all cost centres. Otherwise only entries of the template's cost
    // centre take it.
    for (const std::unique_ptr<TAbuKST>& entry : m_loaded) {
        if (!everywhere && entry->GetID() != tmpl->GetKST())
            continue;
        // The unique_ptr is empty after the first move, which is how the loop, and the test after
        // it, can tell that the group has found its owner.
        if (group)
            entry->AddGroup(std::move(group));
        else
            entry->AddSharedGroup(added);
    }
    if (group) {
        // No loaded entry takes it: it gets one of its cost centre, so that
        // the register owns it and SaveChanges writes it.
        const std::int32_t id = tmpl ? tmpl->GetKST() : kst;
        const model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(id);
        QString name = id == kKSTZwischenablage ? kZwischenablageName : node ? node->GetCaption() : QString();
        auto entry = std::make_unique<TAbuKST>(id, name, node);
        entry->AddGroup(std::move(group));
        m_loaded.push_back(std::move(entry));
    }
    return added;
}

TAbuGroupe* TAbus::AddGroupTo(TAbuKST& entry)
{
    // Unlike AddGroup, this puts the group into the given entry alone and gives it that entry's
    // cost centre. The entry owns it, and the returned pointer is only borrowed.
    auto group = std::make_unique<TAbuGroupe>(this);
    group->SetKST(entry.GetID());
    return &entry.AddGroup(std::move(group));
}

TAbuItem* TAbus::NewAsset(TAbuKST& entry, TAbuGroupe& group, bool uniqueName)
{
    auto item = std::make_unique<TAbuItem>(this, &group);
    item->SetKSTValue(entry.GetID());
    if (!uniqueName) {
        item->SetUmlage(group.GetUmlage());
        return &group.AddItem(std::move(item));
    }
    // The name a new asset starts with serves as the base. Only assets in this group are compared,
    // so the same name may occur in another group.
    const QString base = item->GetName();
    auto taken = [&](const QString& name) {
        return std::any_of(group.Items().begin(), group.Items().end(),
                           [&](const std::unique_ptr<TAbuItem>& other) { return other->GetName() == name; });
    };
    QString name = base;
    // If the base and the base with (1) are both taken, the result is the base with (2). Assets
    // marked as deleted but still listed in the group count as taken.
    for (int counter = 1; taken(name); ++counter)
        name = base + QStringLiteral(" (%1)").arg(counter);
    item->SetName(name);
    item->SetUmlage(group.GetUmlage());
    return &group.AddItem(std::move(item));
}

namespace {

// Whether a loaded group or an asset of a group that stays has changed.
bool HasPendingChanges(const std::vector<std::unique_ptr<TAbuKST>>& loaded)
{
    for (const std::unique_ptr<TAbuKST>& entry : loaded)
        for (int i = 0; i < entry->GroupCount(); ++i) {
            const TAbuGroupe* group = entry->Group(i);
            // The assets of a deleted group are not asked, as SaveChanges does not write them one
            // by one either; the change of the group itself covers them.
            if (group->IsChanged()
                || (!group->IsDeleted()
                    && std::any_of(group->Items().begin(), group->Items().end(),
                                   [](const std::unique_ptr<TAbuItem>& item) { return item->IsChanged(); })))
                return true;
        }
    return false;
}

// Every loaded group (a shared one once), each marked as not written yet.
std::vector<TAbuGroupe*> LoadedGroupsOnce(const std::vector<std::unique_ptr<TAbuKST>>& loaded)
{
    // The address of the object decides, not its id. A group of all cost centres loaded into three
    // entries is three objects and is listed three times, while one that AddGroup shared among
    // three entries is listed once.
    std::vector<TAbuGroupe*> groups;
    std::unordered_set<const TAbuGroupe*> listed;
    for (const std::unique_ptr<TAbuKST>& entry : loaded)
        for (int i = 0; i < entry->GroupCount(); ++i) {
            TAbuGroupe* group = entry->Group(i);
            if (!listed.insert(group).second)
                continue;
            group->SetStored(false);
            groups.push_back(group);
        }
    return groups;
}

} // namespace

void TAbus::SaveChanges()
{
    // Nothing to write asks for no change; changes of a protected project
    // are refused (and the user told) before anything is written. A pending
    // change is always written, so the save is one change of the watcher.
    if (!HasPendingChanges(m_loaded))
        return;
    const bool saved = m_model.Watcher().Change([&] {
        const std::vector<TAbuGroupe*> groups = LoadedGroupsOnce(m_loaded);
        // Collected here and unmarked only after the commit. Clearing a flag while writing would
        // make a later SaveChanges skip the asset although a failure had rolled its row back.
        std::vector<TAbuItem*> writtenItems;
        {
            const QString assetFile = FindWorkFile(kAbuTable);
            const QString groupFile = FindWorkFile(kAbuGroupTable);
            db::Table assets(Db(), assetFile);
            assets.SetFieldDefs(AssetFields());
            assets.Open();
            db::Table rows(Db(), groupFile);
            rows.SetFieldDefs(GroupFields());
            rows.Open();
            // Begun after the tables hold their files and so ended before
            // they let them go: a table file that is let go mid-transaction
            // is committed, and a failure is to leave the tables as they
            // were.
            TOwnTransaction transaction(Db());
            // The ids that may have their row: a new asset or group is
            // appended without a search through its table, which a save of
            // thousands would repeat for each.
            const auto storedIds = [&](const QString& file) {
                QSet<std::int32_t> ids;
                db::Query query(Db());
                query.SetSql(QStringLiteral("SELECT ID FROM ") + db::QuoteIdentifier(file));
                for (query.OpenForward(); !query.Eof(); query.Next())
                    ids.insert(query.FieldByName(kFieldId).AsInteger());
                return ids;
            };
            // Both sets are read before the first write and extended with each appended row, so an
            // id met again in this save finds its row and is not appended twice.
            QSet<std::int32_t> stored = storedIds(assetFile);
            QSet<std::int32_t> storedGroups = storedIds(groupFile);
            const auto editOrAppend = [&](db::Table& table, std::int32_t id) {
                // The set only says that a row may exist, since a deletion further down does not
                // take the id out of it. EditOrAppend therefore searches and appends if the row is
                // gone.
                if (stored.contains(id)) {
                    EditOrAppend(table, id);
                } else {
                    table.Append();
                    table.FieldByName(kFieldId).SetInteger(id);
                    stored.insert(id);
                }
            };

            // An asset that leaves for the Papierkorb of the Zwischenablage.
            auto toPapierkorb = [&](TAbuItem& item, const TAbuGroupe& group) {
                // The asset takes over the AfaArt of the group it leaves, because its new group
                // cannot tell it afterwards. All three setters come before SetAssetRecord, which
                // stores the asset as it is at that moment.
                item.SetAfaArt(group.GetAfaArt());
                item.SetGRPID(kPapierkorbGroupId);
                item.SetKSTValue(kKSTZwischenablage);
                editOrAppend(assets, item.GetID());
                assets.FieldByName(kFieldGrpId).SetInteger(kPapierkorbGroupId);
                assets.FieldByName(kFieldKst).SetInteger(kKSTZwischenablage);
                SetAssetRecord(assets, item);
                assets.Post();
            };

            for (TAbuGroupe* group : groups) {
                if (group->IsChanged()) {
                    // A group already handled skips only the writing of its row; its assets are
                    // still looked at further down.
                    const bool handled = group->IsHandled();
                    if (!handled) {
                        // The cursor stands on the group's row, or at the end
                        // when it has none.
                        const bool known = storedGroups.contains(group->GetID());
                        if (known)
                            rows.SetFilter({{kFieldId, group->GetID()}});
                        // The filter is set only for a known id. Without it the position of the
                        // cursor says nothing about this group, so Eof may count only together
                        // with known.
                        const bool hasRow = known && !rows.Eof();
                        if (group->IsDeleted() && group->IsNew()) {
                            // Never stored: its assets go to the Papierkorb, and
                            // the uses its apportionment took are given back.
                            for (const std::unique_ptr<TAbuItem>& item : group->Items())
                                toPapierkorb(*item, *group);
                            group->ReleaseUmlage();
                        } else if (group->IsDeleted()) {
                            // A group loaded into several entries can be deleted in more than one
                            // of them. The first object removes the row and the next finds none,
                            // so the uses of the apportionment are released once.
                            if (hasRow) {
                                group->ReleaseUmlage();
                                db::Query move(Db());
                                // This reaches every stored asset of the group, also those in cost
                                // centres that are not loaded. Only the columns change; the
                                // records keep their old numbers, which ItemFromRow overrides at
                                // the next load.
                                move.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(assetFile)
                                            + QStringLiteral("\n SET GRPID = :NEWGRPID, KST = :NEWKST")
                                            + QStringLiteral("\n WHERE (GRPID = :OLDGRPID)"));
                                move.SetParam(QStringLiteral("NEWGRPID"), kPapierkorbGroupId);
                                move.SetParam(QStringLiteral("NEWKST"), kKSTZwischenablage);
                                move.SetParam(QStringLiteral("OLDGRPID"), group->GetID());
                                move.ExecSql();
                                rows.Delete();
                            }
                        } else {
                            if (!hasRow) {
                                rows.Append();
                                rows.FieldByName(kFieldId).SetInteger(group->GetID());
                                // USERS is set only when the row is created. For a group that has
                                // a row already, the stored count is left as it is.
                                rows.FieldByName(kFieldUsers).SetInteger(group->GetUseCount());
                                storedGroups.insert(group->GetID());
                            } else {
                                rows.Edit();
                            }
                            // The column follows the record, so that the group
                            // loads where its record says it belongs.
                            rows.FieldByName(kFieldKst).SetInteger(group->GetKST());
                            rows.FieldByName(kFieldValues).SetBlob(group->RecordBytes());
                            for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
                                rows.FieldByName(VariColumn(slot)).SetBoolean(group->IsInVariant(slot));
                            rows.Post();
                        }
                        group->SetStored(true);
                    }
                }
                // The assets of a deleted group have been moved to the Papierkorb along with it,
                // so writing them here would bring back the old group number.
                if (group->IsDeleted())
                    continue;
                for (const std::unique_ptr<TAbuItem>& owned : group->Items()) {
                    TAbuItem& item = *owned;
                    if (!item.IsChanged())
                        continue;
                    // A living asset is written into its group. A deleted one first moves to the
                    // Papierkorb, and only when it is deleted from there does its row disappear.
                    if (!item.IsDeleted()) {
                        // The group that holds the asset now decides, so one that was shifted
                        // between groups gets the new number both in its record and in the column.
                        item.SetGRPID(group->GetID());
                        editOrAppend(assets, item.GetID());
                        assets.FieldByName(kFieldKst).SetInteger(item.GetKST());
                        assets.FieldByName(kFieldGrpId).SetInteger(group->GetID());
                        SetAssetRecord(assets, item);
                        assets.Post();
                    } else if (group->GetID() == kPapierkorbGroupId) {
                        // An asset that was never stored has no row, and then there is nothing to
                        // delete.
                        assets.SetFilter({{kFieldId, item.GetID()}});
                        if (!assets.Eof())
                            assets.Delete();
                    } else {
                        toPapierkorb(item, *group);
                    }
                    writtenItems.push_back(&item);
                }
            }
            assets.Close();
            rows.Close();
            transaction.Commit();
        }
        // Written: a second SaveChanges writes them no more.
        for (TAbuItem* item : writtenItems)
            item->SetFlags(item->GetFlags() & ~(kAbuNew | kAbuChanged));
        // A mark of deletion is not among the flags cleared, so deleted groups remain in m_loaded,
        // marked as such, until the next load.
        for (TAbuGroupe* group : groups)
            group->SetFlags(group->GetFlags() & ~(kGrpNew | kGrpChanged | kGrpHandled));
    });
    if (saved)
        platform::Ui().ProcessEvents();
}

void TAbus::ReportRepairedAsset(const QString& name)
{
    // Reporting goes by name, so each name is announced once for as long as this register lives,
    // and two assets of the same name share one warning.
    if (m_repairedAssets.contains(name))
        return;
    // Remembered before the message appears, so that a further report of the same asset while the
    // message is showing does not open a second one.
    m_repairedAssets << name;
    platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Anlagenbuchhaltung"),
                           QStringLiteral("Die Anlage >%1< enthält einen Betrag, der keine Zahl ist. Er wird als 0 "
                                          "gelesen; bitte prüfen Sie die Anlage.")
                                   .arg(name),
                               platform::MbOk);
}

// ------------------------------------------------------------ single assets

std::unique_ptr<TAbuItem> TAbus::LoadItem(std::int32_t id)
{
    // The asset stands alone: it is not part of m_loaded and belongs to the caller. The result is
    // null when the asset has no row and also when its group has none, since the Umlage has to
    // come from the group.
    db::Query query(Db());
    query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuTable))
                 + QStringLiteral("\n WHERE (ID = :ID)"));
    query.SetParam(QStringLiteral("ID"), id);
    query.Open();
    if (query.Eof())
        return nullptr;
    std::unique_ptr<TAbuItem> item =
        TAbuItem::CreateFromBlob(this, query.FieldByName(kFieldValues).AsBlob(), nullptr);
    // As in ItemFromRow, the columns win over the numbers in the record.
    item->SetGRPID(query.FieldByName(kFieldGrpId).AsInteger());
    item->SetID(query.FieldByName(kFieldId).AsInteger());
    item->SetKSTValue(query.FieldByName(kFieldKst).AsInteger());

    // The same query object is used again, so everything needed from the asset's row must have
    // been read before this point.
    query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuGroupTable))
                 + QStringLiteral("\n WHERE (ID = :ID)"));
    query.SetParam(QStringLiteral("ID"), item->GetGRPID());
    query.Open();
    if (query.Eof())
        return nullptr;
    const std::unique_ptr<TAbuGroupe> group =
        TAbuGroupe::CreateFromBlob(this, query.FieldByName(kFieldValues).AsBlob());
    item->SetUmlage(group->GetUmlage());
    return item;
}

std::int32_t TAbus::SaveItem(TAbuItem* item)
{
    // The result is the asset's id, or -1 for a null pointer and when the change is refused. The
    // row is written at once; the asset's flags and the objects in m_loaded are not touched.
    if (!item)
        return -1;
    const bool saved = m_model.Watcher().Change([&] {
        db::Table assets(Db(), FindWorkFile(kAbuTable));
        assets.SetFieldDefs(AssetFields());
        assets.Open();
        assets.SetFilter({{kFieldId, item->GetID()}});
        if (assets.Eof()) {
            assets.Append();
            assets.FieldByName(kFieldId).SetInteger(item->GetID());
            // GRPID is set only for a new row. An existing row keeps its group column, so this
            // method does not move an asset from one group to another.
            assets.FieldByName(kFieldGrpId).SetInteger(item->GetGRPID());
        } else {
            assets.Edit();
        }
        assets.FieldByName(kFieldKst).SetInteger(item->GetKST());
        SetAssetRecord(assets, *item);
        assets.Post();
        assets.Close();
    });
    return saved ? item->GetID() : -1;
}

void TAbus::RewriteGroupAssets(const TAbuGroupe& group)
{
    // The ids are gathered first and the query ends with its block, because LoadItem then reads
    // the same table for each id and SaveItem writes to it.
    std::vector<std::int32_t> ids;
    {
        db::Query query(Db());
        query.SetSql(QStringLiteral("SELECT ID FROM ") + db::QuoteIdentifier(FindWorkFile(kAbuTable))
                     + QStringLiteral(" WHERE (GRPID = :GRPID)"));
        query.SetParam(QStringLiteral("GRPID"), group.GetID());
        for (query.Open(); !query.Eof(); query.Next())
            ids.push_back(query.FieldByName(kFieldId).AsInteger());
    }
    std::vector<std::unique_ptr<TAbuItem>> differing;
    for (std::int32_t id : ids) {
        std::unique_ptr<TAbuItem> item = LoadItem(id);
        // The Umlage compared here is the one of the stored group row, which LoadItem has put into
        // the asset, whereas the Nutzungsdauer is the asset's own. Assets that agree in both are
        // left alone.
        if (!item || item->IsDeleted()
            || (item->GetUmlage() == group.GetUmlage() && item->GetNutzungsdauer() == group.GetNutzungsdauer()))
            continue;
        item->SetUmlage(group.GetUmlage());
        item->SetNutzungsdauer(group.GetNutzungsdauer());
        differing.push_back(std::move(item));
    }
    // When all assets agree already, the watcher is not asked for a change at all.
    if (differing.empty())
        return;
    m_model.Watcher().Change([&] {
        for (const std::unique_ptr<TAbuItem>& item : differing)
            SaveItem(item.get());
    });
}

void TAbus::MoveCostCentre(std::int32_t oldKst, std::int32_t newKst)
{
    // Renumbers the stored rows of assets and groups directly and leaves objects in m_loaded
    // alone. The two updates are separate statements without a transaction of their own, so a
    // caller who needs both or neither must have one running.
    if (oldKst == newKst)
        return;
    db::Query query(Db());
    for (const QString& table : {kAbuTable, kAbuGroupTable}) {
        query.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(FindWorkFile(table))
                     + QStringLiteral("\n SET KST = :KST\n WHERE (KST = :OLDKST)"));
        query.SetParam(QStringLiteral("KST"), newKst);
        query.SetParam(QStringLiteral("OLDKST"), oldKst);
        query.ExecSql();
    }
}

void TAbus::CopyVariant(int sourceSlot, int targetSlot)
{
    // A slot out of range or a copy onto itself does nothing. The check also ensures that only
    // existing column names get into the statement below.
    if (sourceSlot < 0 || sourceSlot >= calc::kVariSlotCount || targetSlot < 0 || targetSlot >= calc::kVariSlotCount
        || sourceSlot == targetSlot)
        return;
    db::Query query(Db());
    // For source 0 and target 2 this sets VARI2 = VARI0 in every row: a group is then in variant 2
    // exactly when it is in variant 0, and its earlier membership there is overwritten. The
    // records are not changed, as GroupFromRow reads the columns.
    query.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(FindWorkFile(kAbuGroupTable))
                 + QStringLiteral(" SET ") + VariColumn(targetSlot) + QStringLiteral(" = ")
                 + VariColumn(sourceSlot));
    query.ExecSql();
}

// ------------------------------------------------------------ run state

void TAbus::SetAVTableRows(int rowOfReport0, int rowOfReport5)
{
    m_avRow0 = rowOfReport0;
    m_avRow5 = rowOfReport5;
}

void TAbus::NextAVTableRow()
{
    // Both rows advance together, so the distance given in SetAVTableRows is kept.
    ++m_avRow0;
    ++m_avRow5;
}

TGrpCalcList& TAbus::EnsureGroupCalcList()
{
    // Made at the first call with the number of periods valid then, and the same list is returned
    // from there on, so results gathered in it survive between calls.
    if (!m_groupCalcList)
        m_groupCalcList = std::make_unique<TGrpCalcList>(m_model.Time().GetPeriodCount());
    return *m_groupCalcList;
}

TDDList& TAbus::CreateDDList()
{
    // Each call starts a fresh list and destroys the one before, so a reference from an earlier
    // call must no longer be used.
    m_ddList = std::make_unique<TDDList>(m_model.Time().GetPeriodCount());
    return *m_ddList;
}

void TAbus::FreeDDList()
{
    // Ends the list early; calling it without a list does no harm, but references from
    // CreateDDList are invalid afterwards.
    m_ddList.reset();
}

} // namespace finance
