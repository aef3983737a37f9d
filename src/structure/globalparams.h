#pragma once
// Global parameters: project-wide value series (an inflation rate, a total
// output, ...), each given by a time course or by a calculation rule. Their
// formulas may refer to other global parameters and to the cost-unit and
// cost-centre parameters at the roots of their trees; parameter cells and
// accounts refer to them. The model's list (planmodel.h; GlobalParams() for
// the current model) holds them; every project open empties and refills it.
//
// Formula references. In the file a formula names "#1<id>#" another global
// parameter (its GlobalId), "#2<id>#" a cost-unit and "#3<id>#" a
// cost-centre parameter (parameter ids). In memory each is a handle
// (structure/references.h). A reference whose item is gone reads and writes
// as "#0#" and contributes nothing.
//
// File "GPARAMS.PRM" in the working folder, little-endian, no magic:
//   int32 NextGlobalId, int32 count N, then N records:
//     int32 GlobalId
//     int32 length n, n characters (Windows-1252): GlobalName
//     the same for GlobalShortName and for GlobalUnit
//     int32 GlobalUseCount
//     uint8 GlobalMode (1 time dynamics, 0 calculation rule)
//     int32 length L (at least 1022), L bytes: the formula record, whose first
//       1022 bytes are the stream form of TSourceRec (model/sourcerec.h)
//     the time dynamics in its file form (model/timedynamics.h)
// Every count and length is checked against what remains, and every
// GlobalUseCount must lie in 0..kMaxStoredCount (counters.h); a bad file
// raises platform::EInOutError and leaves the list as it was. The file is
// read once at project open and erased right after reading (also when it
// could not be read); the next save writes it again.
//
// Project open: LoadFromFile after the option list and before the variants
// (the parameter tables then find the global parameters by id), and
// ResolveReferences after the cost-unit and cost-centre parameter tables are
// loaded. Until ResolveReferences runs, the formulas hold their stored form:
// they are written back unchanged and calculate without their references.
//
// Calculation order. Calculate clears every parameter's Calculated byte and
// evaluates the parameters in list order; a parameter's formula first has
// every global parameter it names evaluated (depth first, in the order of the
// formula). A reference that reaches a parameter whose evaluation is still
// under way (a cycle) gets that parameter's series of the previous
// calculation, or nothing before the first one; so a cycle neither hangs nor
// recurses without end. The evaluation keeps its own stack, so long chains of
// references do not grow the call stack.
//
// The model. The list belongs to its model: it calculates the model's
// cost-unit and cost-centre trees, reads the roots' series in their result
// cubes, finds the parameter tables and the unit list there, makes its own
// calculation form through the model when it is given none, and shows its
// table through the model's table-window role (roles.h), which raises when
// it is missing.
//
// Dialogs. The user interface registers with platform::UiServices::
// RegisterEditor: "TfrmGlobalParams" (receives a TGlobalParamsEditRequest&)
// and "TfrmGlobalParam" (a TGlobalParamEditRequest&); both answer true for
// "Schließen"/"Parameter" and OK; the second applies the request's value to
// its parameter before it answers true.

#include "model/edit.h"
#include "model/options.h"
#include "model/reallist.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "structure/paramlist.h"
#include "structure/references.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace calc {
class TCalcForm;
class TCalcResults;
class TKumuFeld;
} // namespace calc

namespace structure {

class TGlobalParamList;
class TPlanModel;
enum class StructureKind : std::uint8_t;

inline const QString kGlobalParamsEditorKind = QStringLiteral("TfrmGlobalParams");
inline const QString kGlobalParamEditorKind = QStringLiteral("TfrmGlobalParam");

// The bits of Calculate's flags that the global parameters look at.
inline constexpr int kCalcFlagCleared = 0x08;      // cleared before anything else
inline constexpr int kCalcFlagNoCostUnits = 0x10;  // the cost-unit tree is not calculated
inline constexpr int kCalcFlagNoCostCentres = 0x20; // the cost-centre tree is not calculated

// The fields of a global parameter's value, for the message of a broken rule.
enum class TGlobalParamField { Name, ShortName, UnitName, Rule };

class TGlobalParam : public model::TOptionObject, public TReferable {
public:
    static constexpr std::uint8_t kModeFormula = 0;
    static constexpr std::uint8_t kModeZD = 1;

    // What "Globalen Parameter definieren" edits.
    struct TValue {
        QString name;
        QString shortName;
        QString unitName;
        model::TSourceRec formula;
        std::uint8_t mode = kModeZD;
        model::TZD zd{0};

        bool operator==(const TValue& other) const;
    };
    // The setters StoreValues calls mark what they change, together once.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;

    // Empty texts and formula, mode 1, a new default time dynamics over the
    // periods of the owner's horizon, use count 0, id -1, no values; changes
    // mark the owner's model's watcher.
    explicit TGlobalParam(TGlobalParamList& owner);
    ~TGlobalParam() override;

