#pragma once
// What the tests of the register in the run share: groups and assets put
// into the register as the asset dialog stores them, and assets under
// construction with their transactions written into their tables.

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/horizon.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"

#include <QString>

#include <utility>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace aburuntest {

// A month index: month 1..12 of the year.
inline int Month(int month, int year) { return model::TTime::MonthIndex(month, year); }

// One asset as the tests give it; the payment plan is percent per period
// from the investment period (100 in the first when empty).
struct TAsset {
    TAsset(QString name_, double invest_, int investdatum_, int inbetriebnahme_, std::int32_t nutzungsdauer_,
           std::vector<int> zahlung_ = {})
        : name(std::move(name_)), invest(invest_), investdatum(investdatum_), inbetriebnahme(inbetriebnahme_),
          nutzungsdauer(nutzungsdauer_), zahlung(std::move(zahlung_))
    {
    }

    QString name;
    double invest;
    int investdatum;
    int inbetriebnahme;
    std::int32_t nutzungsdauer;
    std::vector<int> zahlung;
    // Premature disposal: month (0 for none) and proceeds.
    int abgang = 0;
    double erloes = 0;
    // Absolute subsidy part and loans.
    double foerder = 0;
    double kredit = 0;
    bool ohneZahlung = false;
    bool sonderposten = false;
};

// One group of a cost centre with its assets.
struct TGroup {
    TGroup(QString name_, std::int32_t kst_, structure::TUmlageInfo umlage_ = {0, -1, 0, -1},
           std::array<bool, 5> variants_ = {true, true, true, true, true})
        : name(std::move(name_)), kst(kst_), umlage(umlage_), variants(variants_)
    {
    }

    QString name;
    std::int32_t kst;
    structure::TUmlageInfo umlage;
    std::array<bool, 5> variants;
    std::uint8_t afaArt = finance::kAfaLinear;
};

// Stores the group with its assets and answers the asset ids in order.
inline std::vector<std::int32_t> AddGroup(finance::TAbus& abus, const TGroup& given,
                                          std::initializer_list<TAsset> assets)
{
    abus.OpenItemQuery();
    abus.LoadGroups(given.kst, false);
    finance::TAbuGroupe* group = abus.AddGroup(given.kst, nullptr);
    group->SetName(given.name);
    group->SetAfaArt(given.afaArt);
    group->SetVariants(given.variants);
    group->SetUmlage(given.umlage);
    finance::TAbuKST* entry = nullptr;
    for (const auto& loaded : abus.Loaded())
        if (loaded->FindGroup(group->GetID()))
            entry = loaded.get();
    std::vector<std::int32_t> ids;
    for (const TAsset& asset : assets) {
        finance::TAbuItem* item = abus.NewAsset(*entry, *group);
        item->SetName(asset.name);
        item->SetInvest(asset.invest);
        item->SetInvestdatum(asset.investdatum);
        item->SetInbetriebnahme(asset.inbetriebnahme);
        item->SetNutzungsdauer(asset.nutzungsdauer);
        int period = 0;
        for (int percent : asset.zahlung)
            item->SetZahlung(period++, percent);
        if (asset.abgang != 0) {
            finance::TAbgang abgang = item->GetAbgang();
            abgang.vorzeitig = true;
            abgang.month = std::uint16_t(asset.abgang);
            abgang.erloes = asset.erloes;
            item->SetAbgang(abgang);
        }
        item->SetFoerderanteil(0, asset.foerder);
        item->SetKreditanteil(asset.kredit);
        item->SetOhneZahlung(asset.ohneZahlung);
        item->SetSonderposten(asset.sonderposten);
        ids.push_back(item->GetID());
    }
    abus.SaveChanges();
    abus.FreeGroups();
    abus.CloseItemQuery();
    return ids;
}

// An asset under construction in the variants whose slots are set; its id.
inline std::int32_t AddAuc(finance::TAbus& abus, const QString& name, std::array<bool, 5> variants)
{
    namespace db = platform::db;
    {
        db::Table table(abus.Db(), abus.FindWorkFile(finance::kAucTable));
        table.Open();
        table.Append();
        table.FieldByName(QStringLiteral("name")).SetString(name);
        table.FieldByName(QStringLiteral("saldo")).SetFloat(0);
        for (int slot = 0; slot < 5; ++slot)
            table.FieldByName(QStringLiteral("vari%1").arg(slot)).SetBoolean(variants[std::size_t(slot)]);
        table.Post();
    }
    db::Query query(abus.Db());
    query.SetSql(QStringLiteral("SELECT MAX(id) AS ID FROM ")
                 + db::QuoteIdentifier(abus.FindWorkFile(finance::kAucTable)));
    query.Open();
    return query.FieldByName(QStringLiteral("ID")).AsInteger();
}

// A transaction of an asset under construction ("Zugang", "Umbuchung",
// "Abgang"), received by the fixed asset dest (-1 none).
inline void AddAucTransaction(finance::TAbus& abus, std::int32_t item, int datum, double wert,
                              const QString& vorgang, std::int32_t dest = -1)
{
    platform::db::Table table(abus.Db(), abus.FindWorkFile(finance::kAucTransactionTable));
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("item")).SetInteger(item);
    table.FieldByName(QStringLiteral("datum")).SetInteger(datum);
    table.FieldByName(QStringLiteral("wert")).SetFloat(wert);
    table.FieldByName(QStringLiteral("vorgang")).SetString(vorgang);
    table.FieldByName(QStringLiteral("dest_id")).SetInteger(dest);
    table.Post();
}

} // namespace aburuntest
