/*
 * Converts a project's money amounts from one currency to another by dividing them by a rate.
 * Prepare looks up both currencies and the rate, FillLists works out which parameter units name
 * the old currency, and Run converts within one change of the project's watcher. Convert first
 * puts a copy of the data aside, then converts parameters and variant cubes and, in a full run,
 * stock, opening balance, financing and assets, in that order. An exception in a phase brings the
 * copy back and is passed on. The lists decide per parameter: one that is missing or unmarked
 * there keeps its amounts.
 */
#include "shell/currencychange.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "calc/run/project.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/horizon.h"
#include "calc/vari.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/dimensions.h"
#include "model/options.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/paramlist.h"
#include "structure/stock.h"
#include "structure/units.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <memory>

namespace shell {

namespace {

// Umlauts and other non-ASCII letters count as word characters; an underscore, a blank or a
// currency sign does not.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

void Divide(model::TRealList& values, Extended rate)
{
    for (int i = 0; i < values.Count(); ++i)
        values.SetItem(i, values.GetItem(i) / rate);
}

// The periods of the horizon only: a series read longer keeps the values
// beyond it.
void Divide(model::TRealList& series, int periods, Extended rate)
{
    // With 12 periods and a list of 20 values, indexes 0 to 11 are divided; with a list of 8
    // values all 8 are, because the smaller bound keeps the index inside the list.
    for (int i = 0; i < std::min(periods, int(series.Count())); ++i)
        series.SetItem(i, series.GetItem(i) / rate);
}

} // namespace

// Names are compared exactly, including case. The first match wins, and -1 tells Prepare that the
// currency is not in the table.
int CurrencyIndex(const model::TCurrencyTab& table, const QString& name)
{
    for (int i = 0; i < table.Count(); ++i)
        if (table.GetName(i) == name)
            return i;
    return -1;
}

// Finds the first place, from the given position on, where symbol stands free, or returns -1. A
// neighbouring letter or digit rules a hit out only if the symbol's own edge is a letter or digit
// too: DM is not found in DMX, while a sign such as € is found in 5€.
int FindSymbol(const QString& text, const QString& symbol, int from)
{
    // An empty symbol would match at each position, and front() and back() below need at least one
    // character.
    if (symbol.isEmpty())
        return -1;
    for (int p = text.indexOf(symbol, from); p >= 0; p = text.indexOf(symbol, p + 1)) {
        const int end = p + int(symbol.size());
        const bool freeBefore = p == 0 || !IsWordChar(text[p - 1]) || !IsWordChar(symbol.front());
        const bool freeAfter = end >= text.size() || !IsWordChar(text[end]) || !IsWordChar(symbol.back());
        if (freeBefore && freeAfter)
            return p;
    }
    return -1;
}

// Returns the unit with the old currency replaced, or an empty string when the unit does not
// depend on it. The currency must be the whole text or stand next to a slash with at most one
// blank between: DM becomes EUR, DM/t becomes EUR/t and kg/DM becomes kg/EUR, while "DM pro t" is
// not mapped.
QString MapUnit(const QString& unit, const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty())
        return {};
    int at = -1;
    if (unit == oldName) {
        at = 0;
    } else {
        // The currency right before the slash (a money amount per something),
        // then right after it (something per money unit).
        for (int p = FindSymbol(unit, oldName); p >= 0 && at < 0; p = FindSymbol(unit, oldName, p + 1)) {
            const QString after = unit.mid(p + oldName.size());
            const QString before = unit.left(p);
            if (after.startsWith(u'/') || after.startsWith(QStringLiteral(" /")) || before.endsWith(u'/')
                || before.endsWith(QStringLiteral("/ ")))
                at = p;
        }
    }
    if (at < 0)
        return {};
    QString mapped = unit;
    // The replacement goes by position and length, so the same letters inside another word stay:
    // DMX/DM becomes DMX/EUR.
    mapped.replace(at, oldName.size(), newName);
    return mapped;
}

// Chooses the divisor from the place of the new currency in the new unit. At the start, or not
// found at all, the rate itself applies; further on its reciprocal does, since an amount per money
// unit moves the other way. With a rate of 2, 10 DM/t become 5 EUR/t, and 3 kg/DM are divided by
// 0.5 and become 6 kg/EUR.
Extended ParameterFactor(const QString& newUnit, const QString& newName, Extended rate)
{
    const int p = FindSymbol(newUnit, newName);
    if (p <= 0)
        return rate;
    return 1.0L / rate;
}

// Divides the values, both anchors and both caps by f, which must not be 0. The loop serves curves
// whose values are entered; a computed curve gets its values again from the setters. Anchors and
// caps are all read before the first setter runs, so that none is picked up in a half-converted
// state.
void ConvertZD(model::TZD& zd, Extended f)
{
    model::TRealList& values = zd.Values();
    for (int i = 0; i < values.Count(); ++i)
        values.SetItem(i, values.GetItem(i) / f);
    // Each setter recomputes a computed curve from the anchors set so far.
    const Extended y1 = zd.GetValue1(), y2 = zd.GetValue2();
    const Extended capMin = zd.GetCapMin(), capMax = zd.GetCapMax();
    zd.SetValue1(y1 / f);
    zd.SetValue2(y2 / f);
    zd.SetCapMin(capMin / f);
    zd.SetCapMax(capMax / f);
}

