/*
 * Holds the stock articles, each with a start stock and additions per period, keeps them in a
 * table of the working folder and feeds them into a calculation. Opening a project unpacks its
 * archive into that table, and saving packs it again. Edits reach the table through WriteAll,
 * which also gives new articles their ids. PrepareCalculation must build the stock levels before
 * Withdraw can take anything from them. m_asInTable tells whether the list still equals what was
 * last read, so that a needless reading can be skipped. Deleted rows are first marked and then
 * purged at the next write or read.
 */
#include "structure/stock.h"

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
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
#include "platform/uiservices.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "structure/roles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

namespace structure {

namespace db = platform::db;
using platform::EInOutError;

namespace {

const QString kFieldId = QStringLiteral("ID");
const QString kFieldName = QStringLiteral("NAME");
const QString kFieldStart = QStringLiteral("START");
const QString kFieldUsers = QStringLiteral("USERS");
const QString kFieldState = QStringLiteral("STATE");
const QString kFieldValues = QStringLiteral("VALUES");

const QString kInputTitle = QStringLiteral("Lager R,H und B");

constexpr int kStateValid = 0;
constexpr int kStateDeleted = 1;
constexpr int kExtendedSize = 10;

std::vector<db::FieldDef> StockFields()
{
    // Creating, reading and writing the table share this one list, so a change here must still fit
    // the tables inside saved projects.
    return {
        {kFieldId, db::FieldKind::Integer},   {kFieldName, db::FieldKind::String},
        {kFieldStart, db::FieldKind::Float},  {kFieldUsers, db::FieldKind::Integer},
        {kFieldState, db::FieldKind::Integer}, {kFieldValues, db::FieldKind::Blob},
    };
}

[[noreturn]] void BadStock()
{
    throw EInOutError(platform::ReadErrorText());
}

// A 10-byte extended that is a number: not an infinity or NaN, and no
// unnormal (an exponent without its integer bit), which the FPU refuses.
bool IsPlainExtended(const QByteArray& bytes, qint64 at)
{
    // Byte 9 holds the sign and the upper exponent bits, byte 8 the lower ones, and the top bit of
    // byte 7 is the integer bit. 1.0 has exponent 0x3FFF with that bit set and passes; exponent 0
    // passes without it, so zero is accepted.
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
    const int exponent = ((b[9] & 0x7F) << 8) | b[8];
    if (exponent == 0x7FFF)
        return false;
    return exponent == 0 || (b[7] & 0x80) != 0;
}

// Within the range of the 6-byte reals that the stock levels hold.
bool InLevelRange(Extended value)
{
    // NaN and infinities fail here too, so callers need no test of their own for them.
    return std::isfinite(value) && std::fabs(value) <= platform::Real48Max();
}

QString Quoted(const QString& name)
{
    return db::QuoteIdentifier(name);
}

// Starts a transaction on the alias unless one runs: a caller's transaction
// takes our work along.
class TOwnTransaction {
public:
    // The alias is asked once, here. Inside a caller's transaction m_transaction stays empty and
    // Commit does nothing, so the caller decides whether the work is kept.
    explicit TOwnTransaction(db::Database& base)
    {
        if (!base.InTransaction())
            m_transaction.emplace(base);
    }
    void Commit()
    {
        if (m_transaction)
            m_transaction->Commit();
    }

private:
    std::optional<db::Transaction> m_transaction;
};

} // namespace

// ------------------------------------------------------------ article

TRHB::TRHB(int periodCount) : m_additions(periodCount) {}

void TRHB::SetName(const QString& name)
{
    // Cut before the comparison, so that a long name that shortens to the stored one counts as no
    // change.
    const QString value = name.left(kMaxNameLength);
    if (value == m_name)
        return;
    m_name = value;
    m_changed = true;
}

void TRHB::SetUsers(std::int32_t users)
{
    // Leaves m_changed alone: AddUsers writes the counts to the table itself, so they are no
    // pending edit.
    m_users = std::max<std::int32_t>(users, 0);
}

void TRHB::SetStartStock(Extended value)
{
    if (!InLevelRange(value))
        throw platform::EOverflow(QStringLiteral("Der Anfangsbestand ist zu groß."));
    if (value == m_startStock)
        return;
    m_startStock = value;
    m_changed = true;
}

void TRHB::SetAdditions(const model::TRealList& additions)
{
    if (additions.Equals(&m_additions))
        return;
    m_additions = additions;
    m_changed = true;
}

Extended TRHB::GetValue(int period) const
{
    // A negative period stands for the start stock, so GetTotalValue(-1) sums the start stocks.
    // SetValue ignores a negative period instead.
    return period < 0 ? m_startStock : m_additions.GetItem(period);
}

void TRHB::SetValue(int period, Extended value)
{
    if (period < 0 || period >= m_additions.Count())
        return;
    const Extended old = m_additions.GetItem(period);
    // Raises for a value beyond the range, storing nothing.
    m_additions.SetItem(period, value);
    // Compared after reading back, since the list keeps values less precisely than Extended: a
    // difference lost in storing is no change.
    if (m_additions.GetItem(period) != old)
        m_changed = true;
}

model::TRealList TRHB::StockLevelsOf() const
{
    // A running sum: start stock 100 with additions 20, -50 and 10 gives 120, 70 and 80.
    // m_stockLevels is not touched, so a table built from this leaves the levels of a calculation
    // alone.
    model::TRealList levels(m_additions.Count());
    Extended level = m_startStock;
    for (int i = 0; i < levels.Count(); ++i) {
        level += m_additions.GetItem(i);
        levels.SetItem(i, level);
        // The next period starts from the level as it is kept.
        level = levels.GetItem(i);
    }
    return levels;
}

void TRHB::BuildStockLevels()
{
    m_stockLevels = std::make_unique<model::TRealList>(StockLevelsOf());
}

Extended TRHB::Withdraw(int period, Extended amount)
{
    // Without built levels, or for a period outside them, nothing is taken and the whole amount
    // goes back to the caller. Zero and negative amounts go back as they came.
    if (!m_stockLevels || amount <= 0 || period < 0 || period >= m_stockLevels->Count())
        return amount;
    // Levels 120, 70, 80 and 100 wanted at index 1: 70 are taken, the levels become 120, 0, 10,
    // and 30 go back. Taking lowers the later levels as well, which can push one below zero; such
    // a level counts as empty here.
    const Extended available = std::max<Extended>(m_stockLevels->GetItem(period), 0);
    const Extended taken = std::min(amount, available);
    if (taken > 0)
        for (int i = period; i < m_stockLevels->Count(); ++i)
            m_stockLevels->SetItem(i, m_stockLevels->GetItem(i) - taken);
    return amount - taken;
}

void TRHB::AdaptPeriods(int shift, int /*oldCount*/, int newCount)
{
    const int before = m_additions.Count();
    // Read before the shift, which may move another value to the last position.
    const Extended last = m_additions.GetItem(before - 1);
    if (shift != 0)
        m_additions.Shift(shift, shift < 0 ? last : 0);
    m_additions.SetCount(newCount);
    // Runs only when the horizon grows: with 3 additions and a newCount of 5, positions 3 and 4
    // repeat the old last addition. A shorter list has already been cut by SetCount.
    for (int i = before; i < newCount; ++i)
        m_additions.SetItem(i, last);
}

QByteArray TRHB::AdditionsToBlob() const
{
    QByteArray blob;
    platform::BinaryWriter writer(blob);
    // Four bytes of count, then ten bytes per addition, so 12 additions make 124 bytes.
    // AdditionsFromBlob reads this layout, and the two must change together.
    writer.WriteI32(m_additions.Count());
    for (int i = 0; i < m_additions.Count(); ++i)
        writer.WriteExtended(m_additions.GetItem(i));
    return blob;
}

model::TRealList TRHB::AdditionsFromBlob(const QByteArray& blob)
{
    platform::BinaryReader reader(blob);
    if (reader.Remaining() < 4)
        BadStock();
    const std::int32_t count = reader.ReadI32();
    // The count is bounded first and the product taken in 64 bits, so a damaged count can neither
    // overflow nor ask for a huge list. Bytes behind the last addition are ignored.
    if (count < 0 || count > kMaxAdditions || reader.Remaining() < qint64(count) * kExtendedSize)
        BadStock();
    model::TRealList additions(count);
    for (int i = 0; i < count; ++i) {
        // The raw bytes are tested while Pos still points at them, because ReadExtended moves on.
        if (!IsPlainExtended(blob, reader.Pos()))
            BadStock();
        const Extended value = reader.ReadExtended();
        if (!InLevelRange(value))
            BadStock();
        additions.SetItem(i, value);
    }
    return additions;
}

// ------------------------------------------------------------ list

TRHBList::TRHBList(TPlanModel& model) : m_model(model), m_folder(model.WorkFolder())
{
    // Made at construction, so that LoadFromTable and WriteAll have a table to open even before a
    // project is loaded.
    CreateTable();
}

TRHBList::~TRHBList() = default;

void TRHBList::CreateTable()
{
    m_asInTable = false;
    db::Table table(m_model.TvrBase(), GetTableFileName());
    table.SetFieldDefs(StockFields());
    table.CreateTable();
}

QString TRHBList::GetTableFileName() const
{
    // The name is simply appended, so m_folder must end with a separator.
    return m_folder + kStockTableName;
}

QString TRHBList::GetArchiveFileName() const
{
    return m_folder + kStockArchiveName;
}

TRHB* TRHBList::GetArticle(int position) const
{
    return position >= 0 && position < Count() ? m_articles[std::size_t(position)].get() : nullptr;
}

std::int32_t TRHBList::GetArticleId(int position) const
{
    const TRHB* article = GetArticle(position);
    return article ? article->m_id : -1;
}

QString TRHBList::GetArticleName(int position) const
{
    const TRHB* article = GetArticle(position);
    return article ? article->m_name : QString();
}

TRHB* TRHBList::FindArticleById(std::int32_t id) const
{
    return GetArticle(IndexOfId(id));
}

int TRHBList::IndexOfId(std::int32_t id) const
{
    // Articles never written share the id -1: none of them is meant.
    if (id < 1)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (m_articles[std::size_t(i)]->m_id == id)
            return i;
    return -1;
}

TRHB* TRHBList::Find(std::int32_t key, bool byId) const
{
    // With byId the key is an id, otherwise a position in the list; the position also reaches
    // articles that have no id yet.
    return byId ? FindArticleById(key) : GetArticle(key);
}

void TRHBList::AddUsers(std::int32_t key, bool byId, int delta)
{
    m_asInTable = false;
    TRHB* article = Find(key, byId);
    // With byId the row is updated even when the article is not in the list. By position, an
    // article never written has no row, and only its object changes.
    const std::int32_t id = byId ? key : (article ? article->m_id : -1);
    if (id >= 1 && QFileInfo(GetTableFileName()).isFile()) {
        db::Query query(m_model.TvrBase());
        // The statement adds to the stored count and stops at 0, as SetUsers does in memory: 2
        // users and a delta of -3 give 0 in both places.
        query.SetSql(QStringLiteral("UPDATE ") + Quoted(GetTableFileName()) + QStringLiteral(" SET ")
                     + Quoted(kFieldUsers) + QStringLiteral(" = MAX(0, ") + Quoted(kFieldUsers)
                     + QStringLiteral(" + :DELTA)\n WHERE (") + Quoted(kFieldId) + QStringLiteral(" = :ID)"));
        query.SetParam(QStringLiteral("DELTA"), delta);
        query.SetParam(QStringLiteral("ID"), id);
        query.ExecSql();
    }
    if (article) {
        // Added in 64 bits and cut to the 32-bit maximum, so the sum cannot wrap; SetUsers handles
        // the lower end.
        const qint64 users = qint64(article->m_users) + delta;
        article->SetUsers(std::int32_t(std::min<qint64>(users, std::numeric_limits<std::int32_t>::max())));
    }
}

void TRHBList::CountUse(std::int32_t articleId, int delta) noexcept
{
    // An exception leaving a noexcept function ends the program, so errors are shown here. The
    // caller does not learn of them.
    try {
        AddUsers(articleId, true, delta);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    } catch (const std::exception& e) {
        platform::ShowError(QString::fromUtf8(e.what()));
    }
}

Extended TRHBList::GetTotalValue(int period) const
{
    Extended total = 0;
    for (const auto& article : m_articles)
        total += article->GetValue(period);
    return total;
}

// ------------------------------------------------------------ table

TRHBList::TArticles TRHBList::ReadArticles(db::Database& base, const QString& tableFile)
{
    TArticles articles;
    db::Table table(base, tableFile);
    table.SetFieldDefs(StockFields());
    table.Open();
    std::unordered_set<std::int32_t> ids;
    bool hasDeleted = false;
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName(kFieldState).AsInteger() != kStateValid) {
            hasDeleted = true;
            continue;
        }
        auto article = std::make_unique<TRHB>(0); // the additions are read below
        article->m_id = table.FieldByName(kFieldId).AsInteger();
        // Accounts name an article by its id, so an id below 1 or a second row with the same id
        // makes the whole table unreadable instead of dropping a row.
        if (article->m_id < 1 || !ids.insert(article->m_id).second)
            BadStock();
        // The fields are filled directly, because SetName, SetStartStock and SetAdditions would
        // mark a freshly read article as changed.
        article->m_name = table.FieldByName(kFieldName).AsString();
        if (article->m_name.size() > TRHB::kMaxNameLength)
            BadStock();
        const double start = table.FieldByName(kFieldStart).AsFloat();
        if (!InLevelRange(start))
            BadStock();
        article->m_startStock = start;
        // Through SetUsers, so that a negative stored count becomes 0.
        article->SetUsers(table.FieldByName(kFieldUsers).AsInteger());
        article->m_additions = TRHB::AdditionsFromBlob(table.FieldByName(kFieldValues).AsBlob());
        articles.push_back(std::move(article));
    }
    // While the table still holds the file: the purge shares its connection.
    if (hasDeleted)
        PurgeDeletedRows(base, tableFile);
    table.Close();
    return articles;
}

