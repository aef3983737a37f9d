/*
 * Holds the opening balance as two sides, m_aktiva and m_passiva, made of positions, and the
 * single items behind them in m_options. Editing works on a copy: Values collects the positions
 * into one TValue, a dialog or the item sums change it, and Apply hands it to ApplyValues. The
 * getters read single lines by id from the side the id belongs to. Saving and loading go through
 * both sides and then the items, in the same order.
 */
#include "balance/bilanz.h"

#include "balance/bilanzoptions.h"
#include "finance/fmbeproperties.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <utility>

namespace balance {

namespace {

// The subsidies of the items as the subsidy balance option takes them: 0
// their sums, 1 their residuals, any other none.
Extended ItemSubsidies(const TBilanzOptions& items, int option)
{
    // Example: a group with sum 100 and residual 60 and a subsidy with 50 and 20 give 150 for
    // option 0, 80 for option 1 and 0 for option 2.
    const auto value = [option](Extended summe, Extended restwert) -> Extended {
        return option == 0 ? summe : option == 1 ? restwert : 0;
    };
    Extended sum = 0;
    for (const TAfaObject* group : items.AfaObjects())
        sum += value(group->GetFMSumme(), group->GetFMRestwert());
    for (const TFMObject* subsidy : items.FMObjects())
        sum += value(subsidy->GetFMSumme(), subsidy->GetFMRestwert());
    return sum;
}

// The contributions of the items as the contribution balance option takes
// them: 0 their balance-sheet residuals, 1 their amounts, any other none.
Extended ItemContributions(const TBilanzOptions& items, int option)
{
    // The numbers run the other way round than for the subsidies: here 0 takes the residuals and 1
    // the full amounts. Residuals 30 and 10 with amounts 50 and 20 give 40 for option 0 and 70 for
    // option 1.
    Extended sum = 0;
    for (const TBEObject* contribution : items.BEObjects())
        sum += option == 0 ? contribution->GetRestwert(0) : option == 1 ? contribution->GetBetrag() : 0;
    return sum;
}

} // namespace

TBilanz& Bilanz()
{
    // Looked up in the current model on each call, so a reference kept by a caller stays tied to
    // the model that was current then. A model without the object raises instead of returning an
    // empty balance.
    if (auto* bilanz = structure::CurrentModel().Options().Find<TBilanz>())
        return *bilanz;
    throw platform::Exception(QStringLiteral("Die Anfangsbilanz fehlt im Projekt."));
}

TBilanz::TBilanz(shell::TWatchIt& watcher, structure::TPlanModel& model)
    : TOptionObject(watcher), m_model(model), m_options(std::make_unique<TBilanzOptions>(&model))
{
    // Needs m_options, which the initialiser list has created by now, because SetDefaults clears
    // it.
    SetDefaults();
}

TBilanz::~TBilanz() = default;

QString TBilanz::GetTag() const
{
    return kTag;
}

// Both sides are replaced by new objects, so pointers to their former positions are no longer
// valid. m_options stays the same object and is just emptied.
void TBilanz::SetDefaults()
{
    m_aktiva = std::make_unique<TAktiva>(&m_model);
    m_passiva = std::make_unique<TPassiva>(&m_model);
    m_options->Clear();
}

structure::TRHBList& TBilanz::RHBList() const
{
    return m_model.RHBList();
}

bool TBilanz::Edit()
{
    structure::TRHBList& stock = RHBList();
    stock.LoadFromTable();
    // The articles are a working copy for the dialog only; they go also when
    // the dialog raises.
    struct TLetGo {
        structure::TRHBList& stock;
        ~TLetGo() { stock.ClearArticles(false); }
    } letGo{stock};
    return TOptionObject::Edit();
}

// ------------------------------------------------------------ lines

Extended TBilanz::Get(int id, int period) const
{
    // The ids are split at kIdGuthaben: up to and including it they belong to the assets, above it
    // to the other side. A new id has to be numbered on the right side of this border.
    return id <= kIdGuthaben ? m_aktiva->GetValue(id, period) : m_passiva->GetValue(id, period);
}

// Source 0 gives firstId and source 1 the id after it. Any other source gives -1, which the
// callers turn into the amount 0 instead of reading a neighbouring line.
int TBilanz::SlotId(int firstId, int source)
{
    return source == 0 || source == 1 ? firstId + source : -1;
}

Extended TBilanz::GetAnlagevermoegen() const { return Get(kIdAV); }
// Worked out as a difference and not read from a line: 500 in kIdAV and 120 in kIdFinanzanlagen
// give 380.
Extended TBilanz::GetSachanlagenGesamt() const { return Get(kIdAV) - Get(kIdFinanzanlagen); }
Extended TBilanz::GetSachanlagen(int source) const
{
    const int id = SlotId(kIdSachanlagenData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetFinanzanlagen() const { return Get(kIdFinanzanlagen); }
Extended TBilanz::GetUmlaufvermoegen() const { return Get(kIdUV); }
Extended TBilanz::GetVorraete() const { return Get(kIdVorraete); }
Extended TBilanz::GetRHB() const { return Get(kIdRHB); }
Extended TBilanz::GetErzeugnisse() const { return Get(kIdErzeugnisse); }
Extended TBilanz::GetForderungen(int period) const { return Get(kIdForderungen, period); }
Extended TBilanz::GetWertpapiere(int period) const { return Get(kIdWertpapiere, period); }
Extended TBilanz::GetGuthaben() const { return Get(kIdGuthaben); }
Extended TBilanz::GetEigenkapital() const { return Get(kIdEK); }
Extended TBilanz::GetGezeichnetesKapital() const { return Get(kIdGezeichnetesKapital); }
Extended TBilanz::GetZweckgebundeneRuecklageGesamt() const { return Get(kIdZweckRuecklage); }
Extended TBilanz::GetZweckgebundeneRuecklage(int source) const
{
    const int id = SlotId(kIdZweckRuecklageData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetAllgemeineRuecklage() const { return Get(kIdAllgRuecklage); }
Extended TBilanz::GetGewinnruecklagen() const { return Get(kIdGewinnruecklagen); }
Extended TBilanz::GetGewinnvortrag() const { return Get(kIdGewinnvortrag); }
Extended TBilanz::GetJahresueberschuss() const { return Get(kIdJahresueberschuss); }
Extended TBilanz::GetErtragszuschuesse() const { return Get(kIdEZ); }
Extended TBilanz::GetBeitraegeGesamt() const { return Get(kIdBeitraege); }
Extended TBilanz::GetBeitraege(int source) const
{
    const int id = SlotId(kIdBeitraegeData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetFoerdermittelGesamt() const { return Get(kIdFoerdermittel); }
Extended TBilanz::GetFoerdermittel(int source) const
{
    const int id = SlotId(kIdFoerdermittelData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetSonderposten(int source) const
{
    const int id = SlotId(kIdSonderpostenData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetSonderpostenInvest() const { return Get(kIdSonderpostenInvest); }
Extended TBilanz::GetRueckstellungen() const { return Get(kIdRueckstellungen); }
Extended TBilanz::GetRSAufloesung(int period) const { return Get(kIdRSAufloesung, period); }
Extended TBilanz::GetRSExtraValues1(int period) const { return Get(kIdRSExtra1, period); }
Extended TBilanz::GetRSExtraValues2(int period) const { return Get(kIdRSExtra2, period); }
Extended TBilanz::GetRSZufuehrung(int period) const { return Get(kIdRSZufuehrung, period); }
Extended TBilanz::GetVerbindlichkeiten() const { return Get(kIdVBK); }
Extended TBilanz::GetVBKKreditinstitute(int source) const
{
    const int id = SlotId(kIdKreditinstituteData, source);
    return id < 0 ? 0 : Get(id);
}
Extended TBilanz::GetVBKLieferungen(int period) const { return Get(kIdLieferungen, period); }

Extended TBilanz::GetAktivaSum() const { return m_aktiva->GetSum(); }
Extended TBilanz::GetPassivaSum() const { return m_passiva->GetSum(); }

// ------------------------------------------------------------ the balance as one value

TBilanz::TValue TBilanz::Values() const
{
    TValue values;
    // The casts give both pointers one common type, which a braced list in a range loop needs.
    // Each position then fills in its own part of the value, so both sides have to be visited for
    // a complete one.
    for (const TAktiva_Passiva* side : {static_cast<const TAktiva_Passiva*>(m_aktiva.get()),
                                        static_cast<const TAktiva_Passiva*>(m_passiva.get())})
        for (int i = 0; i < side->Count(); ++i)
            side->Position(i)->ReadInto(values);
    return values;
}

TBilanz::TResult TBilanz::Check(const TValue& value) const
{
    // Each line's rules are its class's own, the ones its detail dialog asks.
    const auto at = [](int id, const TLineResult& line) {
        TResult result;
        result.message = line.message;
        result.field = {id, line.field};
        return result;
    };
    // The seven checks run while the array is built, and the loop then reports the first failure
    // in this order. If both kIdErzeugnisse and kIdLieferungen have a fault, the caller sees the
    // first of them and finds the other at the next check.
    const std::pair<int, TLineResult> lines[] = {
        {kIdFinanzanlagen, TMovements::Check(value.finanz)},
        {kIdErzeugnisse, TMovements::Check(value.lager)},
        {kIdForderungen, TUV::CheckSeries(value.forderungenWertpapiere)},
        {kIdUV, TUV::CheckZinsen(value.zinsen)},
        {kIdAllgRuecklage, TEKKR::Check(value.allgRuecklage)},
        {kIdRueckstellungen, TRS::Check(value.rueckstellungen)},
        {kIdLieferungen, TVBK::CheckSeries(value.tilgungen)},
    };
    for (const auto& [id, line] : lines)
        if (!line.Ok())
            return at(id, line);
    return {};
}

// The counterpart of Values, with each position taking its own part back out. Nothing is checked
// here, so the value has to have passed Check before.
void TBilanz::StoreValues(const TValue& value)
{
    for (TAktiva_Passiva* side : {static_cast<TAktiva_Passiva*>(m_aktiva.get()),
                                  static_cast<TAktiva_Passiva*>(m_passiva.get())})
        for (int i = 0; i < side->Count(); ++i)
            side->Position(i)->StoreFrom(value);
}

TBilanz::TResult TBilanz::Apply(const TValue& value)
{
    return ApplyValues(*this, value);
}

bool TBilanz::EditLine(int id, TValue& values) const
{
    return EditLineValue(id, values, m_model.Time());
}

// ------------------------------------------------------------ editing

bool TBilanz::EditPosition(int id)
{
    // The dialog works on this copy; when EditLine returns false the copy is dropped and the
    // balance stays as it was.
    TValue values = Values();
    if (!EditLine(id, values))
        return false;
    return ApplyShown(values);
}

bool TBilanz::ApplyShown(const TValue& values)
{
    const TResult result = Apply(values);
    if (!result.message.isEmpty())
        platform::ShowError(result.message);
    // The message goes to the user and not to the caller, who learns just whether something
    // changed. False therefore does not tell by itself whether there was an error.
    return result.changed;
}

void TBilanz::ShiftPeriods(int shift, int oldCount, int newCount)
{
    // Both sides, the stock list and the items hold values by period. They have to be shifted with
    // the same numbers, or an amount in one would stand for another period than in the rest.
    m_aktiva->ShiftPeriods(shift, oldCount, newCount);
    m_passiva->ShiftPeriods(shift, oldCount, newCount);
    RHBList().AdaptPeriods(shift, oldCount, newCount);
    m_options->ShiftPeriods(shift, oldCount, newCount);
}

void TBilanz::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    // Asks the same four holders that ShiftPeriods moves; a new holder of period values belongs in
    // both methods.
    m_aktiva->MarkValuedPeriods(periods);
    m_passiva->MarkValuedPeriods(periods);
    RHBList().MarkValuedPeriods(periods);
    m_options->MarkValuedPeriods(periods);
}

// ------------------------------------------------------------ calculation

void TBilanz::Calc(calc::TCalcResults* results)
{
    m_aktiva->CalcAll(results);
    m_passiva->CalcAll(results);
    m_options->CalcAll(results);
    RHBList().PostToResultTables(results);
}

void TBilanz::CalcUVZinsen(calc::TCalcResults* results)
{
    // The cast gives null when no such position is found as well as when it is of another class;
    // in both cases nothing is calculated.
    if (auto* currentAssets = dynamic_cast<TUV*>(m_aktiva->FindByKind(kKindUV)))
        currentAssets->CalcZinsen(results);
}

// Recalculates the lines that depend on subsidies and contributions and applies them at once;
// without the properties object nothing changes. Example with option 0 for subsidies of 150 and
// option 1 for contributions of 70: foerdermittel and beitraege become {0, 0} and zweckRuecklage
// becomes {0, 220}.
void TBilanz::UpdateFMBE()
{
    const auto* properties = m_model.Options().Find<finance::TFMBEProperties>();
    if (!properties)
        return;
    const int subsidyOption = properties->GetSubsidyBalanceOption();
    const int contributionOption = properties->GetContributionBalanceOption();

    TValue values = Values();
    // Cleared before the options are looked at, because up to two amounts are gathered in slot 1.
    // It also applies to options other than 0 and 1, which then leave the reserve at zero.
    values.zweckRuecklage = {0, 0};
    const Extended subsidies = ItemSubsidies(*m_options, subsidyOption);
    if (subsidyOption == 0) {
        values.foerdermittel = {0, 0};
        values.zweckRuecklage[1] = subsidies;
    } else if (subsidyOption == 1) {
        // Here the subsidies have a line of their own: slot 1 is replaced, slot 0 keeps its amount
        // and nothing goes into the reserve.
        values.foerdermittel[1] = subsidies;
    }
    const Extended contributions = ItemContributions(*m_options, contributionOption);
    if (contributionOption == 0) {
        values.beitraege[1] = contributions;
    } else if (contributionOption == 1) {
        values.beitraege = {0, 0};
        // Adds to what the subsidies may have put there above; a plain assignment would lose the
        // 150 of the example.
        values.zweckRuecklage[1] = contributions + values.zweckRuecklage[1];
    }
    ApplyShown(values);
}

// Fills slot 1 of the lines from the items and leaves slot 0 alone, unlike UpdateFMBE, which can
// clear both. It changes just the caller's copy, so the caller still has to apply it. With option
// 1 for both, subsidies of 80 and contributions of 70, foerdermittel[1] becomes 80, beitraege[1]
// becomes 0 and zweckRuecklage[1] becomes 70.
void TBilanz::TakeOverItems(TValue& values) const
{
    const TFMBEOptions options = TFMBEOptions::Of(m_model);
    const int subsidyOption = options.subsidyBalanceOption;
    const int contributionOption = options.contributionBalanceOption;
    Extended residual = 0;
    for (const TAfaObject* group : m_options->AfaObjects())
        residual += group->GetRestbuchwert();
    // The sum replaces the former amount and is not added to it, so a second run gives the same
    // result and an empty list gives 0. The loans below work the same way.
    values.sachanlagen[1] = residual;

    const Extended subsidies = ItemSubsidies(*m_options, subsidyOption);
    Extended reserve = 0;
    if (subsidyOption == 0) {
        values.foerdermittel[1] = 0;
        reserve += subsidies;
    } else if (subsidyOption == 1) {
        values.foerdermittel[1] = subsidies;
    }
    const Extended contributions = ItemContributions(*m_options, contributionOption);
    if (contributionOption == 0) {
        values.beitraege[1] = contributions;
    } else if (contributionOption == 1) {
        values.beitraege[1] = 0;
        reserve += contributions;
    }
    // Written for any option. With values other than 0 and 1 the reserve becomes 0, while
    // foerdermittel[1] and beitraege[1] keep their amounts.
    values.zweckRuecklage[1] = reserve;

    Extended loans = 0;
    for (const TKreditObject* loan : m_options->KreditObjects())
        loans += loan->GetRestschuld();
    values.kreditinstitute[1] = loans;
}

// ------------------------------------------------------------ section

void TBilanz::WritePayload(platform::BinaryWriter& writer) const
{
    // The order assets, other side, items is the layout of the section; ReadPayload has to read in
    // the same order.
    const int version = m_model.ModelVersion();
    m_aktiva->SaveAll(writer, version);
    m_passiva->SaveAll(writer, version);
    m_options->SaveToStream(writer);
}

void TBilanz::ReadPayload(platform::BinaryReader& reader)
{
    // The version comes from the stream and not from the model, since it has to describe the data
    // being read.
    const int version = reader.Version();
    // Everything is read into new objects first. If a read raises, they are dropped and the
    // present balance stays whole, instead of one new side standing beside an old one.
    auto aktiva = std::make_unique<TAktiva>(&m_model);
    aktiva->LoadAll(reader, version);
    auto passiva = std::make_unique<TPassiva>(&m_model);
    passiva->LoadAll(reader, version);
    auto options = std::make_unique<TBilanzOptions>(&m_model);
    // The two first rows are taken over from the object about to be replaced, so this has to
    // happen while m_options still points to it.
    options->SetAfaFirstRow(m_options->GetAfaFirstRow());
    options->SetKreditFirstRow(m_options->GetKreditFirstRow());
    options->LoadFromStream(reader);
    // Reached after the three loads have succeeded; moving a unique_ptr cannot raise, so the three
    // parts change together.
    m_aktiva = std::move(aktiva);
    m_passiva = std::move(passiva);
    m_options = std::move(options);
}

} // namespace balance