// Visits each combination of dimension elements and asks factorOf for the divisor, passing element
// ids and not positions. A divisor of 0 leaves the cell as it is, and so does a cell that has no
// object or one that is not a TAleaZD.
void ConvertCube(model::TAlea& cube, const std::function<Extended(const std::vector<std::int32_t>&)>& factorOf)
{
    const model::TDimensionList& dims = cube.GetDimensionList();
    const int n = dims.Count();
    if (n == 0)
        return;
    std::vector<int> counts(std::size_t(n), 0);
    for (int d = 0; d < n; ++d) {
        counts[std::size_t(d)] = dims.GetDimension(d)->GetElementCount();
        // With one empty dimension there is no coordinate to visit. The stepping at the end of the
        // loop relies on this as well: an index raised to 1 would never equal a count of 0.
        if (counts[std::size_t(d)] == 0)
            return;
    }
    std::vector<int> index(std::size_t(n), 0);
    std::vector<std::int32_t> coordinate(std::size_t(n), 0);
    for (;;) {
        for (int d = 0; d < n; ++d)
            coordinate[std::size_t(d)] = dims.GetDimension(d)->GetElementId(index[std::size_t(d)]);
        const Extended f = factorOf(coordinate);
        if (f != 0) {
            const model::TCoordinateView view(coordinate.data(), coordinate.size());
            if (model::TAleaObject* object = cube.GetObject(view, false)) {
                // The guard hands the object back when the block is left, thus after SetObject has
                // used the cell and also when ConvertZD or SetObject throws.
                struct Release {
                    model::TAleaObject* o;
                    ~Release() { o->FreeIfOwned(); }
                } release{object};
                if (auto* cell = dynamic_cast<model::TAleaZD*>(object)) {
                    ConvertZD(cell->ZD(), f);
                    cube.SetObject(view, cell);
                }
            }
        }
        // Steps the index like an odometer, the last dimension fastest. With counts 2 and 3, the
        // index (0,2) overflows in the last place, which goes back to 0 and carries, giving (1,0);
        // after (1,2) the carry runs past the first place, d becomes -1 and the loop ends.
        int d = n - 1;
        while (d >= 0 && ++index[std::size_t(d)] == counts[std::size_t(d)]) {
            index[std::size_t(d)] = 0;
            --d;
        }
        if (d < 0)
            break;
    }
}

// Searches from the back, so the entry added last decides if an id occurs twice. An id that is not
// listed counts as not chosen.
bool TParameterListe::ConvertFlag(std::int32_t id) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->id == id)
            return it->convert != 0;
    return false;
}

// Searches in the same direction as ConvertFlag, so that flag and unit come from the same entry
// when an id occurs twice.
QString TParameterListe::NewUnit(std::int32_t id) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->id == id)
            return it->newUnit;
    return {};
}

ICurrencyProgress::~ICurrencyProgress() = default;

// ---------------------------------------------------------------- the copy aside

class TCurrencyChange::TBackup {
public:
    // Keeps the state before the conversion in three forms: byte arrays for options, parameter
    // lists and units, a value for the balance, and files for the two archives and the variant
    // slots. The files lie in a temporary folder that QTemporaryDir deletes with this object, so
    // Restore must be called while the object lives.
    explicit TBackup(calc::TProject& project)
        : m_project(project), m_folder(project.WorkFolder() + QStringLiteral("currency_XXXXXX")),
          m_balance(project.Bilanz().Values())
    {
        if (!m_folder.isValid())
            throw platform::EInOutError(QStringLiteral("Die Sicherung vor der Währungsumrechnung konnte nicht "
                                                       "angelegt werden."));
        m_options = project.Options().SaveToBytes();
        m_ktParams = project.KTParams().SaveToBytes();
        m_kstParams = project.KSTParams().SaveToBytes();
        m_globals = project.GlobalParams().SaveToBytes();
        m_units = project.Units().SaveToBytes();
        // The transaction database and the asset register live in tables:
        // their project archives are written and kept aside.
        project.TransactionDB().SaveToArchive();
        Keep(project.TransactionDB().GetArchiveFileName());
        project.AssetRegister().SaveToArchive();
        Keep(project.AssetRegister().GetArchiveFileName());
        calc::TVari& vari = project.Vari();
        // The shown variant is saved before the slot folders are copied, so that its copy holds
        // the state in memory and not an older one.
        vari.SaveVariant();
        for (int slot = 0; slot < calc::kVariSlotCount; ++slot) {
            // ConvertVariantCubes selects the other variants by the same test, so each of those it
            // rewrites has a copy here. The two conditions have to change together.
            if (!vari.Slot(slot).IsUsed() || !vari.Slot(slot).IsLoaded())
                continue;
            // One subfolder per slot keeps files with the same name in different slots apart.
            const QString target = m_folder.path() + QStringLiteral("/%1/").arg(slot);
            QDir().mkpath(target);
            CopyFiles(vari.GetSlotDir(slot), target);
            m_slots.push_back(slot);
        }
    }