void TRHBList::PurgeDeletedRows(db::Database& base, const QString& tableFile)
{
    // Every row that is not valid: a state the program never writes counts
    // as deleted, as the reader skips it.
    db::Query query(base);
    query.SetSql(QStringLiteral("DELETE FROM ") + Quoted(tableFile) + QStringLiteral("\n WHERE (")
                 + Quoted(kFieldState) + QStringLiteral(" <> :STATE)"));
    query.SetParam(QStringLiteral("STATE"), kStateValid);
    query.ExecSql();
}

void TRHBList::PurgeDeleted()
{
    PurgeDeletedRows(m_model.TvrBase(), GetTableFileName());
}

void TRHBList::LoadFromTable()
{
    m_asInTable = false;
    // ReadArticles returns a complete list or throws. After a failure the old articles are still
    // there, and m_asInTable stays false, so the next calculation reads again.
    m_articles = ReadArticles(m_model.TvrBase(), GetTableFileName());
    m_asInTable = true;
}

void TRHBList::WriteAll()
{
    m_asInTable = false;
    db::Database& base = m_model.TvrBase();
    const QString file = GetTableFileName();
    bool appended = false;
    {
        // Made before the transaction, so that on an error the transaction
        // is rolled back before the table closes (a closing table commits
        // what it holds).
        db::Table table(base, file);
        TOwnTransaction transaction(base);
        // Opened before the look for the highest id, so that the look and
        // the writes share one connection on the file.
        table.SetFieldDefs(StockFields());
        table.Open();
        // The automatic increment: after the highest id the table or the
        // list knows, rows marked deleted included, so no id comes back
        // while something may still name it.
        std::int32_t lastId = 0;
        {
            db::Query top(base);
            top.SetSql(QStringLiteral("SELECT MAX(") + Quoted(kFieldId) + QStringLiteral(") AS TOP FROM ")
                       + Quoted(file));
            top.Open();
            if (!top.Eof())
                lastId = top.FieldByName(QStringLiteral("TOP")).AsInteger();
        }
        // The list counts too, since an article may carry an id whose row is gone. With 7 as the
        // highest id and two articles at -1, the new rows get 8 and 9.
        for (const auto& article : m_articles)
            lastId = std::max(lastId, article->m_id);

        for (const auto& article : m_articles) {
            const TRHB& a = *article;
            // The filter leaves only the row with this id, so Eof means that the article has no
            // row.
            table.SetFilter({{kFieldId, a.m_id}});
            if (a.m_id >= 1 && !table.Eof()) {
                table.Edit();
            } else {
                // Only a new article needs a number above lastId; one that has an id is appended
                // under it even when lastId is at the limit.
                if (a.m_id < 1 && lastId == std::numeric_limits<std::int32_t>::max())
                    throw platform::EDatabaseError(
                        QStringLiteral("Die Tabelle \"%1\" kann keine weiteren Artikel aufnehmen.").arg(kStockTableName));
                table.Append();
                // An article whose row went keeps its id: accounts name it.
                table.FieldByName(kFieldId).SetInteger(a.m_id >= 1 ? a.m_id : ++lastId);
                appended = true;
            }
            table.FieldByName(kFieldName).SetString(a.m_name);
            table.FieldByName(kFieldStart).SetFloat(double(a.m_startStock));
            table.FieldByName(kFieldUsers).SetInteger(a.m_users);
            table.FieldByName(kFieldState).SetInteger(kStateValid);
            table.FieldByName(kFieldValues).SetBlob(a.AdditionsToBlob());
            table.Post();
        }
        // Inside the transaction, so that the marked rows vanish together with the writes or not
        // at all.
        PurgeDeleted();
        transaction.Commit();
        table.Close();
    }
    // The new ids stand only in the table, and reading it back brings them into the list. This
    // replaces the article objects, so pointers to them do not survive. Without a new article
    // m_asInTable stays false, and the next PrepareCalculation reads the table.
    if (appended)
        LoadFromTable();
}

