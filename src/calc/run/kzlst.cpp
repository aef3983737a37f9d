/*
 * Turns "KZ.LST" into reference entries and joins them with the model's own objects into one
 * catalogue that maps names to formula handles and back. The bytes are parsed into a flat list in
 * which a category marker stands before its entries; the catalogue builder regroups that list and
 * then appends the values of single nodes. A table or node value is one 32-bit number made of two
 * signed halves, and the key-figure list translates it to and from a handle. The same file format
 * can also be generated from the report layouts.
 */
#include "calc/run/kzlst.h"

#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/keyfigures.h"
#include "model/currency.h"
#include "model/tree.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>

namespace calc {

using structure::TReferenceEntry;
using structure::TReferenceList;

namespace {

// Held in a function-local static, so the string is constructed on first use and does not depend
// on the order in which source files are initialised.
QString& KZListOverride()
{
    static QString fileName;
    return fileName;
}

const QString kEntrySeparator = QStringLiteral(" : ");

// Calls visit for the tree's nodes in pre-order, the root first.
void ForEachNode(model::TNode* node, const std::function<void(model::TNode&)>& visit)
{
    // A structure without a root is skipped, so it adds nothing to the catalogue.
    if (!node)
        return;
    visit(*node);
    for (int i = 0; i < node->ChildCount(); ++i)
        ForEachNode(node->GetChild(i), visit);
}

// The id ends up in the high half of an encoded value, where only 16 bits of it survive. A node
// without structure data answers -1.
std::int32_t NodeId(const model::TNode& node)
{
    const structure::TNodeData* data = structure::NodeDataOf(&node);
    return data ? data->GetId() : -1;
}

} // namespace

// Both halves pass through uint16_t, so the sign bits of a negative low half cannot spill into the
// high half: (3, -7) gives 3 * 65536 + 65529 = 262137. Higher bits of either argument are dropped
// silently, so callers must stay within -32768 to 32767.
std::int32_t EncodeKZValue(int high, int low)
{
    return std::int32_t((std::uint32_t(std::uint16_t(high)) << 16) | std::uint16_t(low));
}

// ------------------------------------------------------------ "KZ.LST"

TReferenceList ParseKZList(const QByteArray& bytes)
{
    TReferenceList list;
    // Stays in force from one category record to the next. Entries before the first category find
    // it empty and get the bare separator as their prefix.
    QString prefix;
    for (qsizetype at = 0; at < bytes.size(); at += kKZListRecordSize) {
        // The length byte takes one byte of the block, hence the - 1. A last block of 100 bytes
        // leaves 99 characters, so a length byte of 120 is cut to 99 and nothing past the end of
        // the array is read.
        const qsizetype available = std::min<qsizetype>(kKZListRecordSize, bytes.size() - at) - 1;
        const qsizetype length = std::min<qsizetype>(quint8(bytes[at]), std::max<qsizetype>(available, 0));
        const QString record = platform::FromCp1252(bytes.constData() + at + 1, length);
        if (record.isEmpty())
            continue;
        if (record.startsWith(QLatin1Char('['))) {
            const qsizetype close = record.indexOf(QLatin1Char(']'), 1);
            const QString name = close < 0 ? QString() : record.mid(1, close - 1);
            // Without "]" the text after "[" is still searched for a prefix. "[Planbilanz](BIL)"
            // gives the name "Planbilanz", the rest "(BIL)" and the prefix "BIL"; the last
            // character is dropped whatever it is.
            const QString rest = close < 0 ? record.mid(1) : record.mid(close + 1);
            const qsizetype open = rest.indexOf(QLatin1Char('('));
            if (open < 0) {
                prefix.clear();
            } else {
                const QString afterOpen = rest.mid(open + 1);
                prefix = afterOpen.left(std::max<qsizetype>(afterOpen.size() - 1, 0));
            }
            // The marker's prefix is empty, which an entry's never is, since it holds at least
            // part of the separator. BuildKZCatalogue tells the two apart by this.
            list.push_back(TReferenceEntry{0, QString(), name.left(255), kKZCategory});
            continue;
        }
        const qsizetype open = record.indexOf(QLatin1Char('('));
        if (open < 0)
            continue;
        bool isNumber = false;
        // "Planbilanz (57)" has 15 characters with "(" at position 11, so mid(12, 2) yields "57".
        const int code = record.mid(open + 1, record.size() - open - 2).trimmed().toInt(&isNumber);
        // The code goes into the high half of the value.
        if (!isNumber || code < -32768 || code > 32767)
            continue;
        // The blank before "(" goes too; a record that begins with "(" gets an empty text. With 0
        // in the low half the value can never equal kKZCategory, whose bits are all set.
        const QString text = record.left(std::max<qsizetype>(open - 1, 0));
        list.push_back(TReferenceEntry{0, (prefix + kEntrySeparator).left(10), text, EncodeKZValue(code, 0)});
    }
    return list;
}

TReferenceList ReadKZList(const QString& fileName)
{
    const QString path = fileName.isEmpty() ? KZListFileName() : fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileOpenErrorText(path));
    // Tested before reading, so that an oversized file is not loaded into memory.
    if (file.size() > kMaxKZListSize)
        throw platform::EInOutError(QStringLiteral("Die Datei >%1< ist zu groß.").arg(path));
    // Asks for one byte more than allowed, so that a file which grew after the size check fails
    // the test below instead of being cut without notice.
    const QByteArray bytes = file.read(kMaxKZListSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxKZListSize)
        throw platform::EInOutError(platform::ReadErrorText());
    return ParseKZList(bytes);
}