    // Puts the kept state back, in an order that matters: global parameters are loaded before
    // their references are resolved, the balance follows the options, and files are in place
    // before the archives and the variant are loaded from them.
    void Restore()
    {
        // Everything kept was written in the model's own layout.
        const std::uint8_t version = m_project.ModelVersion();
        m_project.KTParams().LoadFromBytes(m_ktParams);
        m_project.KSTParams().LoadFromBytes(m_kstParams);
        m_project.GlobalParams().LoadFromBytes(m_globals);
        m_project.GlobalParams().ResolveReferences();
        m_project.Units().LoadFromBytes(m_units);
        m_project.Options().LoadFromBytes(m_options, version);
        // A model still at data version 5 writes neither the subscribed
        // capital's series nor the investment-grant pair into its options:
        // the balance comes back from its value as it was kept.
        m_project.Bilanz().StoreValues(m_balance);
        // The archives must be back on disk before the two LoadFromArchive calls, which would
        // otherwise read whatever the conversion left there.
        for (const QString& file : m_kept) {
            Put(file);
        }
        m_project.TransactionDB().LoadFromArchive();
        m_project.AssetRegister().LoadFromArchive();
        calc::TVari& vari = m_project.Vari();
        for (int slot : m_slots)
            CopyFiles(m_folder.path() + QStringLiteral("/%1/").arg(slot), vari.GetSlotDir(slot));
        // Loading comes after the slot folders are restored, so that converted cubes in memory are
        // replaced by the kept ones.
        vari.LoadVariant(vari.GetCurrentSlot());
        if (m_stockTaken) {
            structure::TRHBList& stock = m_project.RHBList();
            stock.LoadFromTable();
            // Articles are matched by their position in the list, not by an id. The double bound
            // keeps the index inside both lists if their lengths differ.
            for (std::size_t i = 0; i < m_stock.size() && int(i) < stock.Count(); ++i) {
                structure::TRHB* article = stock.GetArticle(int(i));
                article->SetStartStock(m_stock[i].start);
                article->SetAdditions(m_stock[i].additions);
            }
            stock.WriteAll();
        }
    }

    // The stock values as they are before the stock phase.
    void TakeStock()
    {
        structure::TRHBList& stock = m_project.RHBList();
        m_stock.clear();
        for (int i = 0; i < stock.Count(); ++i)
            m_stock.push_back({stock.GetArticle(i)->GetStartStock(), stock.GetArticle(i)->GetAdditions()});
        // Tells Restore that the stock phase was reached. If an earlier phase fails the flag is
        // still false, and the stock table is neither read nor written.
        m_stockTaken = true;
    }

private:
    // Only the file name is used, so the kept files need different names: QFile::copy does not
    // overwrite, and Keep would throw on the second of two equal names.
    QString Aside(const QString& file) const { return m_folder.path() + QStringLiteral("/") + QFileInfo(file).fileName(); }
    void Keep(const QString& file)
    {
        if (!QFile::copy(file, Aside(file)))
            throw platform::EInOutError(platform::FileWriteErrorText(Aside(file)));
        m_kept << file;
    }
    // The file is removed first because QFile::copy refuses an existing target.
    void Put(const QString& file) const
    {
        QFile::remove(file);
        if (!QFile::copy(Aside(file), file))
            throw platform::EInOutError(platform::FileWriteErrorText(file));
    }

    // Serves both directions, into the temporary folder and back. It takes the files directly in
    // the folder and does not descend into subfolders; target files of the same name are replaced,
    // and the first copy that fails throws.
    static void CopyFiles(const QString& from, const QString& to)
    {
        const QDir source(from);
        for (const QFileInfo& file : source.entryInfoList(QDir::Files)) {
            const QString target = QDir(to).filePath(file.fileName());
            QFile::remove(target);
            if (!QFile::copy(file.filePath(), target))
                throw platform::EInOutError(platform::FileWriteErrorText(target));
        }
    }

    // The amounts of one stock article; its place in m_stock is its index in the stock list.
    struct Article {
        Extended start;
        model::TRealList additions;
    };

    calc::TProject& m_project;
    QTemporaryDir m_folder;
    QByteArray m_options, m_ktParams, m_kstParams, m_globals, m_units;
    balance::TBilanzValues m_balance;
    // Slots that have a copy in the temporary folder; Restore writes back just these.
    std::vector<int> m_slots;
    // Original paths of the two archives; the path of each copy is derived from them by Aside.
    QStringList m_kept;
    std::vector<Article> m_stock;
    bool m_stockTaken = false;
};

// ---------------------------------------------------------------- the change

TCurrencyChange::TCurrencyChange(calc::TProject& project) : m_project(project) {}

