// The editors of the balance area, for the contract every editor keeps: the
// liquidity options, the opening balance as one value, its items, and the
// detail lines of its positions, each a part of the balance's value as the
// line commands apply it.

#include "editcontract.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/bilanzpos.h"
#include "balance/liquiditaet.h"

namespace editcontract {

namespace {

using balance::TBilanzItemValue;
using balance::TBilanzValues;
using shell::TWatchIt;
using TItems = balance::TBilanzOptions::TValue;

constexpr std::uint8_t kBoth = TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged;

balance::TBilanz& Balance(TEditProject& e)
{
    return e.P().Bilanz();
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

// One detail line: change and breakRule change the line's part of the
// balance's value (nullptr: no value of the line breaks a rule).
template <class Break>
TEditorCase LineCase(const char* name, std::function<void(TBilanzValues&)> change, Break breakRule)
{
    return EditorCase(name, [](TEditProject& e) -> auto& { return Balance(e); }, std::move(change), breakRule,
                      kBoth);
}

std::vector<TEditorCase> LineEditors()
{
    return {
        LineCase(
            "Anfangsbilanz Finanzanlagen Bewegungen", [](TBilanzValues& v) { v.finanz.zugang.SetItem(0, 400); },
            [](TBilanzValues& v) { v.finanz.abgang.SetItem(1, 10); }),
        LineCase(
            "Anfangsbilanz Erzeugnisse Bewegungen", [](TBilanzValues& v) { v.lager.erloes.SetItem(2, 75); },
            [](TBilanzValues& v) { v.lager.zugang.SetItem(0, -3); }),
        LineCase(
            "Anfangsbilanz kalk. Zinsen Umlage", [](TBilanzValues& v) { v.zinsen.umlage.percentage = 0.3L; },
            [](TBilanzValues& v) { v.zinsen.umlage.percentage = 1.2L; }),
        LineCase(
            "Anfangsbilanz Forderungen und Wertpapiere",
            [](TBilanzValues& v) { v.forderungenWertpapiere.series.at(1).SetItem(0, 60); },
            [](TBilanzValues& v) { v.forderungenWertpapiere.series.pop_back(); }),
        LineCase(
            "Anfangsbilanz Allgemeine Rücklage", [](TBilanzValues& v) { v.allgRuecklage.zufuehrung.SetItem(0, 100); },
            [](TBilanzValues& v) { v.allgRuecklage.aufloesung.SetItem(0, -5); }),
        LineCase(
            "Anfangsbilanz Gezeichnetes Kapital",
            [](TBilanzValues& v) { v.gezeichnetesKapital.aenderung.SetItem(1, -50); }, nullptr),
        LineCase(
            "Anfangsbilanz Rückstellungen", [](TBilanzValues& v) { v.rueckstellungen.aufloesungsRate = 0.1L; },
            [](TBilanzValues& v) { v.rueckstellungen.aufloesung.SetItem(0, 1); }),
        LineCase(
            "Anfangsbilanz Verbindlichkeiten Tilgungen",
            [](TBilanzValues& v) { v.tilgungen.series.at(0).SetItem(2, 30); },
            [](TBilanzValues& v) { v.tilgungen.series.clear(); }),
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