void TRHBList::ClearArticles(bool writeFirst)
{
    // A write that throws leaves the list filled, because it is emptied only afterwards.
    if (writeFirst)
        WriteAll();
    m_articles.clear();
    m_asInTable = false;
}

void TRHBList::SetState(std::optional<std::int32_t> id, int state)
{
    m_asInTable = false;
    db::Query query(m_model.TvrBase());
    QString sql = QStringLiteral("UPDATE ") + Quoted(GetTableFileName()) + QStringLiteral(" SET ")
                  + Quoted(kFieldState) + QStringLiteral(" = :STATE");
    // Without an id there is no WHERE, and the state goes into each row of the table. DiscardEdits
    // uses this to bring back the rows marked as deleted.
    if (id)
        sql += QStringLiteral("\n WHERE (") + Quoted(kFieldId) + QStringLiteral(" = :ID)");
    query.SetSql(sql);
    query.SetParam(QStringLiteral("STATE"), state);
    if (id)
        query.SetParam(QStringLiteral("ID"), *id);
    query.ExecSql();
}

// ------------------------------------------------------------ project files

void TRHBList::LoadFromProject()
{
    db::Database& base = m_model.TvrBase();
    const QString file = GetTableFileName();
    // Comes first because both paths below create or replace this file.
    base.CheckClosed(file);
    const QString archive = GetArchiveFileName();
    if (!QFileInfo(archive).isFile()) {
        // A project without stock.
        CreateTable();
        m_articles.clear();
        // The fresh table and the empty list agree, so a calculation need not read.
        m_asInTable = true;
        return;
    }

    model::TStagedLoad stage(m_folder, QStringLiteral("LGR"));
    TArticles articles;
    try {
        // Up to MoveOver only the staged copy is touched, so an unreadable archive leaves the
        // working table and the list as they were. Platform errors of any kind end as the same
        // read error.
        stage.Unpack(archive);
        if (!stage.Has(kStockTableName))
            BadStock();
        // The staged copy loses its deleted rows before it takes the place
        // of the working table.
        db::Database check(db::Durability::Scratch);
        check.SetPath(stage.Folder());
        articles = ReadArticles(check, kStockTableName);
    } catch (const platform::Exception&) {
        BadStock();
    }

    // Everything read: the project's table takes the place of the working one.
    m_asInTable = false;
    stage.MoveOver(kStockTableName, file);
    m_articles = std::move(articles);
    m_asInTable = true;
    // Removed last, once the table stands in the working folder; SaveToProject packs the archive
    // anew.
    QFile::remove(archive);
}