// Sets names and rate only when both currencies and a rate between them exist. Otherwise it
// returns false with a German text in m_problem and leaves the earlier names and rate unchanged.
bool TCurrencyChange::Prepare(const QString& oldName, const QString& newName)
{
    const model::TCurrencyTab& table = m_project.CurrencyTab();
    const int oldIndex = CurrencyIndex(table, oldName);
    const int newIndex = CurrencyIndex(table, newName);
    m_problem.clear();
    if (oldIndex < 0 || newIndex < 0) {
        m_problem = QStringLiteral("Die Währung ist in der Währungstabelle nicht vorhanden.");
        return false;
    }
    // The rate is the number of old units in one new unit, since amounts are divided by it: with a
    // rate of 2, 300 old units become 150 new ones.
    const Extended rate = table.GetFactor(newIndex, oldIndex);
    // A factor of 0 means that no rate has been entered for this pair, and it could not serve as a
    // divisor either.
    if (rate == 0) {
        m_problem = QStringLiteral("Zwischen ") + oldName + QStringLiteral(" und ") + newName
                    + QStringLiteral(" ist kein Kurs festgelegt. Bitte tragen Sie zuerst einen Kurs in der "
                                     "Währungstabelle ein.");
        return false;
    }
    m_oldName = oldName;
    m_newName = newName;
    m_rate = rate;
    return true;
}

// Fills m_unitMap, which gives for the index of a unit in the old currency the index of its
// counterpart in the new one, or -1. The units of all three parameter lists are added first, so
// that MappedUnit can find them by name later.
void TCurrencyChange::BuildUnitMap()
{
    structure::TUnitList& units = m_project.Units();
    for (structure::TParamList* list :
         {static_cast<structure::TParamList*>(&m_project.KTParams()), static_cast<structure::TParamList*>(&m_project.KSTParams())})
        for (int i = 0; i < list->Count(); ++i)
            units.AddUnit(list->GetParam(i)->GetUnitName());
    for (int i = 0; i < m_project.GlobalParams().Count(); ++i)
        units.AddUnit(m_project.GlobalParams().GetParam(i)->GetUnitName());

    // The size is fixed before the loop adds converted units, so these get no entry of their own
    // and are not mapped again. If DM has index 0 and EUR is added at index 5, m_unitMap[0]
    // becomes 5.
    m_unitMap.assign(std::size_t(std::min(units.Count(), kMaxCurrencyUnits)), -1);
    m_mappedCount = 0;
    for (int u = 0; u < int(m_unitMap.size()); ++u) {
        const QString mapped = MapUnit(units.Units().at(u), m_oldName, m_newName);
        if (mapped.isEmpty())
            continue;
        units.AddUnit(mapped);
        const int index = units.IndexOf(mapped);
        // Units beyond the map's reach are not mapped.
        if (index < 0 || index >= kMaxCurrencyUnits)
            continue;
        m_unitMap[std::size_t(u)] = index;
        ++m_mappedCount;
    }
}

// Accepts an index outside the map, negative ones included, and answers -1 as for a unit without a
// counterpart. Callers therefore need no check of their own after a failed lookup.
int TCurrencyChange::MappedIndex(int unitIndex) const
{
    return unitIndex >= 0 && unitIndex < int(m_unitMap.size()) ? m_unitMap[std::size_t(unitIndex)] : -1;
}

// An empty result means that the unit stays as it is; FillLists derives the convert flag from
// that.
QString TCurrencyChange::MappedUnit(const QString& unit) const
{
    const structure::TUnitList& units = m_project.Units();
    const int mapped = MappedIndex(units.IndexOf(unit));
    return mapped < 0 ? QString() : units.Units().at(mapped);
}

// Builds the three lists anew from the current parameters, choosing each one whose unit has a
// counterpart. It needs the names set by Prepare and has to run before Run: with empty lists no
// parameter would be converted, and the cost centre parameters would lose their money flag.
void TCurrencyChange::FillLists()
{
    ClearLists();
    BuildUnitMap();
    const auto item = [this](std::int32_t kind, std::int32_t id, const QString& name, const QString& unit) {
        TParameterListenItem entry;
        entry.kind = kind;
        entry.id = id;
        entry.name = name;
        entry.oldUnit = unit;
        const QString mapped = MappedUnit(unit);
        entry.convert = mapped.isEmpty() ? 0 : 1;
        // An unchosen entry shows its old unit as the new one, so newUnit holds a usable text in
        // both cases.
        entry.newUnit = mapped.isEmpty() ? unit : mapped;
        return entry;
    };
    for (int i = 0; i < m_project.KTParams().Count(); ++i) {
        const structure::TParam* p = m_project.KTParams().GetParam(i);
        m_kt.Add(item(kCostUnitParam, p->GetId(), p->GetName(), p->GetUnitName()));
    }
    for (int i = 0; i < m_project.KSTParams().Count(); ++i) {
        const structure::TParam* p = m_project.KSTParams().GetParam(i);
        m_kst.Add(item(kCostCentreParam, p->GetId(), p->GetName(), p->GetUnitName()));
    }
    for (int i = 0; i < m_project.GlobalParams().Count(); ++i) {
        const structure::TGlobalParam* p = m_project.GlobalParams().GetParam(i);
        m_global.Add(item(kGlobalParam, p->GetId(), p->GetName(), p->GetUnitName()));
    }
}

void TCurrencyChange::ClearLists()
{
    m_kst.Clear();
    m_kt.Clear();
    m_global.Clear();
}

// Translates a list entry into a divisor for ConvertCube, where 0 means that the cell is not to be
// touched.
Extended TCurrencyChange::FactorFor(const TParameterListe& list, std::int32_t id) const
{
    if (!list.ConvertFlag(id))
        return 0;
    return ParameterFactor(list.NewUnit(id), m_newName, m_rate);
}