QString KZListFileName()
{
    if (!KZListOverride().isEmpty())
        return KZListOverride();
    // Worked out anew on each call while no other name is set; applicationDirPath needs an
    // existing application object.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + kKZListName;
}

void SetKZListFileName(const QString& fileName)
{
    KZListOverride() = fileName;
}

// Walks the codes 1 to 97, whose ranges join without gap or overlap, and names each entry after
// the row that KeyFigureTableRow assigns to its code. A code that leads to no table or no row
// raises an exception, so a partial list is never returned.
QByteArray MakeKZListBytes()
{
    struct TCategory {
        const char* name;
        const char* prefix;
        int first, last;
    };
    // The code ranges of the table values, one category each.
    static constexpr TCategory kCategories[] = {
        {"Kapitalflußrechnung", "KFR", 1, 14},
        {"Liquiditätsplan", "LIQ", 15, 36},
        {"Gewinn- und Verlustrechnung", "GuV", 37, 56},
        {"Planbilanz", "BIL", 57, 83},
        {"Kostenarten", "KOA", 84, 87},
        {"Beiträge", "BEI", 88, 88},
        {"Fördermittel", "FÖM", 89, 89},
        {"Investitionsplan", "INV", 90, 90},
        {"Kredite", "KRE", 91, 91},
        {"Schuldendienst", "SD", 92, 94},
        {"Tilgungsplan", "TIL", 95, 95},
        {"Zinsplan", "ZIN", 96, 96},
        {"Anlagevermögen", "AV", 97, 97},
    };
    // The fixed rows are all the codes reach; report 6 wants an account tree
    // with a root behind them.
    TLayoutItemLists items;
    items.accounts.push_back(TLayoutNode{1, -1, QStringLiteral("Kostenarten")});
    // The unit appended to an empty text serves as the suffix to cut from the captions below. If
    // it is empty, the cut removes nothing.
    const QString unit = model::AppendCurrencyUnit(QString(), items.CurrencyUnit());

    QByteArray bytes;
    const auto record = [&](const QString& text) {
        // Cut after the conversion, because the length byte counts Windows-1252 bytes and holds
        // 255 at most. With that byte in front a block has no more than 256 bytes, so resize only
        // ever pads it.
        QByteArray block = platform::ToCp1252(text).left(255);
        block.prepend(char(quint8(block.size())));
        block.resize(kKZListRecordSize, '\0');
        bytes += block;
    };
    for (const TCategory& category : kCategories) {
        record(QStringLiteral("[%1](%2)").arg(QString::fromUtf8(category.name), QString::fromUtf8(category.prefix)));
        std::unique_ptr<TKumuFeld> table;
        QStringList used;
        for (int code = category.first; code <= category.last; ++code) {
            const TKeyFigureTableRow where = KeyFigureTableRow(code);
            // Made at the first code of a category and reused for the others, so all codes of one
            // range must belong to the same report: the row of a later code is looked up in this
            // table.
            if (!table) {
                table = MakeReportTable(where.report, items);
                if (!table)
                    throw platform::Exception(QStringLiteral("Bericht %1 hat keine Tabelle.").arg(where.report));
                table->ExpandAll();
            }
            const model::TNode* node = where.row <= table->GetRowCount() ? table->GetRowNode(where.row) : nullptr;
            if (!node)
                throw platform::Exception(QStringLiteral("Bericht %1 hat keine Zeile %2.").arg(where.report).arg(where.row));
            QString caption = node->GetCaption();
            if (caption.endsWith(unit))
                caption.chop(unit.size());
            // "(" would end the name; a name twice in a category would name
            // only its first row.
            caption.replace(QLatin1Char('('), QLatin1Char('/')).replace(QLatin1Char(')'), QLatin1Char('/'));
            caption = caption.simplified();
            // A caption "Summe" met again under a parent "Aktiva" becomes "Summe, Aktiva". A
            // repeated row without a parent keeps its caption.
            if (used.contains(caption) && node->GetParent()) {
                QString parent = node->GetParent()->GetCaption();
                if (parent.endsWith(unit))
                    parent.chop(unit.size());
                caption += QStringLiteral(", ") + parent.simplified();
            }
            used << caption;
            record(QStringLiteral("%1 (%2)").arg(caption).arg(code));
        }
    }
    return bytes;
}