void TRHBList::SaveToProject()
{
    // Written first, because the archive is packed from the files on disk and not from the list.
    WriteAll();
    m_model.TvrBase().CheckClosed(GetTableFileName());
    if (!model::PackArchive({GetTableFileName(), m_folder + kStockBlobName}, GetArchiveFileName(),
                            {.syncToDisk = false}))
        throw EInOutError(platform::WriteErrorText());
}

// ------------------------------------------------------------ the value

bool TRHBList::TArticleValue::operator==(const TArticleValue& other) const
{
    // The use count is not part of the value, so a count that changed meanwhile does not make two
    // values differ.
    return id == other.id && name == other.name && startStock == other.startStock
           && additions.Equals(&other.additions);
}

TRHBList::TArticleValue TRHBList::NewArticleValue(const QString& name) const
{
    // The id -1 marks an article that is not stored yet; StoreValues makes a new object for it.
    return TArticleValue{-1, name.left(TRHB::kMaxNameLength), 0, model::TRealList(m_model.Time().GetPeriodCount())};
}

TRHBList::TValue TRHBList::Values() const
{
    TValue value;
    for (const auto& article : m_articles)
        value.articles.push_back(
            TArticleValue{article->m_id, article->m_name, article->m_startStock, article->m_additions});
    return value;
}