    QString GetTag() const override { return QStringLiteral("TGlobalParam"); }

    // SetFormula with an empty formula (the references give up their uses),
    // then the parameter is freed.
    static void Release(std::unique_ptr<TGlobalParam> param);

    std::uint8_t GetCalculated() const { return m_calculated; }
    void SetCalculated(std::uint8_t value) { m_calculated = value; }
    std::int32_t GetId() const { return m_id; }
    std::int32_t GetPosition() const { return m_position; }
    TGlobalParamList* GetOwner() const { return m_owner; }
    const QString& GetName() const { return m_name; }
    const QString& GetShortName() const { return m_shortName; }
    const QString& GetUnitName() const { return m_unitName; }
    const model::TSourceRec& GetFormula() const { return m_formula; }
    std::uint8_t GetMode() const { return m_mode; }
    const model::TZD& GetZD() const { return m_zd; }

    // The calculated series while Calculated is set, else nullptr.
    const model::TRealList* GetValues() const;
    // Stores the series (nullptr: none).
    void SetValues(std::unique_ptr<model::TRealList> values);

    // Only a differing value is stored; a change reports recalculation
    // required and data changed.
    void SetName(const QString& text);
    void SetShortName(const QString& text);
    void SetUnitName(const QString& text);
    void SetMode(std::uint8_t mode);
    void SetZD(const model::TZD& zd);
    // Nothing when equal. Otherwise the items the old formula names each lose
    // one use and those of the new formula each gain one (an item named by
    // both keeps its count); the owner's KTRefs and KSTRefs follow the
    // cost-unit and cost-centre parameters. Then the change is reported.
    void SetFormula(const model::TSourceRec& formula);

    std::int32_t GetUseCount() const override { return m_useCount; }
    // Below 0 stored as 0; above kMaxStoredCount (counters.h) raises
    // platform::EOverflow and changes nothing. Reports nothing.
    void SetUseCount(std::int32_t n) override;

    TValue Values() const;
    // A name (blanks around it do not count), none that another parameter
    // of the list has, an abbreviation no other one has (or none), and mode
    // 0 or 1. Names compare without regard to case.
    model::TApplyResult<TGlobalParamField> Check(const TValue& value) const;
    // Adds the unit to the unit list and stores name, short name, formula,
    // unit, mode and time dynamics through the setters.
    void StoreValues(const TValue& value);
    model::TApplyResult<TGlobalParamField> Apply(const TValue& value)
    {
        return model::ApplyEdit(Watcher(), *this, value);
    }

    // The dialog "Globalen Parameter definieren", which applies its value on
    // OK; true for OK.
    bool Edit() override;
    // The operands the dialog offers: every other global parameter ("GP : "),
    // then the cost-unit ("KT : ") and the cost-centre parameters ("KST : ").
    TReferenceList GetOperands() const;

    void AdaptPeriods(int shift, int oldCount, int newCount);
    // The periods whose values AdaptPeriods would carry; a parameter given
    // by its formula has none of its own.
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

private:
    friend class TGlobalParamList;

    std::uint8_t m_calculated = 0;
    std::int32_t m_id = -1;
    std::int32_t m_position = -1;
    TGlobalParamList* m_owner;
    QString m_name;
    std::unique_ptr<model::TRealList> m_values;
    QString m_shortName;
    model::TSourceRec m_formula;
    QString m_unitName;
    std::int32_t m_useCount = 0;
    std::uint8_t m_mode = kModeZD;
    model::TZD m_zd;
};

// What "Globalen Parameter definieren" works on: the parameter's value, read
// when the dialog opens, which the editor applies to param on OK.
struct TGlobalParamEditRequest : TGlobalParam::TValue {
    TGlobalParam* param = nullptr;
    // A parameter not in the list yet: OK checks the value and leaves it
    // here, and the list takes the parameter with it as one change.
    bool newParam = false;
    TReferenceList operands;
    // The texts of the model's unit list, for the dialog's unit box.
    QStringList units;
};

// What "Globale Parameter" works on. The dialog sets showTable when the
// button "Parameter" closed it.
struct TGlobalParamsEditRequest {
    TGlobalParamList* list = nullptr;
    bool showTable = false;
};

class TGlobalParamList : public TGlobalParamLookup {
public:
    static inline const QString kFileName = QStringLiteral("GPARAMS.PRM");
    static constexpr int kTableWindowKind = 18;

    // An empty list of the model.
    explicit TGlobalParamList(TPlanModel& model);
    ~TGlobalParamList() override;
    TGlobalParamList(const TGlobalParamList&) = delete;
    TGlobalParamList& operator=(const TGlobalParamList&) = delete;

    TPlanModel& Model() const { return m_model; }

    int Count() const { return static_cast<int>(m_params.size()); }
    // nullptr for an invalid position or an unknown id.
    TGlobalParam* GetParam(int position) const;
    TGlobalParam* FindParamById(std::int32_t id) const;
    // The position of the parameter in this list, -1 for anything else.
    int IndexOf(const model::THandleObject* item) const;

