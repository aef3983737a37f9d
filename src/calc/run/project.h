#pragma once
// The open project as the run layer sees it: the model set-up of the
// structure (structure::TPlanModel) completed with what lies above the
// structure layer. One TProject owns the open project; CreateModelObjects
// makes it, and while it is the current model CurrentProject() and
// CalcTable() answer it and its report registry.
//
// What the constructor adds to the structure's set-up, in this order:
//  1. the option objects of finance and balance at their places in the
//     model's option list, which is also the record order of "OPTIONS.OPT":
//       0 Time, 1 CurrencyTab, 2 Bilanz, 3 KalkKost, 4 UserInfo,
//       5 PropertyObject, 6 LiquiOptions, 7 MoreInfoOptions,
//       8 FMBEProperties, 9 BABSettings, 10 DrillDownData
//     The opening balance Bilanz (balance::TBilanz) takes the place of
//     KalkKost, LiquiOptions (balance::TLiquiditaet) that of MoreInfoOptions
//     and FMBEProperties (finance::TFMBEProperties) that of BABSettings,
//     each moving the objects from there one place on. LiquiOptions and
//     FMBEProperties are also kept per variant, after KalkKost, in the
//     section order of "OPTIONS.VAR". A change of a balance option of
//     FMBEProperties makes Bilanz re-derive its manual subsidy and
//     contribution slots (TBilanz::UpdateFMBE);
//  2. the asset register (finance::TAbus) with its empty tables in the
//     working folder, and its booking of the leaf cost centres, registered
//     on the model by role; the register is no option object and takes no
//     place in the option list; then the transaction database
//     (finance::TVorgabenDB) with its empty tables, whose items link to the
//     register's assets;
//  3. the report registry (TCalcTable), a watch object of the change
//     watcher for as long as it lives, following the project settings
//     (output factor, "update tables");
//  4. the key figures (KeyFigures, in the working folder) and their groups
//     (KeyFigureGroups), joined;
//  5. the parameter tables and cost reports of the nodes
//     (structure::TNodeReports) and the table windows of the registry
//     (TTableWindows), both registered on the model by role and unregistered
//     before they go.
// Nothing is read from a project: everything starts empty or at its
// defaults.
//
// Only the user-interface thread uses the project.

#include "structure/planmodel.h"

#include <QString>

#include <memory>

namespace balance {
class TBilanz;
class TLiquiditaet;
} // namespace balance

namespace finance {
class TAbus;
class TAssetBooking;
class TFMBEProperties;
class TVorgabenDB;
} // namespace finance

namespace structure {
class TNodeReports;
}

namespace calc {

class TCalcTable;
class TKZGroupeList;
class TKZList;
class TTableWindows;

class TProject : public structure::TPlanModel {
    Q_OBJECT
public:
    // The model set-up in the working folder, completed (see above); the
    // project becomes current when no other model is.
    explicit TProject(const QString& workFolder, int periodCount = model::kDefaultPeriodCount);
    ~TProject() override;

    TCalcTable& CalcTable() { return *m_calcTable; }
    TKZList& KeyFigures() { return *m_keyFigures; }
    TKZGroupeList& KeyFigureGroups() { return *m_keyFigureGroups; }
    // The opening balance sheet, a section of "OPTIONS.OPT".
    balance::TBilanz& Bilanz() { return *m_bilanz; }
    balance::TLiquiditaet& LiquiOptions() { return *m_liquiOptions; }
    finance::TFMBEProperties& FMBEProperties() { return *m_fmbeProperties; }
    // The fixed-asset register of the project; the run hands it to its asset
    // steps. Its archive is the project file's member "ABUS.ABU".
    finance::TAbus& AssetRegister() { return *m_assetRegister; }
    // The transaction database of the project (subsidies, contributions,
    // loans, current-account credits); the run hands it to its financing
    // steps. Its archive is the project file's member "VDB.VDB".
    finance::TVorgabenDB& TransactionDB() { return *m_transactionDB; }

private:
    // Adds the owners of per-period values as the horizon's followers.
    void FollowThePlanningHorizon();

    // Owned by the option list.
    balance::TBilanz* m_bilanz = nullptr;
    balance::TLiquiditaet* m_liquiOptions = nullptr;
    finance::TFMBEProperties* m_fmbeProperties = nullptr;
    // Before the booking, which books into it: it goes after it.
    std::unique_ptr<finance::TAbus> m_assetRegister;
    std::unique_ptr<finance::TAssetBooking> m_assetBooking;
    // After the register, whose assets its items link to: it goes first.
    std::unique_ptr<finance::TVorgabenDB> m_transactionDB;
    std::unique_ptr<TCalcTable> m_calcTable;
    std::unique_ptr<TKZGroupeList> m_keyFigureGroups;
    // After the registry, whose results it reads; it goes first.
    std::unique_ptr<TKZList> m_keyFigures;
    std::unique_ptr<structure::TNodeReports> m_nodeReports;
    // Shows through the registry: it goes before it.
    std::unique_ptr<TTableWindows> m_tableWindows;
};

// CreateModelObjects: the project of the program, made once at start-up
// after the working folder exists. An error while making its tables in the
// working folder passes to the caller. periodCount: the count its horizon
// starts with (see TPlanModel).
std::unique_ptr<TProject> CreateModelObjects(const QString& workFolder,
                                             int periodCount = model::kDefaultPeriodCount);

// The open project: the current model, which is a TProject when the program
// made it. Raises platform::Exception when no project is open.
TProject& CurrentProject();
// The report registry of the open project.
TCalcTable& CalcTable();

} // namespace calc