model::TApplyResult<TRHBList::TRuleField> TRHBList::Check(const TValue& value) const
{
    using Result = model::TApplyResult<TRuleField>;
    // Serves twice: to refuse an id that occurs again in the value, and below to find the stored
    // articles that the value leaves out.
    std::vector<std::int32_t> kept;
    for (std::size_t i = 0; i < value.articles.size(); ++i) {
        const TArticleValue& article = value.articles[i];
        const TRuleField at{TRHBField::Article, int(i)};
        if (article.name.trimmed().isEmpty())
            return Result{QStringLiteral("Der Artikel braucht einen Namen."), {TRHBField::Name, at.position}};
        if (article.name.size() > TRHB::kMaxNameLength)
            return Result{QStringLiteral("Der Name eines Artikels darf höchstens %1 Zeichen lang sein.")
                              .arg(TRHB::kMaxNameLength),
                          {TRHBField::Name, at.position}};
        if (!InLevelRange(article.startStock))
            return Result{QStringLiteral("Der Anfangsbestand ist zu groß."), {TRHBField::Start, at.position}};
        // The additions are 6-byte reals already: only their number is open.
        if (article.additions.Count() > TRHB::kMaxAdditions)
            return Result{QStringLiteral("Ein Artikel hat höchstens %1 Zuführungen.").arg(TRHB::kMaxAdditions),
                          {TRHBField::Additions, at.position}};
        if (article.id != -1) {
            // An id that the list does not hold is refused as well, since StoreValues would make a
            // new article for it.
            if (!FindArticleById(article.id) || std::find(kept.begin(), kept.end(), article.id) != kept.end())
                return Result{QStringLiteral("Die Artikel sind nicht eindeutig."), at};
            kept.push_back(article.id);
        }
    }
    // The position reported here is one in the current list, because a deleted article has no
    // place in the value.
    for (int i = 0; i < Count(); ++i) {
        const TRHB& article = *m_articles[std::size_t(i)];
        if (article.m_users > 0 && article.m_id != -1 && std::find(kept.begin(), kept.end(), article.m_id) == kept.end())
            return Result{QStringLiteral("Der Artikel >%1< wird von Konten verwendet und kann nicht gelöscht werden.")
                              .arg(article.m_name),
                          {TRHBField::Delete, i}};
    }
    return {};
}