// Reports to both listeners, if present; onPhase gets the text even when there is no progress
// object.
void TCurrencyChange::Phase(ICurrencyProgress* progress, const QString& text)
{
    if (onPhase)
        onPhase(text);
    if (progress)
        progress->Phase(text);
}

// Needs a rate from a successful Prepare, because the phases divide by it without checking again.
bool TCurrencyChange::Run(bool full, ICurrencyProgress* progress)
{
    if (m_rate == 0)
        throw platform::Exception(QStringLiteral("Ohne Umrechnungskurs kann nicht umgerechnet werden."));
    // One change: the setters' own marks go with it.
    return m_project.Watcher().Change([&] { Convert(full, progress); });
}

void TCurrencyChange::Convert(bool full, ICurrencyProgress* progress)
{
    const int oldIndex = CurrencyIndex(m_project.CurrencyTab(), m_oldName);
    // The copy is made outside the try block: if this fails, nothing has been converted, progress
    // has not started, and the exception leaves without a Restore.
    TBackup backup(m_project);
    if (progress)
        progress->Start(full ? kFullMaximum : kParametersMaximum);
    try {
        ConvertParameters(full, progress);
        if (full) {
            Phase(progress, QStringLiteral("Lager"));
            // Must come directly before ConvertStock, since the copy taken at the start does not
            // contain the stock values.
            backup.TakeStock();
            ConvertStock();
            Phase(progress, QStringLiteral("Startbilanz"));
            ConvertOpeningBalance();
            // Finishing a financing item moves its share on the linked
            // asset; the asset phase divides the shares as they were before.
            TakeAssetShares();
            ConvertFinancing(progress);
            ConvertAssets(progress);
            Phase(progress, QStringLiteral("Anfangsbilanz"));
            RecomputeOpeningBalance();
        }
    } catch (...) {
        // The old state comes back before progress is finished and the exception is passed on, so
        // the caller sees the failure with the kept data in place.
        backup.Restore();
        if (full && oldIndex >= 0)
            m_project.CurrencyTab().SetCurrent(oldIndex);
        if (progress)
            progress->Finish();
        throw;
    }
    if (progress)
        progress->Finish();
}

// Converts units and cell values of the two parameter tables and the global parameters, then the
// cubes of the variants. The lists are the only source for what is chosen and for the new unit
// names.
void TCurrencyChange::ConvertParameters(bool full, ICurrencyProgress* progress)
{
    const auto convertTable = [this, progress](structure::TParamList& params, const TParameterListe& list) {
        for (int row = 0; row < params.Count(); ++row) {
            structure::TParam* p = params.GetParam(row);
            if (!list.ConvertFlag(p->GetId())) {
                // Only the cost-centre table drops the money flag of an
                // unchosen parameter.
                if (&list == &m_kst)
                    p->SetMoneyRelated(false);
                continue;
            }
            if (progress && &list == &m_kt)
                progress->Label(p->GetName());
            p->SetMoneyRelated(true);
            // The stored name may be cut to the maximum length, while the factor below is taken
            // from the full name in the list. A cut unit therefore cannot change the direction of
            // the conversion.
            p->SetUnitName(list.NewUnit(p->GetId()).left(structure::TParam::kMaxUnitNameLength));
            const Extended f = ParameterFactor(list.NewUnit(p->GetId()), m_newName, m_rate);
            for (int column = 0; column < params.GetPropertyCount(); ++column) {
                // A cell may be missing, and only cells in mode 1 have their time dynamics
                // divided.
                structure::TTabObject* cell = params.GetCell(row, column);
                if (cell && cell->GetCellMode() == 1)
                    ConvertZD(cell->GetZD(), f);
            }
        }
    };

    Phase(progress, QStringLiteral("Kostenstellen - Parameter"));
    convertTable(m_project.KSTParams(), m_kst);
    Phase(progress, QStringLiteral("Kostenträger - Parameter"));
    convertTable(m_project.KTParams(), m_kt);

    Phase(progress, QStringLiteral("Globale Parameter"));
    structure::TGlobalParamList& globals = m_project.GlobalParams();
    for (int i = 0; i < globals.Count(); ++i) {
        structure::TGlobalParam* p = globals.GetParam(i);
        if (!m_global.ConvertFlag(p->GetId()))
            continue;
        const QString unit = m_global.NewUnit(p->GetId());
        p->SetUnitName(unit);
        if (p->GetMode() == structure::TGlobalParam::kModeZD) {
            // Works on a copy and stores it with SetZD, so the parameter receives the curve only
            // when all its numbers are converted.
            model::TZD zd = p->GetZD();
            ConvertZD(zd, ParameterFactor(unit, m_newName, m_rate));
            p->SetZD(zd);
        }
    }

    ConvertVariantCubes(full);
}

