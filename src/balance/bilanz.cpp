#include "balance/bilanz.h"

#include "balance/bilanzoptions.h"
#include "finance/fmbeproperties.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <utility>

namespace balance {

TBilanz& Bilanz()
{
    if (auto* bilanz = structure::CurrentModel().Options().Find<TBilanz>())
        return *bilanz;
    throw platform::Exception(QStringLiteral("Die Anfangsbilanz fehlt im Projekt."));
}

TBilanz::TBilanz(shell::TWatchIt& watcher, structure::TPlanModel& model)
    : TOptionObject(watcher), m_model(model), m_options(std::make_unique<TBilanzOptions>(&model))
{
    SetDefaults();
}

TBilanz::~TBilanz() = default;

QString TBilanz::GetTag() const
{
    return kTag;
}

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
    EndEdit(false);
    return TOptionObject::Edit();
}

// ------------------------------------------------------------ lines

Extended TBilanz::Get(int id, int period) const
{
    return id <= kIdGuthaben ? m_aktiva->GetValue(id, period) : m_passiva->GetValue(id, period);
}

void TBilanz::Set(int id, int period, Extended value)
{
    if (id < 0 || Get(id, period) == value)
        return;
    // Asked here, marked when the edit ends (EndEdit).
    ApplyChange(
        [&] {
            if (id <= kIdGuthaben)
                m_aktiva->SetValue(id, period, value);
            else
                m_passiva->SetValue(id, period, value);
        },
        shell::ChangeKind::Uncommitted);
}

int TBilanz::SlotId(int firstId, int source)
{
    return source == 0 || source == 1 ? firstId + source : -1;
}