void TRHBList::StoreValues(const TValue& value)
{
    const int periods = m_model.Time().GetPeriodCount();
    TArticles articles;
    // With stored ids 1, 2, 3 and a value naming 3, -1, 1, articles collects 3, a new one and 1,
    // and article 2 is left over in m_articles.
    for (const TArticleValue& wanted : value.articles) {
        std::unique_ptr<TRHB> article;
        const int stored = wanted.id == -1 ? -1 : IndexOfId(wanted.id);
        if (stored >= 0) {
            // The object is moved over, so it keeps its id and its use count, which the value does
            // not carry. Its emptied slot is erased at once, because the next IndexOfId would
            // otherwise follow a null pointer.
            article = std::move(m_articles[std::size_t(stored)]);
            m_articles.erase(m_articles.begin() + stored);
        } else {
            article = std::make_unique<TRHB>(periods);
        }
        article->SetName(wanted.name);
        article->SetStartStock(wanted.startStock);
        article->SetAdditions(wanted.additions);
        // The setters may have marked the article, but WriteAll below stores it, so nothing is
        // pending.
        article->m_changed = false;
        articles.push_back(std::move(article));
    }
    // What is left was deleted: its rows go when everything is written.
    for (const auto& article : m_articles)
        if (article->m_id >= 1)
            SetState(article->m_id, kStateDeleted);
    m_articles = std::move(articles);
    m_asInTable = false;
    // Purges the rows marked just before, so the marking has to come first.
    WriteAll();
}

model::TApplyResult<TRHBList::TRuleField> TRHBList::Apply(const TValue& value)
{
    return model::ApplyEdit(m_model.Watcher(), *this, value);
}

// ------------------------------------------------------------ editing

std::optional<QString> TRHBList::AskName(const QString& prompt, const QString& initial) const
{
    std::optional<QString> answer = platform::Ui().InputText(kInputTitle, prompt, initial);
    if (!answer)
        return std::nullopt;
    // The test ignores surrounding spaces, but the name is returned with them. To the caller a
    // blank answer looks the same as a cancelled one.
    if (answer->trimmed().isEmpty()) {
        platform::ShowInfo(QStringLiteral("Der Artikel braucht einen Namen."));
        return std::nullopt;
    }
    return answer->left(TRHB::kMaxNameLength);
}

bool TRHBList::NewArticle()
{
    if (!m_model.Watcher().MayChange())
        return false;
    const std::optional<QString> name = AskName(QStringLiteral("Name des neuen Artikels : "), QString());
    if (!name)
        return false;
    auto article = std::make_unique<TRHB>(m_model.Time().GetPeriodCount());
    // Set directly, since m_listChanged already reports the new article. Its row and id come with
    // WriteAll; until then its id is -1.
    article->m_name = *name;
    m_articles.push_back(std::move(article));
    m_asInTable = false;
    m_listChanged = true;
    return true;
}

bool TRHBList::RenameArticle(int position)
{
    TRHB* article = GetArticle(position);
    if (!article || !m_model.Watcher().MayChange())
        return false;
    const std::optional<QString> name = AskName(QStringLiteral("Neuer Name des Artikels : "), article->m_name);
    if (!name)
        return false;
    // Marked, so that the dialog's OK reports the new name as a change.
    article->SetName(*name);
    return true;
}