// The shown variant is converted first, in memory. The cost centre and cost unit cubes get a
// divisor per parameter, found through the second coordinate as parameter id; the three cubes of a
// full run use the plain rate for each cell.
void TCurrencyChange::ConvertVariantCubes(bool full)
{
    // Every variant keeps its own time-dynamics cubes: each used variant is
    // loaded in turn, converted and saved; the shown one comes back at the end.
    calc::TVari& vari = m_project.Vari();
    const int shown = vari.GetCurrentSlot();
    const auto convertShown = [&] {
        ConvertCube(m_project.Cube(structure::kKSTZDCube),
                    [this](const std::vector<std::int32_t>& c) { return FactorFor(m_kst, c[1]); });
        ConvertCube(m_project.Cube(structure::kKTZDCube),
                    [this](const std::vector<std::int32_t>& c) { return FactorFor(m_kt, c[1]); });
        if (full) {
            const auto all = [this](const std::vector<std::int32_t>&) { return m_rate; };
            ConvertCube(m_project.Cube(structure::kGKZDCube), all);
            ConvertCube(m_project.Cube(structure::kEKZDCube), all);
            ConvertCube(m_project.Cube(structure::kKAZDCube), all);
        }
    };
    convertShown();
    std::vector<int> others;
    for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
        if (slot != shown && vari.Slot(slot).IsUsed() && vari.Slot(slot).IsLoaded())
            others.push_back(slot);
    // Without other variants the shown one simply stays loaded with its converted cubes; it is not
    // saved here.
    if (others.empty())
        return;
    // Saves the converted shown variant before another is loaded in its place. Without this the
    // last LoadVariant would bring back its unconverted cubes.
    vari.SaveVariant();
    for (int slot : others) {
        vari.LoadVariant(slot);
        convertShown();
        vari.SaveVariant();
    }
    vari.LoadVariant(shown);
}

// Reads the articles from their table, divides start stock and additions and writes them all back.
// A second call would divide again, so it belongs in one conversion exactly once.
void TCurrencyChange::ConvertStock()
{
    structure::TRHBList& stock = m_project.RHBList();
    stock.LoadFromTable();
    for (int i = 0; i < stock.Count(); ++i) {
        structure::TRHB* article = stock.GetArticle(i);
        article->SetStartStock(article->GetStartStock() / m_rate);
        model::TRealList additions = article->GetAdditions();
        for (int p = 0; p < additions.Count(); ++p)
            additions.SetItem(p, additions.GetItem(p) / m_rate);
        article->SetAdditions(additions);
    }
    stock.WriteAll();
}

} // namespace shell