Extended TBilanz::GetAnlagevermoegen() const { return Get(kIdAV); }
Extended TBilanz::GetSachanlagenGesamt() const { return Get(kIdAV) - Get(kIdFinanzanlagen); }
Extended TBilanz::GetSachanlagen(int source) const
{
    const int id = SlotId(kIdSachanlagenData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetSachanlagen(int source, Extended value) { Set(SlotId(kIdSachanlagenData, source), -1, value); }
Extended TBilanz::GetFinanzanlagen() const { return Get(kIdFinanzanlagen); }
void TBilanz::SetFinanzanlagen(Extended value) { Set(kIdFinanzanlagen, -1, value); }
Extended TBilanz::GetUmlaufvermoegen() const { return Get(kIdUV); }
Extended TBilanz::GetVorraete() const { return Get(kIdVorraete); }
Extended TBilanz::GetRHB() const { return Get(kIdRHB); }
Extended TBilanz::GetErzeugnisse() const { return Get(kIdErzeugnisse); }
void TBilanz::SetErzeugnisse(Extended value) { Set(kIdErzeugnisse, -1, value); }
Extended TBilanz::GetForderungen(int period) const { return Get(kIdForderungen, period); }
void TBilanz::SetForderungen(int period, Extended value) { Set(kIdForderungen, period, value); }
Extended TBilanz::GetWertpapiere(int period) const { return Get(kIdWertpapiere, period); }
void TBilanz::SetWertpapiere(int period, Extended value) { Set(kIdWertpapiere, period, value); }
Extended TBilanz::GetGuthaben() const { return Get(kIdGuthaben); }
void TBilanz::SetGuthaben(Extended value) { Set(kIdGuthaben, -1, value); }
Extended TBilanz::GetEigenkapital() const { return Get(kIdEK); }
Extended TBilanz::GetGezeichnetesKapital() const { return Get(kIdGezeichnetesKapital); }
void TBilanz::SetGezeichnetesKapital(Extended value) { Set(kIdGezeichnetesKapital, -1, value); }
Extended TBilanz::GetZweckgebundeneRuecklageGesamt() const { return Get(kIdZweckRuecklage); }
Extended TBilanz::GetZweckgebundeneRuecklage(int source) const
{
    const int id = SlotId(kIdZweckRuecklageData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetZweckgebundeneRuecklage(int source, Extended value)
{
    Set(SlotId(kIdZweckRuecklageData, source), -1, value);
}
Extended TBilanz::GetAllgemeineRuecklage() const { return Get(kIdAllgRuecklage); }
void TBilanz::SetAllgemeineRuecklage(Extended value) { Set(kIdAllgRuecklage, -1, value); }
Extended TBilanz::GetGewinnruecklagen() const { return Get(kIdGewinnruecklagen); }
void TBilanz::SetGewinnruecklagen(Extended value) { Set(kIdGewinnruecklagen, -1, value); }
Extended TBilanz::GetGewinnvortrag() const { return Get(kIdGewinnvortrag); }
void TBilanz::SetGewinnvortrag(Extended value) { Set(kIdGewinnvortrag, -1, value); }
Extended TBilanz::GetJahresueberschuss() const { return Get(kIdJahresueberschuss); }
void TBilanz::SetJahresueberschuss(Extended value) { Set(kIdJahresueberschuss, -1, value); }
Extended TBilanz::GetErtragszuschuesse() const { return Get(kIdEZ); }
Extended TBilanz::GetBeitraegeGesamt() const { return Get(kIdBeitraege); }
Extended TBilanz::GetBeitraege(int source) const
{
    const int id = SlotId(kIdBeitraegeData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetBeitraege(int source, Extended value) { Set(SlotId(kIdBeitraegeData, source), -1, value); }
Extended TBilanz::GetFoerdermittelGesamt() const { return Get(kIdFoerdermittel); }
Extended TBilanz::GetFoerdermittel(int source) const
{
    const int id = SlotId(kIdFoerdermittelData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetFoerdermittel(int source, Extended value) { Set(SlotId(kIdFoerdermittelData, source), -1, value); }
Extended TBilanz::GetSonderposten(int source) const
{
    const int id = SlotId(kIdSonderpostenData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetSonderposten(int source, Extended value) { Set(SlotId(kIdSonderpostenData, source), -1, value); }
Extended TBilanz::GetSonderpostenInvest() const { return Get(kIdSonderpostenInvest); }
Extended TBilanz::GetRueckstellungen() const { return Get(kIdRueckstellungen); }
void TBilanz::SetRueckstellungen(Extended value) { Set(kIdRueckstellungen, -1, value); }
Extended TBilanz::GetRSAufloesung(int period) const { return Get(kIdRSAufloesung, period); }
void TBilanz::SetRSAufloesung(int period, Extended value) { Set(kIdRSAufloesung, period, value); }
Extended TBilanz::GetRSExtraValues1(int period) const { return Get(kIdRSExtra1, period); }
void TBilanz::SetRSExtraValues1(int period, Extended value) { Set(kIdRSExtra1, period, value); }
Extended TBilanz::GetRSExtraValues2(int period) const { return Get(kIdRSExtra2, period); }
void TBilanz::SetRSExtraValues2(int period, Extended value) { Set(kIdRSExtra2, period, value); }
Extended TBilanz::GetRSZufuehrung(int period) const { return Get(kIdRSZufuehrung, period); }
void TBilanz::SetRSZufuehrung(int period, Extended value) { Set(kIdRSZufuehrung, period, value); }
Extended TBilanz::GetVerbindlichkeiten() const { return Get(kIdVBK); }
Extended TBilanz::GetVBKKreditinstitute(int source) const
{
    const int id = SlotId(kIdKreditinstituteData, source);
    return id < 0 ? 0 : Get(id);
}
void TBilanz::SetVBKKreditinstitute(int source, Extended value)
{
    Set(SlotId(kIdKreditinstituteData, source), -1, value);
}
Extended TBilanz::GetVBKLieferungen(int period) const { return Get(kIdLieferungen, period); }
void TBilanz::SetVBKLieferungen(int period, Extended value) { Set(kIdLieferungen, period, value); }

Extended TBilanz::GetAktivaSum() const { return m_aktiva->GetSum(); }
Extended TBilanz::GetPassivaSum() const { return m_passiva->GetSum(); }

// ------------------------------------------------------------ the balance as one value

TBilanz::TValue TBilanz::Values() const
{
    TValue values;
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

void TBilanz::StoreValues(const TValue& value)
{
    // A pending edit is part of what was read: it is kept, not reverted later.
    m_aktiva->EndEditAll(false);
    m_passiva->EndEditAll(false);
    for (const TAktiva_Passiva* side : {static_cast<const TAktiva_Passiva*>(m_aktiva.get()),
                                        static_cast<const TAktiva_Passiva*>(m_passiva.get())})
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
    TBilanzPos* position = m_aktiva->FindById(id);
    if (!position)
        position = m_passiva->FindById(id);
    return position && position->Edit(id);
}

void TBilanz::EndEdit(bool revert)
{
    const bool assets = m_aktiva->EndEditAll(revert);
    const bool liabilities = m_passiva->EndEditAll(revert);
    if (!revert && (assets || liabilities))
        Changed(model::kRecalcRequired | model::kDataChanged);
}

void TBilanz::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_aktiva->ShiftPeriods(shift, oldCount, newCount);
    m_passiva->ShiftPeriods(shift, oldCount, newCount);
    RHBList().AdaptPeriods(shift, oldCount, newCount);
    m_options->ShiftPeriods(shift, oldCount, newCount);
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
    if (auto* currentAssets = dynamic_cast<TUV*>(m_aktiva->FindByKind(kKindUV)))
        currentAssets->CalcZinsen(results);
}

void TBilanz::UpdateFMBE()
{
    const auto* properties = m_model.Options().Find<finance::TFMBEProperties>();
    if (!properties)
        return;
    const int subsidyOption = properties->GetSubsidyBalanceOption();
    const int contributionOption = properties->GetContributionBalanceOption();

    SetZweckgebundeneRuecklage(0, 0);
    SetZweckgebundeneRuecklage(1, 0);

    Extended subsidies = 0;
    const auto subsidyValue = [subsidyOption](Extended summe, Extended restwert) -> Extended {
        return subsidyOption == 0 ? summe : subsidyOption == 1 ? restwert : 0;
    };
    for (const TAfaObject* group : m_options->AfaObjects())
        subsidies += subsidyValue(group->GetFMSumme(), group->GetFMRestwert());
    for (const TFMObject* subsidy : m_options->FMObjects())
        subsidies += subsidyValue(subsidy->GetFMSumme(), subsidy->GetFMRestwert());
    if (subsidyOption == 0) {
        SetFoerdermittel(0, 0);
        SetFoerdermittel(1, 0);
        SetZweckgebundeneRuecklage(1, subsidies);
    } else if (subsidyOption == 1) {
        SetFoerdermittel(1, subsidies);
    }

    Extended contributions = 0;
    for (const TBEObject* contribution : m_options->BEObjects())
        contributions += contributionOption == 0   ? contribution->GetRestwert(0)
                         : contributionOption == 1 ? contribution->GetBetrag()
                                                   : 0;
    if (contributionOption == 0) {
        SetBeitraege(1, contributions);
    } else if (contributionOption == 1) {
        SetBeitraege(0, 0);
        SetBeitraege(1, 0);
        SetZweckgebundeneRuecklage(1, contributions + GetZweckgebundeneRuecklage(1));
    }
    EndEdit(false);
}

void TBilanz::TakeOverItems(TValue& values) const
{
    const TFMBEOptions options = TFMBEOptions::Of(m_model);
    const int subsidyOption = options.subsidyBalanceOption;
    const int contributionOption = options.contributionBalanceOption;
    Extended residual = 0;
    for (const TAfaObject* group : m_options->AfaObjects())
        residual += group->GetRestbuchwert();
    values.sachanlagen[1] = residual;

    const auto subsidyValue = [subsidyOption](Extended summe, Extended restwert) -> Extended {
        return subsidyOption == 0 ? summe : subsidyOption == 1 ? restwert : 0;
    };
    Extended subsidies = 0;
    for (const TAfaObject* group : m_options->AfaObjects())
        subsidies += subsidyValue(group->GetFMSumme(), group->GetFMRestwert());
    for (const TFMObject* subsidy : m_options->FMObjects())
        subsidies += subsidyValue(subsidy->GetFMSumme(), subsidy->GetFMRestwert());
    Extended reserve = 0;
    if (subsidyOption == 0) {
        values.foerdermittel[1] = 0;
        reserve += subsidies;
    } else if (subsidyOption == 1) {
        values.foerdermittel[1] = subsidies;
    }
    Extended contributions = 0;
    for (const TBEObject* contribution : m_options->BEObjects())
        contributions += contributionOption == 0   ? contribution->GetRestwert(0)
                         : contributionOption == 1 ? contribution->GetBetrag()
                                                   : 0;
    if (contributionOption == 0) {
        values.beitraege[1] = contributions;
    } else if (contributionOption == 1) {
        values.beitraege[1] = 0;
        reserve += contributions;
    }
    values.zweckRuecklage[1] = reserve;

    Extended loans = 0;
    for (const TKreditObject* loan : m_options->KreditObjects())
        loans += loan->GetRestschuld();
    values.kreditinstitute[1] = loans;
}

// ------------------------------------------------------------ section

void TBilanz::WritePayload(platform::BinaryWriter& writer) const
{
    const int version = m_model.ModelVersion();
    m_aktiva->SaveAll(writer, version);
    m_passiva->SaveAll(writer, version);
    m_options->SaveToStream(writer);
}

void TBilanz::ReadPayload(platform::BinaryReader& reader)
{
    const int version = reader.Version();
    auto aktiva = std::make_unique<TAktiva>(&m_model);
    aktiva->LoadAll(reader, version);
    auto passiva = std::make_unique<TPassiva>(&m_model);
    passiva->LoadAll(reader, version);
    auto options = std::make_unique<TBilanzOptions>(&m_model);
    options->SetAfaFirstRow(m_options->GetAfaFirstRow());
    options->SetKreditFirstRow(m_options->GetKreditFirstRow());
    options->LoadFromStream(reader);
    m_aktiva = std::move(aktiva);
    m_passiva = std::move(passiva);
    m_options = std::move(options);
}

} // namespace balance