// ------------------------------------------------------------ the catalogue

const std::vector<TKZCostBlock>& KZCostBlocks()
{
    // The names are narrow strings that readers decode with fromUtf8. Reordering the list reorders
    // the picker and the catalogue; a code must keep its value, as it becomes the low half of an
    // encoded value.
    static const std::vector<TKZCostBlock> blocks = {
        {"Auflösung FM", -13},    {"Auflösung BE", -14},     {"FK-Zinsen", -15},        {"kalk. Zinsen", -16},
        {"kalk. Afa", -17},       {"GESAMT", -1},            {"HERSTELLKOSTEN", -2},    {"DIREKTE KOSTEN", -3},
        {"DIREKTE ERLÖSE", -4},   {"STRUKTURKOSTEN", -5},    {"STRUKTURERLÖSE", -6},    {"SONSTIGE KOSTEN", -7},
        {"SONSTIGE ERLÖSE", -8},  {"V+V-KOSTEN", -9},        {"V+V-ERLÖSE", -10},
    };
    return blocks;
}

// Positions are noted as indexes because references reallocates while it grows. Each is taken just
// before its entry is pushed, so references may only be appended to; sorting it or inserting into
// it would make the position lists point at wrong entries.
TKZCatalogue BuildKZCatalogue(TKZList& keyFigures, const TKZ* excluded, const TReferenceList& kzList)
{
    structure::TPlanModel& model = keyFigures.Model();
    TKZCatalogue catalogue;
    TReferenceList& refs = catalogue.references;
    const auto append = [&](std::vector<int>& positions, TReferenceList more) {
        for (TReferenceEntry& entry : more) {
            positions.push_back(int(refs.size()));
            refs.push_back(std::move(entry));
        }
    };
    append(catalogue.keyFigures, keyFigures.AddReferenceEntries(excluded));
    append(catalogue.globals, model.GlobalParams().GetReferenceList(-1));
    append(catalogue.costUnitParams, model.KTParams().GetReferenceList(-1));
    append(catalogue.costCentreParams, model.KSTParams().GetReferenceList(-1));
    TReferenceList accounts = model.Accounts().GetReferenceList(structure::kKANeutral, {}, true, -1, nullptr);
    for (TReferenceEntry& entry : accounts) {
        // Both kinds of account arrive in one list, and the prefix alone separates them: whatever
        // does not start with "DK" counts as a structure account.
        auto& positions = entry.prefix.startsWith(QStringLiteral("DK")) ? catalogue.directAccounts
                                                                         : catalogue.structureAccounts;
        positions.push_back(int(refs.size()));
        refs.push_back(std::move(entry));
    }

    for (const TReferenceEntry& entry : kzList) {
        // A marker opens a category and is stored in references, but not among the category's
        // entries. If references holds 40 elements when a marker and two entries arrive, the
        // marker takes position 40 and the category lists 41 and 42.
        if (entry.reference == kKZCategory && entry.prefix.isEmpty())
            catalogue.tables.push_back(TKZCatalogue::TCategory{entry.text, {}});
        else if (catalogue.tables.empty())
            catalogue.tables.push_back(TKZCatalogue::TCategory{});
        if (entry.reference != kKZCategory || !entry.prefix.isEmpty())
            catalogue.tables.back().entries.push_back(int(refs.size()));
        refs.push_back(entry);
    }

    // The values of single nodes, which the picker names.
    const structure::TKAList& accountList = model.Accounts();
    // Account ids are negated to keep them apart from parameter ids in the low half: for node 3,
    // account 7 gives (3, -7) and parameter 7 gives (3, 7).
    const auto accountValues = [&](const QString& prefix, const QString& node, int high, const QString& mark,
                                   int kind) {
        for (int i = 0; i < accountList.GetCount(kind); ++i)
            refs.push_back(TReferenceEntry{0, prefix, (node + mark + accountList.GetAccountName(kind, i)).left(255),
                                           EncodeKZValue(high, -accountList.GetAccountId(kind, i))});
    };
    const QString kt = QStringLiteral("KT : ");
    // No position list records the node values, so they are found only by searching references.
    ForEachNode(model.Strukt(structure::StructureKind::KT).Root(), [&](model::TNode& node) {
        const std::int32_t id = NodeId(node);
        const QString text = node.GetCaption();
        const structure::TKTParamList& params = model.KTParams();
        for (int i = 0; i < params.Count(); ++i)
            refs.push_back(TReferenceEntry{0, kt, (text + QStringLiteral(", KT ") + params.GetParam(i)->GetName()).left(255),
                                           EncodeKZValue(id, params.GetParam(i)->GetId())});
        accountValues(kt, text, id, QStringLiteral(", DK "), structure::kKADirect);
        accountValues(kt, text, id, QStringLiteral(", SK "), structure::kKAStructure);
        for (const TKZCostBlock& block : KZCostBlocks())
            refs.push_back(TReferenceEntry{0, kt, (text + QStringLiteral(", ") + QString::fromUtf8(block.name)).left(255),
                                           EncodeKZValue(id, block.code)});
    });
    const QString kst = QStringLiteral("KST : ");
    // The node id is negated here, so the sign of the high half tells a cost centre from a cost
    // unit with the same id: with parameter 2, cost centre 3 gives -196606 and cost unit 3 gives
    // 196610.
    ForEachNode(model.Strukt(structure::StructureKind::KST).Root(), [&](model::TNode& node) {
        const std::int32_t id = NodeId(node);
        const QString text = node.GetCaption();
        const structure::TKSTParamList& params = model.KSTParams();
        for (int i = 0; i < params.Count(); ++i)
            refs.push_back(TReferenceEntry{0, kst, (text + QStringLiteral(", KST ") + params.GetParam(i)->GetName()).left(255),
                                           EncodeKZValue(-id, params.GetParam(i)->GetId())});
        accountValues(kst, text, -id, QStringLiteral(", SK "), structure::kKAStructure);
    });
    return catalogue;
}

