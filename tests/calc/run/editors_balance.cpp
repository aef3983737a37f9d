// The editors of the balance area, for the contract every editor keeps: the
// liquidity options, the opening balance as one value, its items, and the
// detail lines of its positions. A line's edit ends as the opening
// balance dialog's OK ends it (TBilanz::EndEdit), which marks it.

#include "editcontract.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/bilanzpos.h"
#include "balance/liquiditaet.h"

namespace editcontract {

namespace {

using balance::TBilanzItemValue;
using shell::TWatchIt;
using TItems = balance::TBilanzOptions::TValue;

constexpr std::uint8_t kBoth = TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged;

balance::TBilanz& Balance(TEditProject& e)
{
    return e.P().Bilanz();
}

// The opening balance's transaction ends as its dialog's OK ends it.
void EndBalanceEdit(TEditProject& e)
{
    Balance(e).EndEdit(false);
}

std::vector<TBilanzItemValue>& Loans(TItems& value)
{
    return value.lists[std::size_t(balance::TBilanzListKind::Kredit)];
}

TBilanzItemValue NewLoan(const QString& name)
{
    TBilanzItemValue loan;
    loan.name = name;
    loan.betrag = 800;
    loan.restschuld = 500;
    loan.series = {model::TRealList(kPeriods), model::TRealList(kPeriods)};
    return loan;
}

std::vector<TEditorCase> OptionEditors()
{
    return {
        EditorCase(
            "Liquidität", [](TEditProject& e) -> auto& { return e.P().LiquiOptions(); },
            [](balance::TLiquiditaet::TValue& v) {
                v.ausgleich = balance::TLiquiditaet::kAusgleichCredit;
                v.uebernahme = 1;
                v.uebernahmeAnteil = 0.4L;
            },
            [](balance::TLiquiditaet::TValue& v) { v.uebernahmeAnteil = 1.5L; }, kBoth),
        // The items of the opening balance: a new one, and a renamed one,
        // which needs no new calculation.
        EditorCase(
            "Anfangsbilanz neuer Kredit", [](TEditProject& e) -> auto& { return Balance(e).Options(); },
            [](TItems& v) { Loans(v).push_back(NewLoan(QStringLiteral("Darlehen B"))); },
            [](TItems& v) { Loans(v).push_back(NewLoan(QString())); }, kBoth),
        // The whole opening balance as its dialog edits it.
        EditorCase(
            "Anfangsbilanz", [](TEditProject& e) -> auto& { return Balance(e); },
            [](balance::TBilanzValues& v) {
                v.guthaben = 1500;
                v.rueckstellungen.value = 1500;
                v.rueckstellungen.aufloesung.SetItem(1, 200);
            },
            [](balance::TBilanzValues& v) { v.allgRuecklage.aufloesung.SetItem(0, 10); }, kBoth),
        EditorCase(
            "Anfangsbilanz Kredit umbenennen", [](TEditProject& e) -> auto& { return Balance(e).Options(); },
            [](TItems& v) { Loans(v).front().name = QStringLiteral("Hausbank"); },
            [](TItems& v) { Loans(v).front().restschuld = -1; }, TWatchIt::kDataChanged),
    };
}

template <class Position>
Position& Find(TEditProject& e, std::uint8_t kind)
{
    balance::TBilanzPos* position = Balance(e).GetAktiva().FindByKind(kind);
    if (!position)
        position = Balance(e).GetPassiva().FindByKind(kind);
    return dynamic_cast<Position&>(*position);
}

std::vector<TEditorCase> LineEditors()
{
    using namespace balance;
    return {
        EditorCase(
            "Anfangsbilanz Finanzanlagen Bewegungen",
            [](TEditProject& e) { return Find<TAV>(e, kKindAV).FinanzEditor(); },
            [](TMovementsValue& v) { v.zugang.SetItem(0, 400); },
            [](TMovementsValue& v) { v.abgang.SetItem(1, 10); }, kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Erzeugnisse Bewegungen", [](TEditProject& e) { return Find<TUV>(e, kKindUV).LagerEditor(); },
            [](TMovementsValue& v) { v.erloes.SetItem(2, 75); },
            [](TMovementsValue& v) { v.zugang.SetItem(0, -3); }, kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz kalk. Zinsen Umlage", [](TEditProject& e) { return Find<TUV>(e, kKindUV).UmlageEditor(); },
            [](TUVOptions& v) { v.umlage.percentage = 0.3L; }, [](TUVOptions& v) { v.umlage.percentage = 1.2L; },
            kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Forderungen und Wertpapiere",
            [](TEditProject& e) { return Find<TUV>(e, kKindUV).SeriesEditor(); },
            [](TSeriesValue& v) { v.series.at(1).SetItem(0, 60); }, [](TSeriesValue& v) { v.series.pop_back(); },
            kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Allgemeine Rücklage", [](TEditProject& e) { return Find<TEK>(e, kKindEK).KREditor(); },
            [](TEKKapitalRuecklagenOptions& v) { v.zufuehrung.SetItem(0, 100); },
            [](TEKKapitalRuecklagenOptions& v) { v.aufloesung.SetItem(0, -5); }, kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Gezeichnetes Kapital", [](TEditProject& e) { return Find<TEK>(e, kKindEK).GKEditor(); },
            [](TEKGKOptions& v) { v.aenderung.SetItem(1, -50); }, nullptr, kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Rückstellungen", [](TEditProject& e) { return Find<TRS>(e, kKindRS).Editor(); },
            [](TRSOptions& v) { v.aufloesungsRate = 0.1L; }, [](TRSOptions& v) { v.aufloesung.SetItem(0, 1); },
            kBoth, EndBalanceEdit),
        EditorCase(
            "Anfangsbilanz Verbindlichkeiten Tilgungen",
            [](TEditProject& e) { return Find<TVBK>(e, kKindVBK).SeriesEditor(); },
            [](TSeriesValue& v) { v.series.at(0).SetItem(2, 30); }, [](TSeriesValue& v) { v.series.clear(); }, kBoth,
            EndBalanceEdit),
    };
}

} // namespace

std::vector<TEditorCase> BalanceEditors()
{
    std::vector<TEditorCase> editors = OptionEditors();
    for (TEditorCase& line : LineEditors())
        editors.push_back(std::move(line));
    return editors;
}

} // namespace editcontract