namespace shell {

// Works on a copy of the balance values and hands it over in one piece with Apply, then converts
// the items of the option lists in place. Horizon series are divided only up to the period count,
// the items' own series over their full length.
void TCurrencyChange::ConvertOpeningBalance()
{
    balance::TBilanz& b = m_project.Bilanz();
    const Extended r = m_rate;
    const int periods = m_project.Time().GetPeriodCount();
    balance::TBilanzValues v = b.Values();
    // The per-period lines: their opening values and series.
    v.forderungen /= r;
    v.wertpapiere /= r;
    v.lieferungen /= r;
    for (model::TRealList& series : v.forderungenWertpapiere.series)
        Divide(series, periods, r);
    for (model::TRealList& series : v.tilgungen.series)
        Divide(series, periods, r);
    // This is a reference into v, so dividing through it, also for provisions.value further down,
    // changes the values passed to Apply.
    balance::TRSOptions& provisions = v.rueckstellungen;
    for (model::TRealList* series :
         {&provisions.aufloesung, &provisions.extraValues1, &provisions.extraValues2, &provisions.zufuehrung})
        Divide(*series, periods, r);
    // The lines with movements behind them: financial assets, products
    // stock, the capital reserve and the subscribed capital.
    for (balance::TMovementsValue* movements : {&v.finanz, &v.lager}) {
        movements->value /= r;
        Divide(movements->zugang, periods, r);
        Divide(movements->abgang, periods, r);
        Divide(movements->erloes, periods, r);
    }
    v.allgRuecklage.value /= r;
    Divide(v.allgRuecklage.zufuehrung, periods, r);
    Divide(v.allgRuecklage.aufloesung, periods, r);
    v.gezeichnetesKapital.value /= r;
    Divide(v.gezeichnetesKapital.aenderung, periods, r);
    Divide(v.gkAufloesung, periods, r);
    v.guthaben /= r;
    v.gewinnruecklagen /= r;
    v.gewinnvortrag /= r;
    v.jahresueberschuss /= r;
    provisions.value /= r;
    // The manual slots (source 1); the slots from data follow the converted
    // register and transactions at the end (RecomputeOpeningBalance).
    for (std::array<Extended, 2>* pair :
         {&v.beitraege, &v.zweckRuecklage, &v.sachanlagen, &v.kreditinstitute, &v.foerdermittel, &v.sonderposten})
        (*pair)[1] /= r;
    // Dividing by a rate above 0 keeps a line within its rules; a line that
    // broke one already (as a file may hold it) stops the conversion, and
    // everything is put back.
    const balance::TBilanz::TResult result = b.Apply(v);
    // The exception is caught in Convert, which restores the copy; the option lists below have not
    // been touched at that point.
    if (!result.message.isEmpty())
        throw platform::Exception(QStringLiteral("Die Anfangsbilanz kann nicht umgerechnet werden: ")
                                  + result.message);

    // Each item has its amount divided, then the further money fields of its class. The
    // dynamic_cast chain takes the first class that fits; an item of none of them has only its
    // amount changed.
    balance::TBilanzOptions& options = b.Options();
    for (int l = 0; l < options.Count(); ++l) {
        balance::TBilanzList& list = options.List(l);
        for (int i = 0; i < list.Count(); ++i) {
            balance::TBilanzObjectEx* item = list.Item(i);
            item->SetBetrag(item->GetBetrag() / r);
            if (auto* afa = dynamic_cast<balance::TAfaObject*>(item)) {
                // The contribution share is a percentage and stays.
                afa->SetFMRestwert(afa->GetFMRestwert() / r);
                afa->SetFMSumme(afa->GetFMSumme() / r);
                afa->SetRestbuchwert(afa->GetRestbuchwert() / r);
                Divide(afa->GetAbschreibungen(), r);
                Divide(afa->GetAufloesungen(), r);
            } else if (auto* be = dynamic_cast<balance::TBEObject*>(item)) {
                for (int k = 0; k < 2; ++k) {
                    be->SetRestwert(k, be->GetRestwert(k) / r);
                    // Either of the two series can be absent, so the pointer is tested before
                    // dividing.
                    if (model::TRealList* series = be->GetAufloesungen(k))
                        Divide(*series, r);
                }
            } else if (auto* fm = dynamic_cast<balance::TFMObject*>(item)) {
                fm->SetFMSumme(fm->GetFMSumme() / r);
                fm->SetFMRestwert(fm->GetFMRestwert() / r);
                Divide(fm->GetAufloesungen(), r);
            } else if (auto* loan = dynamic_cast<balance::TKreditObject*>(item)) {
                loan->SetRestschuld(loan->GetRestschuld() / r);
                Divide(loan->GetTilgungen(), r);
                Divide(loan->GetZinsen(), r);
            }
        }
    }
}

namespace {

// A converted value is stored as it is, as one change of the watcher: the
// conversion only divides amounts by a rate above 0, which breaks no rule an
// item kept, and an item that already broke one (read from a file) must not
// stay in the old currency.
template <class Item>
void StoreConverted(Item& item, const typename Item::TValue& value)
{
    // An unchanged value, such as an amount of 0, is not stored, so the watcher sees no change for
    // it.
    if (!(value == item.Values()))
        item.Watcher().Change([&] { item.StoreValues(value); });
}

} // namespace

// Converts one loan record, and is used for the loan itself and for its follow-ups. The manual
// lists are already in the new currency when ChangeAmount receives the new amount; the fee is
// divided only if the loan is restructured.
void TCurrencyChange::ConvertLoan(finance::TKreditValues& loan) const
{
    Divide(loan.manualRepayments.list, m_rate);
    Divide(loan.manualInterest.list, m_rate);
    loan.ChangeAmount(loan.amount / m_rate);
    if (loan.umschuldung.restructured)
        loan.umschuldung.fee /= m_rate;
}

void TCurrencyChange::ConvertFinancing(ICurrencyProgress* progress)
{
    finance::TVorgabenDB& db = m_project.TransactionDB();
    // Runs one kind of transaction through the database: select the kind, load its items, convert
    // them, save them. The kind must be set before loading, and SaveItems closes one kind before
    // the next is selected.
    const auto eachItem = [&db](int kind, const std::function<void(finance::TVorgabenObject&)>& convert) {
        db.SetKind(kind);
        for (auto& item : db.LoadItems())
            convert(*item);
        db.SaveItems();
    };
    Phase(progress, QStringLiteral("Beiträge"));
    eachItem(finance::TBeitrag::kKind, [this](finance::TVorgabenObject& item) {
        if (auto* contribution = dynamic_cast<finance::TBeitrag*>(&item)) {
            finance::TBeitragValues v = contribution->Values();
            v.amount /= m_rate;
            StoreConverted(*contribution, v);
        }
    });
    Phase(progress, QStringLiteral("Fördermittel"));
    eachItem(finance::TFoerder::kKind, [this](finance::TVorgabenObject& item) {
        // Only a subsidy given as a money amount is divided. A percentage of 30 has to remain 30
        // whatever the currency.
        auto* subsidy = dynamic_cast<finance::TFoerder*>(&item);
        // A share of its investment stays a share.
        if (!subsidy || subsidy->GetUnit() != finance::TFoerder::kUnitCurrency)
            return;
        finance::TFoerderValues v = subsidy->Values();
        v.amount /= m_rate;
        StoreConverted(*subsidy, v);
    });
    Phase(progress, QStringLiteral("Kredite"));
    eachItem(finance::TKredit::kKind, [this](finance::TVorgabenObject& item) {
        auto* loan = dynamic_cast<finance::TKredit*>(&item);
        if (!loan)
            return;
        finance::TKreditValues v = loan->Values();
        ConvertLoan(v);
        // The follow-ups count as long as each one before them is restructured,
        // each converted once.
        bool restructured = v.umschuldung.restructured;
        // The chain ends behind the first loan that is not restructured. If the loan and its first
        // follow-up are restructured and the second is not, both follow-ups are converted and a
        // third stays unchanged.
        for (finance::TKreditValues& next : v.followUps) {
            if (!restructured)
                break;
            ConvertLoan(next);
            restructured = next.umschuldung.restructured;
        }
        StoreConverted(*loan, v);
    });
    Phase(progress, QStringLiteral("Kontokorrentkredite"));
    eachItem(finance::TKKKredit::kKind, [this](finance::TVorgabenObject& item) {
        if (auto* credit = dynamic_cast<finance::TKKKredit*>(&item)) {
            finance::TKKKreditValues v = credit->Values();
            v.amount /= m_rate;
            v.initialDraw /= m_rate;
            StoreConverted(*credit, v);
        }
    });
}

// Divides the amounts of each asset in the register and saves it, then converts the assets under
// construction. Shares come from m_assetShares, so TakeAssetShares has to run before the financing
// phase.
void TCurrencyChange::ConvertAssets(ICurrencyProgress* progress)
{
    Phase(progress, QStringLiteral("Anlagen"));
    finance::TAbus& register_ = m_project.AssetRegister();
    register_.OpenItemQuery();
    try {
        // The ids run from 0 up to and including the last one and may have gaps, for which
        // LoadItem gives nothing.
        for (std::int32_t id = 0; id <= register_.GetLastAssetID(); ++id) {
            std::unique_ptr<finance::TAbuItem> asset = register_.LoadItem(id);
            if (!asset)
                continue;
            asset->SetInvest(asset->GetInvest() / m_rate);
            finance::TAbgang disposal = asset->GetAbgang();
            disposal.erloes /= m_rate;
            asset->SetAbgang(disposal);
            asset->SetEigenleistung(asset->GetEigenleistung() / m_rate);
            asset->SetBeitragsanteil(0, asset->GetBeitragsanteil(0) / m_rate);
            // The subsidy and loan shares as they stood before the financing
            // phase, so that what a linked item moved is not divided twice.
            Extended foerder = asset->GetFoerderanteil(0), kredit = asset->GetKreditanteil();
            // With a rate of 2 and a share of 1000 before the financing phase, a linked item may
            // already have moved it to 500. Dividing that would give 250; the remembered 1000
            // gives the right 500. An asset without an entry uses its current shares.
            if (const auto it = m_assetShares.find(id); it != m_assetShares.end()) {
                foerder = it->second.first;
                kredit = it->second.second;
            }
            asset->SetFoerderanteil(0, foerder / m_rate);
            asset->SetKreditanteil(kredit / m_rate);
            // Writing the asset back also writes the table's copies of
            // invest, own work and proceeds, so each is divided exactly once
            // here and no separate update of those columns follows.
            register_.SaveItem(asset.get());
        }
        register_.SaveChanges();
    } catch (...) {
        // The query opened above is closed on the failure path too, before Convert starts to
        // restore the register.
        register_.CloseItemQuery();
        throw;
    }
    register_.CloseItemQuery();

    Phase(progress, QStringLiteral("Anlagen im Bau"));
    ConvertAssetsUnderConstruction();
}

// Remembers subsidy and loan share of each asset by its id, replacing what an earlier run left in
// the map. The values are still in the old currency and are divided in ConvertAssets.
void TCurrencyChange::TakeAssetShares()
{
    m_assetShares.clear();
    finance::TAbus& register_ = m_project.AssetRegister();
    for (std::int32_t id = 0; id <= register_.GetLastAssetID(); ++id)
        if (std::unique_ptr<finance::TAbuItem> asset = register_.LoadItem(id))
            m_assetShares[id] = {asset->GetFoerderanteil(0), asset->GetKreditanteil()};
}

// Divides one column in each of two tables directly by SQL, as no objects are loaded for them. A
// table whose file does not exist is skipped.
void TCurrencyChange::ConvertAssetsUnderConstruction()
{
    // The balances and the transaction amounts live only in their tables;
    // a project without them has nothing under construction.
    finance::TAbus& register_ = m_project.AssetRegister();
    // Pairs each table with its amount column. The column names go into the SQL text unquoted, so
    // they have to be plain identifiers.
    const struct {
        const QString& table;
        const char* column;
    } amounts[] = {{finance::kAucTable, "saldo"}, {finance::kAucTransactionTable, "wert"}};
    for (const auto& amount : amounts) {
        const QString file = register_.FindWorkFile(amount.table);
        if (!QFileInfo(file).isFile())
            continue;
        const QString column = QString::fromLatin1(amount.column);
        platform::db::Query query(register_.Db());
        query.SetSql(QStringLiteral("UPDATE ") + platform::db::QuoteIdentifier(file) + QStringLiteral(" SET ") + column
                     + QStringLiteral(" = ") + column + QStringLiteral(" / :faktor"));
        // The rate is passed as a parameter and not as text, so no decimal separator has to be
        // formatted; it is narrowed to double for this.
        query.SetParam(QStringLiteral("faktor"), double(m_rate));
        query.ExecSql();
    }
}

// Has to be the last phase: ConvertOpeningBalance divides only the manual slots, and those from
// data reach the new currency by being derived again here from assets and transactions that are
// already converted.
void TCurrencyChange::RecomputeOpeningBalance()
{
    // The slots from data follow the converted register and transactions.
    m_project.Bilanz().UpdateFromData(nullptr, m_project.AssetRegister(), m_project.TransactionDB());
}

} // namespace shell