// Searches in catalogue order, so of two equal names the earlier one wins. A name that meets a
// category first answers -1 at once, even if a later entry bears it too.
std::int32_t TKZCatalogue::NameToId(const QString& name, TKZList& keyFigures) const
{
    for (const TReferenceEntry& entry : references) {
        if (entry.prefix + entry.text != name)
            continue;
        if (entry.entryType == 1)
            return entry.reference;
        if (entry.reference == kKZCategory)
            return -1;
        return std::int32_t(keyFigures.EncodedValueHandle(entry.reference));
    }
    return -1;
}

QString TKZCatalogue::IdToName(std::int32_t handle, const TKZList& keyFigures) const
{
    const std::optional<std::int32_t> value = keyFigures.EncodedValueOf(handle);
    for (const TReferenceEntry& entry : references) {
        // The entry type is compared as well, because a handle and an encoded value may be the
        // same number. Categories are ruled out, so a marker never lends its name to a value.
        const bool match = value ? entry.entryType == 0 && entry.reference == *value && entry.reference != kKZCategory
                                 : entry.entryType == 1 && entry.reference == handle;
        if (match)
            return entry.prefix + entry.text;
    }
    return QString();
}

// The marks are spelled as in the catalogue, where they follow the node's caption and ", "; a
// change to one side must be made on the other.
TKZPickerItems KZPickerItems(TKZList& keyFigures, bool costCentres)
{
    structure::TPlanModel& model = keyFigures.Model();
    const structure::TKAList& accounts = model.Accounts();
    TKZPickerItems items;
    const auto accountItems = [&](const QString& mark, int kind) {
        for (int i = 0; i < accounts.GetCount(kind); ++i)
            items.accounts << mark + accounts.GetAccountName(kind, i);
    };
    if (costCentres) {
        const structure::TKSTParamList& params = model.KSTParams();
        for (int i = 0; i < params.Count(); ++i)
            items.parameters << QStringLiteral("KST ") + params.GetParam(i)->GetName().left(54);
        accountItems(QStringLiteral("SK "), structure::kKAStructure);
        // Cost centres end here, without direct accounts and cost blocks, just as the catalogue
        // has none for them.
        return items;
    }
    const structure::TKTParamList& params = model.KTParams();
    for (int i = 0; i < params.Count(); ++i)
        items.parameters << QStringLiteral("KT ") + params.GetParam(i)->GetName();
    accountItems(QStringLiteral("DK "), structure::kKADirect);
    accountItems(QStringLiteral("SK "), structure::kKAStructure);
    for (const TKZCostBlock& block : KZCostBlocks())
        items.accounts << QString::fromUtf8(block.name);
    return items;
}

} // namespace calc
