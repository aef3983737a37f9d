/*
 * Collects the lines that name what refers to a cost centre, one query leading to the next. Groups
 * and assets are found by their KST column; the ids of those assets then select the transactions
 * of assets under construction by dest_id and the financing items by INVID. A cost centre without
 * assets therefore ends the search after two queries, and a missing financing database ends it
 * before the last step.
 */
#include "finance/nodeuses.h"

#include "finance/abubau.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "structure/strukt.h"

#include <set>
#include <vector>

namespace finance {

namespace db = platform::db;

namespace {

// Named("Anlage", "Kran") gives "Anlage >Kran<".
QString Named(const QString& what, const QString& name)
{
    return what + QStringLiteral(" >") + name + QLatin1Char('<');
}

// What a financing item of the kind is called in a message.
QString FinancingNoun(int kind)
{
    // The position in the array is the kind, in the order of TTransactionKind. The index is not
    // checked, so a caller must stay within 0 to kKindCount - 1, as the loop in UsesOf does.
    static const QString kNouns[TVorgabenDB::kKindCount] = {QStringLiteral("Fördermittel"),
                                                            QStringLiteral("Beitrag"), QStringLiteral("Darlehen"),
                                                            QStringLiteral("Kontokorrentkredit")};
    return kNouns[kind];
}

} // namespace

TAssetNodeUses::TAssetNodeUses(TAbus& assets, TVorgabenDB* financing)
    : structure::INodeUses(assets.Model()), m_assets(assets), m_financing(financing)
{
}

QStringList TAssetNodeUses::UsesOf(structure::StructureKind kind, std::int32_t nodeId)
{
    QStringList uses;
    if (kind != structure::StructureKind::KST)
        return uses;

    db::Query query(m_assets.Db());
    query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(m_assets.FindWorkFile(kAbuGroupTable))
                 + QStringLiteral("\n WHERE (KST = :KST)\n ORDER BY ID"));
    query.SetParam(QStringLiteral("KST"), nodeId);
    // A group's name is read out of its VALUES blob; an asset's name has a column of its own.
    for (query.Open(); !query.Eof(); query.Next())
        uses << Named(QStringLiteral("Anlagengruppe"),
                      TAbuGroupe::CreateFromBlob(nullptr, query.FieldByName(QStringLiteral("VALUES")).AsBlob())
                          ->GetName());
    query.Close();

    // The assets of the cost centre, whatever group they are in (a group of
    // all cost centres holds assets of each).
    std::vector<std::int32_t> assetIds;
    query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(m_assets.FindWorkFile(kAbuTable))
                 + QStringLiteral("\n WHERE (KST = :KST)\n ORDER BY ID"));
    query.SetParam(QStringLiteral("KST"), nodeId);
    for (query.Open(); !query.Eof(); query.Next()) {
        assetIds.push_back(query.FieldByName(QStringLiteral("ID")).AsInteger());
        uses << Named(QStringLiteral("Anlage"), query.FieldByName(QStringLiteral("Name")).AsString());
    }
    query.Close();
    if (assetIds.empty())
        return uses;

    // A set, because one item may pass into several assets of the cost centre: item 4 with
    // transfers to the assets 11 and 12 is still listed once.
    std::set<std::int32_t> aucItems;
    query.SetSql(QStringLiteral("SELECT * FROM ")
                 + db::QuoteIdentifier(m_assets.FindWorkFile(kAucTransactionTable))
                 + QStringLiteral("\n WHERE (dest_id = :ID)"));
    for (const std::int32_t assetId : assetIds) {
        query.SetParam(QStringLiteral("ID"), assetId);
        for (query.Open(); !query.Eof(); query.Next())
            aucItems.insert(query.FieldByName(QStringLiteral("item")).AsInteger());
        query.Close();
    }
    // Walking the items instead of the ids supplies the names and keeps the order of Items().
    for (const TAucItem& item : TAucTables(m_assets).Items())
        if (aucItems.count(item.id))
            uses << Named(QStringLiteral("Anlage im Bau"), item.name);

    if (!m_financing)
        return uses;
    db::Query items(m_financing->Db());
    // The kind is the outer loop so that the lines come out grouped by kind: the loans of all the
    // assets stand before the first current-account credit.
    for (int financingKind = 0; financingKind < TVorgabenDB::kKindCount; ++financingKind) {
        items.SetSql(QStringLiteral("SELECT * FROM ")
                     + db::QuoteIdentifier(TVorgabenDB::TableName(financingKind))
                     + QStringLiteral("\n WHERE (INVID = :ID)\n ORDER BY ID"));
        for (const std::int32_t assetId : assetIds) {
            items.SetParam(QStringLiteral("ID"), assetId);
            for (items.Open(); !items.Eof(); items.Next())
                uses << Named(FinancingNoun(financingKind),
                              m_financing
                                  ->CreateFromBlob(financingKind, items.FieldByName(QStringLiteral("VALUES")).AsBlob())
                                  ->GetName());
            items.Close();
        }
    }
    return uses;
}

} // namespace finance