    // GlobalId := NextGlobalId, the counter grows, the parameter is appended
    // and owned. Answers the parameter.
    TGlobalParam* AddParam(std::unique_ptr<TGlobalParam> param);
    // Refused (false) for an invalid position, a parameter in use and a
    // protected project; otherwise the parameter is released and removed
    // (recalculation required and data changed).
    bool DeleteParam(int position);
    // Swaps two parameters, a data change only (the order is the file's and
    // the table's); nothing for equal or invalid positions and on a
    // protected project.
    void ExchangeParams(int a, int b);
    // One operand entry per parameter except the one with the excluded id:
    // type 1, "GP : ", its name and handle, appended to list.
    TReferenceList GetReferenceList(std::int32_t excludedId, TReferenceList list = {}) const;

    std::int32_t GetKSTRefs() const { return m_kstRefs; }
    std::int32_t GetKTRefs() const { return m_ktRefs; }
    std::int32_t GetNextGlobalId() const { return m_nextId; }
    // False from LoadFromFile until ResolveReferences.
    bool IsResolved() const { return m_resolved; }

    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }
    QString GetFileName() const;
    // Reads the file in place of the list, then erases it. A missing or bad
    // file raises platform::EInOutError and leaves the list as it was.
    void LoadFromFile();
    // Each stored reference becomes the handle of its item; KTRefs and
    // KSTRefs count the cost-unit and cost-centre parameters named. Use
    // counts are not recounted (they are stored with the items).
    void ResolveReferences();
    // Writes the file anew through a temporary file; a failure raises
    // platform::EInOutError.
    void SaveToFile() const;
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);
    // Frees every parameter without touching use counts; counters 0.
    void Clear();

    // See "Calculation order" above. Trees are calculated first when global
    // parameters refer to their parameters, and, when both trees are
    // referred to, everything a second time so that both sides settle. The
    // form shows "Berechne Globale Parameter..." and one step per tree and a
    // last one of 10; without a form the list makes its own (maximum 50)
    // and closes it at the end, also when a step raises.
    void Calculate(calc::TCalcForm* form, calc::TCalcResults* results, int flags);
    // The parameter's series (owned by the parameter), computed unless it is
    // calculated already; nullptr for an invalid position or no series.
    const model::TRealList* Evaluate(int position);
    // A new series for an item that a global-parameter formula refers to: a
    // global parameter of this list (a copy of its evaluated series), a
    // cost-unit or cost-centre parameter (the sum over the table's columns of
    // the root node's series, columns without a series or with only zeros
    // skipped; the average for a "spezifische Menge" with more than one
    // contributing column); nullptr for anything else or no contribution.
    std::unique_ptr<model::TRealList> ResolveReference(const model::THandleObject* item);

    // The dialog "Globale Parameter"; afterwards every position follows the
    // list order, and when "Parameter" closed it ShowTable runs. True when it
    // was closed with "Schließen" or "Parameter".
    bool EditParams();
    // A new parameter of this list is edited and on OK added; nullptr when
    // cancelled.
    TGlobalParam* NewParamByDialog();
    // Calculates and shows the table "Globale Parameter" through the model's
    // table windows: one column per planning period, one row per parameter
    // (name, " [" unit "]" when set).
    void ShowTable();
    // The table ShowTable shows, from the present values.
    std::unique_ptr<calc::TKumuFeld> BuildTable() const;

    void AdaptPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    // TGlobalParamLookup, for the parameter tables.
    TReferable* FindGlobalParam(std::int32_t id) const override;
    std::optional<std::int32_t> GlobalParamId(const TReferable* item) const override;

private:
    friend class TGlobalParam;
    void Renumber();
    // The global parameters of this list that the formula names, each once.
    std::vector<TGlobalParam*> GlobalReferences(const TGlobalParam& param) const;
    void Compute(TGlobalParam& param);
    // The sum (or mean) over the table's columns of the tree root's series in
    // the tree's result cube.
    std::unique_ptr<model::TRealList> NodeParamSeries(const TParam& param, const TParamList& table,
                                                      StructureKind tree) const;
    void CalculateTrees(calc::TCalcForm* form, calc::TCalcResults* results, int flags, int step);
    void CalculateParams();
    // Moves KTRefs and KSTRefs by delta for a cost-unit or cost-centre parameter.
    void CountNodeRef(const TReferable* item, int delta);

    std::int32_t m_kstRefs = 0;
    std::int32_t m_ktRefs = 0;
    std::int32_t m_nextId = 0;
    std::vector<std::unique_ptr<TGlobalParam>> m_params;
    bool m_resolved = true;
    QString m_folder;
    TPlanModel& m_model;
};

// The list of the current model (planmodel.h).
TGlobalParamList& GlobalParams();

} // namespace structure