bool TRHBList::DeleteArticle(int position)
{
    const TRHB* article = GetArticle(position);
    // An article that accounts still use is refused without a message, before any question is
    // asked.
    if (!article || article->m_users > 0 || !m_model.Watcher().MayChange())
        return false;
    if (!platform::Confirm(QStringLiteral("Soll der Artikel >") + article->m_name
                           + QStringLiteral("< wirklich gelöscht werden?,")))
        return false;
    // The row first: when it cannot be marked, the article stays.
    if (article->m_id >= 1)
        SetState(article->m_id, kStateDeleted);
    // The row is only marked so far, so DiscardEdits can still bring the article back.
    m_articles.erase(m_articles.begin() + position);
    m_asInTable = false;
    m_listChanged = true;
    return true;
}

bool TRHBList::ConfirmEdits()
{
    // New and deleted articles show in m_listChanged, altered ones in their own m_changed. Both
    // are needed, as a deleted article is no longer there to carry a mark.
    bool changed = m_listChanged;
    for (const auto& article : m_articles)
        changed = changed || article->m_changed;
    if (!changed)
        return false;
    if (!m_model.Watcher().Change([&] {
            for (const auto& article : m_articles)
                article->m_changed = false;
            WriteAll();
        }))
        return false;
    // Reached only when Change answered true; otherwise the mark stays and the list still counts
    // as edited.
    m_listChanged = false;
    return true;
}

void TRHBList::DiscardEdits()
{
    // Must come before the reading, which purges marked rows and would remove the deleted articles
    // for good. The reading then drops new articles and altered values from the list.
    SetState(std::nullopt, kStateValid);
    LoadFromTable();
    m_listChanged = false;
}

// Answers 1 after a plain edit, the list position of a chosen article, -1 when the chosen entry is
// no valid one, and -2 when the dialog was cancelled or nothing is to be assigned.
int TRHBList::EditArticles(bool plain, std::int32_t currentArticleId)
{
    m_listChanged = false;
    m_pickMode = !plain;
    // Whatever way the dialog ends, no mark of it stays for the next one.
    struct TReset {
        TRHBList& list;
        ~TReset()
        {
            list.m_listChanged = false;
            list.m_pickMode = false;
        }
    } reset{*this};

    TRHBEditRequest request;
    request.list = this;
    request.pickMode = !plain;
    request.currentArticleId = currentArticleId;
    // The dialog applied what it changed; a cancelled one changed nothing.
    if (!platform::Ui().Edit(kRHBEditorKind, request))
        return -2;
    if (plain)
        return 1;
    if (!request.assign)
        return -2;
    // The table keeps the order of the list, so the position survives the
    // reading that gives new articles their ids.
    const int position = request.chosenEntry - 1;
    // Entries count from 1: entry 3 is position 2, and entry 0 gives -1.
    return position >= 0 && position < Count() ? position : -1;
}

int TRHBList::EditPlain()
{
    LoadFromTable();
    struct TLetGo {
        TRHBList& list;
        // Empties the list on each way out, an exception included, and writes nothing.
        ~TLetGo() { list.ClearArticles(false); }
    } letGo{*this};
    return EditArticles(true, -1);
}

// ------------------------------------------------------------ calculation

void TRHBList::PrepareCalculation()
{
    // The table decides; a list that holds what it read of it, unchanged,
    // would only be read again.
    if (!m_asInTable || std::any_of(m_articles.begin(), m_articles.end(), [](const auto& a) { return a->m_changed; }))
        LoadFromTable();
    // Built anew for each run, so that what an earlier run withdrew is back in stock.
    for (const auto& article : m_articles)
        article->BuildStockLevels();
}

Extended TRHBList::Withdraw(std::int32_t key, bool byId, Extended amount, int period)
{
    TRHB* article = Find(key, byId);
    // An unknown article covers nothing, so the caller gets the full amount back.
    return article ? article->Withdraw(period, amount) : amount;
}

void TRHBList::PostToResultTables(const calc::TCalcResults* results) const
{
    // Either table may be absent. The helper add skips a null table, so the start stock and the
    // balance rows below need no test of their own.
    calc::TKumuFeld* balance = calc::FindResultTable(results, calc::kReportPlanbilanz);
    calc::TKumuFeld* liquid = calc::FindResultTable(results, calc::kReportLiquiditaet);
    if (!balance && !liquid)
        return;
    const int periods = m_model.Time().GetPeriodCount();
    const calc::TVari& vari = m_model.Vari();
    const auto add = [](calc::TKumuFeld* table, std::initializer_list<int> rows, int column, Extended value) {
        if (table)
            for (int row : rows)
                table->AddValue(row, column, value);
    };
    for (const auto& article : m_articles) {
        // "AKTIVA", "B. Umlaufvermögen", "I.  Vorräte", "1. R, H, und B".
        if (article->m_startStock != 0)
            add(balance, {1, 5, 6, 7}, vari.GetColumn(1), article->m_startStock);
        const model::TRealList& additions = article->m_additions;
        // Periods count from 1 for the columns and from 0 in the list. An article with fewer
        // additions than the horizon posts only those it has.
        for (int p = 1; p <= periods && p <= additions.Count(); ++p) {
            const Extended v = additions.GetItem(p - 1);
            if (v == 0)
                continue;
            // For v = 50, balance rows 6 and 7 rise by 50 and row 11 falls by 50; rows 1 and 5 are
            // left out, as the two cancel there. The liquidity table gets -50 in rows 12, 21 and
            // its last row. For v = -30 its rows 4, 11 and the last one get +30.
            const int c = vari.GetColumn(p);
            // Stock bought is money gone from the bank balance, and back.
            add(balance, {6, 7}, c, v);
            add(balance, {11}, c, -v);
            if (!liquid)
                continue;
            // "AUSZAHLUNGEN", "sonstige Auszahlungen" or "EINZAHLUNGEN",
            // "sonstige Einzahlungen"; then the balance in the last row.
            if (v > 0)
                add(liquid, {12, 21}, c, -v);
            else
                add(liquid, {4, 11}, c, -v);
            add(liquid, {liquid->GetRowCount()}, c, -v);
        }
    }
}

void TRHBList::AdaptPeriods(int shift, int oldCount, int newCount)
{
    // The table is the basis here, so unsaved changes in the list are dropped.
    LoadFromTable();
    for (const auto& article : m_articles)
        article->AdaptPeriods(shift, oldCount, newCount);
    // Writes the adapted additions and leaves the list empty, so a later use has to load it again.
    ClearArticles(true);
}

void TRHBList::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    // Works on articles read separately from the table, so the loaded list stays as it is. Start
    // stocks belong to no period and are not marked.
    for (const auto& article : ReadArticles(m_model.TvrBase(), GetTableFileName()))
        periods.Mark(article->GetAdditions());
}

// ------------------------------------------------------------ the stock table

std::unique_ptr<calc::TKumuFeld> TRHBList::BuildTable() const
{
    return BuildTable(m_model, m_articles);
}

std::unique_ptr<calc::TKumuFeld> TRHBList::BuildTable(const TValue& value) const
{
    const int periods = m_model.Time().GetPeriodCount();
    // Temporary articles, so that a value still being edited can be shown without touching the
    // stored list.
    TArticles articles;
    for (const TArticleValue& wanted : value.articles) {
        auto article = std::make_unique<TRHB>(periods);
        article->m_name = wanted.name;
        article->m_startStock = wanted.startStock;
        article->m_additions = wanted.additions;
        articles.push_back(std::move(article));
    }
    return BuildTable(m_model, articles);
}

std::unique_ptr<calc::TKumuFeld> TRHBList::BuildTable(TPlanModel& model, const TArticles& articles)
{
    if (articles.empty())
        return nullptr;
    auto table = std::make_unique<calc::TKumuFeld>();
    // The parameter model does not hide the namespace here: a name before "::" is looked up only
    // among namespaces and types.
    const model::TTime& time = model.Time();
    const int periods = time.GetPeriodCount();
    for (int period = 0; period < periods; ++period)
        table->AddColumn(0, time.PeriodToText(period, true), true);
    table->AddRow(0, model::AppendCurrencyUnit(QStringLiteral("GESAMT"), model.CurrencyUnit()));
    // Row 1 is the total; the ++row below puts the first article into row 2 and the second into
    // row 3.
    int row = 1;
    for (const auto& article : articles) {
        table->AddRow(0, model::AppendCurrencyUnit(article->m_name, model.CurrencyUnit()));
        model::TRealList levels = article->StockLevelsOf();
        // A row takes no series longer than its columns.
        levels.SetCount(periods);
        table->AddValues(++row, &levels, 1, 1);
        // The same levels go into the total, so levels of 120 and 30 in a period show as 150.
        table->AddValues(1, &levels, 1, 1);
    }
    // Only after the last AddValues, because removing rows would shift the row numbers counted
    // above.
    table->RemoveEmptyRows(model.PropertyObject().IsSuppressZeroRows());
    return table;
}

void TRHBList::ShowTable() const
{
    ShowTable(m_model, BuildTable());
}

void TRHBList::ShowTable(const TValue& value) const
{
    ShowTable(m_model, BuildTable(value));
}

void TRHBList::ShowTable(TPlanModel& model, std::unique_ptr<calc::TKumuFeld> table)
{
    // A single row would be the total without an article; an empty list arrives as nullptr.
    if (!table || table->GetRowCount() < 2)
        return;
    model.TableWindows().ShowTable(kTableWindowKind, kTableTitle, std::move(table));
}

// ------------------------------------------------------------ the current model

TRHBList& RHBList()
{
    return CurrentModel().RHBList();
}

} // namespace structure
