#pragma once
// Parameter tables: the parameters (quantities, rates, prices) that describe
// cost units and cost centres. Each of the two trees has one table,
// KTParamList (cost units) and KSTParamList (cost centres). A table has
// parameter rows and type columns; every row x column cell holds the
// table-wide default of that parameter in that type: a time course or a
// calculation rule. The values per node live in the node contents, which
// read the table's rows, columns and cells.
//
// Formula references. A cell formula names other items by handle in memory
// (structure/references.h). In the file the kind digit 1 names a parameter of
// the same table by its position, the kind digit 2 a global parameter by its
// id. Setting a cell's formula moves the use counts of the items it names.
//
// File "KTPARAMS.PRM" or "KSTPARAM.PRM" in the working folder, little-endian:
//   int32 NextParamId, int32 NextColumnId, int32 parameter count P
//   P parameter records of 107 bytes, in table order:
//      0  int32  UsedCells
//      4  uint8  ParamFlags
//      5  int32  ParamId
//      9  int16  Position
//     11  51     ParamName: length byte + 50 characters
//     62  uint8  Category
//     63  21     ShortName: length byte + 20 characters
//     84  21     UnitName: length byte + 20 characters
//    105  int16  ParamUseCount
//   int32 column count C, then C column records: int32 UsedCells, int32
//     ColumnId, int32 name length n, n characters
//   for each parameter and each column: uint8 presence (1 a cell follows,
//     0 none); a cell: uint8 CellEmpty, uint8 CellMode, int32 length L of the
//     formula record, L bytes of the formula record (the 1022-byte stream
//     form, model/sourcerec.h), then the time dynamics in its file form
//     (model/timedynamics.h)
// Every count and length is checked against what remains; a UsedCells above
// kMaxStoredCount (counters.h) or a negative ParamUseCount marks the file as
// damaged, a negative UsedCells reads as 0. A bad file raises
// platform::EInOutError and leaves the table as it was.
//
// Dialogs. The user interface registers, with platform::UiServices::
// RegisterEditor: the parameter dialog under TParam::EditorKind()
// ("TfrmKTParam", "TfrmKSTParam"; the editor receives a TParam&), the cell
// editor under kTabObjectEditorKind (a TTabObject&), the table dialog under
// TParamList::TableEditorKind() ("TfrmKTTab", "TfrmKSTTab"; a
// TEditTableRequest&) and the pick list under kListSearchEditorKind.

#include "model/alea.h"
#include "model/dimensions.h"
#include "model/edit.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "structure/references.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace structure {

class TParamList;

// The fields of a parameter's value, for the message of a broken rule.
enum class TParamField { Name, ShortName, UnitName, Category };

// One parameter (one row of a table).
class TParam : public model::TOptionObject, public TReferable {
public:
    // What the parameter dialog edits.
    struct TValue {
        QString name;
        QString shortName;
        QString unitName;
        int category = 0;
        bool round = false;
        bool alwaysCalculate = false;
        bool moneyRelated = false;
        bool showInTables = true;

        bool operator==(const TValue& other) const = default;
    };
    // The setters StoreValues calls mark what they change, together once.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;

    static constexpr int kRecordSize = 107;
    static constexpr int kMaxNameLength = 50;
    static constexpr int kMaxShortNameLength = 20;
    static constexpr int kMaxUnitNameLength = 20;

    // The bits of ParamFlags.
    static constexpr std::uint8_t kMoneyRelated = 0x02;   // "&geldbezogener Parameter"
    static constexpr std::uint8_t kShowInTables = 0x04;   // "&in Tabellen anzeigen"
    static constexpr std::uint8_t kRound = 0x08;          // "auf ganze Zahlen &runden"
    static constexpr std::uint8_t kAlwaysCalculate = 0x10; // "&Parameter immer berechnen"

    // Create: UsedCells 0, ParamFlags 0x04, ParamId -1, Position -1, empty
    // texts, Category 0, ParamUseCount 0.
    explicit TParam(shell::TWatchIt& watcher) : TOptionObject(watcher) {}

    QString GetTag() const override { return QStringLiteral("TParam"); }
    // The class name of the parameter dialog.
    virtual QString EditorKind() const { return QStringLiteral("TfrmKTParam"); }
    // The parameter dialog (the editor receives this TParam&), which applies
    // its value on OK; true for OK.
    bool Edit() override;

    TValue Values() const;
    // The name is not blank, the texts fit (50, 20 and 20 characters), the
    // category is 0 or 1.
    model::TApplyResult<TParamField> Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    model::TApplyResult<TParamField> Apply(const TValue& value) { return model::ApplyEdit(Watcher(), *this, value); }

    std::int32_t GetUsedCells() const { return m_usedCells; }
    std::uint8_t GetFlags() const { return m_flags; }
    std::int32_t GetId() const { return m_id; }
    std::int16_t GetPosition() const { return m_position; }
    const QString& GetName() const { return m_name; }
    std::uint8_t GetCategory() const { return m_category; }
    const QString& GetShortName() const { return m_shortName; }
    const QString& GetUnitName() const { return m_unitName; }
    bool GetRound() const { return (m_flags & kRound) != 0; }
    bool GetAlwaysCalculate() const { return (m_flags & kAlwaysCalculate) != 0; }
    bool GetMoneyRelated() const { return (m_flags & kMoneyRelated) != 0; }
    bool GetShowInTables() const { return (m_flags & kShowInTables) != 0; }

    // Cut to 50, 20 and 20 characters; only a differing value is stored and
    // reported (recalculation required and data changed).
    void SetName(const QString& text);
    void SetShortName(const QString& text);
    void SetUnitName(const QString& text);
    // 0 "allgemeine Menge" or 1 "spezifische Menge"; other values are ignored.
    void SetCategory(int category);
    // Recalculation required and data changed.
    void SetRound(bool on);
    void SetAlwaysCalculate(bool on);
    // Below 0 stored as 0; above kMaxStoredCount (counters.h) raises
    // platform::EOverflow and changes nothing. Marks nothing: the edit that
    // moves the count marks itself.
    void SetUsedCells(std::int32_t n);
    // Data changed only.
    void SetMoneyRelated(bool on);
    void SetShowInTables(bool on);

    std::int32_t GetUseCount() const override { return m_useCount; }
    // Below 0 stored as 0; above 32767 (the record's 16 bits) raises
    // platform::EOverflow and changes nothing. Marks nothing: the edit that
    // moves the count (a rule, an apportionment, a group naming the
    // parameter) marks itself.
    void SetUseCount(std::int32_t n) override;

    // ParamName + " [" + UnitName (or " - " when it is empty) + "]".
    QString GetCaption() const;

    // The 107-byte record.
    void ReadRecord(platform::BinaryReader& reader);
    void WriteRecord(platform::BinaryWriter& writer) const;

private:
    friend class TParamList;
    void SetFlag(std::uint8_t bit, bool on, shell::ChangeKind kind);
    void SetText(QString& field, const QString& text, int maxLength);

    std::int32_t m_usedCells = 0;
    std::uint8_t m_flags = kShowInTables;
    std::int32_t m_id = -1;
    std::int16_t m_position = -1;
    QString m_name;
    std::uint8_t m_category = 0;
    QString m_shortName;
    QString m_unitName;
    std::int16_t m_useCount = 0;
};

// A cost-unit parameter.
class TKTParam : public TParam {
public:
    using TParam::TParam;
    QString GetTag() const override { return QStringLiteral("TKTParam"); }
    QString EditorKind() const override { return QStringLiteral("TfrmKTParam"); }
};

// A cost-centre parameter.
class TKSTParam : public TParam {
public:
    using TParam::TParam;
    QString GetTag() const override { return QStringLiteral("TKSTParam"); }
    QString EditorKind() const override { return QStringLiteral("TfrmKSTParam"); }
};

// One column ("type") of a table. usedCells stays in 0..kMaxStoredCount
// (counters.h); move it with MovedCount.
struct TProperty {
    std::int32_t usedCells = 0;
    std::int32_t columnId = -1;
    QString columnName;
};

inline const QString kTabObjectEditorKind = QStringLiteral("TTabObject");

// The fields of a cell's value, for the message of a broken rule.
enum class TTabObjectField { Mode };

// One cell of a table: the table-wide default of one parameter in one type.
class TTabObject {
public:
    // What the cell editor edits; CellEmpty follows from it.
    struct TValue {
        model::TSourceRec formula;
        std::uint8_t mode = 1;
        model::TZD zd{0};

        bool operator==(const TValue& other) const;
    };

    // CellEmpty 1, empty formula, CellMode 1, a new default time dynamics of
    // periodCount values.
    explicit TTabObject(int periodCount, TParamList* owner = nullptr);
    TTabObject(const TTabObject&) = delete;
    TTabObject& operator=(const TTabObject&) = delete;

    // Gives up the formula's references (SetFormula with an empty formula),
    // then frees the cell.
    static void Release(std::unique_ptr<TTabObject> cell);

    // Nothing when equal to the present formula; otherwise every item the
    // old formula refers to loses one use, the new formula is stored, and
    // every item it refers to gains one (an item named by both keeps its
    // count).
    void SetFormula(const model::TSourceRec& formula);
    const model::TSourceRec& GetFormula() const { return m_formula; }

    // The cell editor (the editor receives this TTabObject&), which applies
    // its value on OK; true for OK.
    bool Edit();

    TValue Values() const;
    // The mode is 0 (calculation rule) or 1 (time dynamics).
    model::TApplyResult<TTabObjectField> Check(const TValue& value) const;
    // The formula moves the uses of what it names (SetFormula); the cell is
    // empty when its time dynamics is all zero and its formula empty.
    void StoreValues(const TValue& value);
    // Through the watcher of the owner's table; a cell outside a table has
    // nobody to ask and takes the value as it is.
    model::TApplyResult<TTabObjectField> Apply(const TValue& value);
    // "leer" when CellEmpty is 1, else "bebucht".
    QString GetStatusText() const;

    int GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    TParamList* GetOwner() const { return m_owner; }
    std::uint8_t GetCellEmpty() const { return m_cellEmpty; }
    void SetCellEmpty(std::uint8_t value) { m_cellEmpty = value; }
    // 1 time dynamics, 0 calculation rule.
    std::uint8_t GetCellMode() const { return m_cellMode; }
    void SetCellMode(std::uint8_t mode) { m_cellMode = mode; }
    const model::TZD& GetZD() const { return m_zd; }
    model::TZD& GetZD() { return m_zd; }
    void SetZD(const model::TZD& zd) { m_zd = zd; }

private:
    friend class TParamList;

    int m_row = -1;
    int m_column = -1;
    std::uint8_t m_cellEmpty = 1;
    TParamList* m_owner;
    model::TSourceRec m_formula;
    std::uint8_t m_cellMode = 1;
    model::TZD m_zd;
};

// What the table dialog receives: the table, and whether it closed with the
// change of the types mode (then it is shown again).
struct TEditTableRequest {
    TParamList* table = nullptr;
    bool modeChange = false;
};

// The global parameters as parameter tables see them (the global parameter
// list, which knows the tables in turn).
class TGlobalParamLookup {
public:
    virtual ~TGlobalParamLookup();
    // The global parameter with that id, or nullptr.
    virtual TReferable* FindGlobalParam(std::int32_t id) const = 0;
    // The id of a global parameter; nothing for any other item.
    virtual std::optional<std::int32_t> GlobalParamId(const TReferable* item) const = 0;
};

// A parameter table. It owns its parameters, columns and cells.
class TParamList {
public:
    // The items of one node: per parameter, per column, a copy of the node's
    // item or nothing.
    using TNodeItems = std::vector<std::vector<std::unique_ptr<model::TAleaObject>>>;

    // No parameters, one column "Standard" (column id 0), NextParamId 0,
    // NextColumnId 1. Its parameters and edits mark watcher. horizon: the
    // horizon of the project the table belongs to; its new cells' time
    // dynamics cover its periods.
    TParamList(shell::TWatchIt& watcher, const model::TTime& horizon);
    const model::TTime& Horizon() const { return m_horizon; }
    virtual ~TParamList();
    TParamList(const TParamList&) = delete;
    TParamList& operator=(const TParamList&) = delete;

    // The table's file in the working folder; empty for a table without one.
    virtual QString GetFileName() const;
    // Per parameter, per column, a copy of the node's item from the item cube
    // at (node id, parameter id, column id), or nothing where none is stored.
    // Nothing without an item cube.
    virtual TNodeItems GetNodeItems(std::int32_t nodeId) const;
    // Reads the file. A missing or bad file raises platform::EInOutError and
    // leaves the table as it was.
    virtual void LoadFromFile();
    // Writes the file anew (every present cell, also an empty one) through a
    // temporary file; a failure raises platform::EInOutError.
    virtual void SaveToFile() const;
    // Adds element "PARAM" NextParamId to the dimension list when there is
    // one; then ParamId := NextParamId, the counter grows, and the parameter
    // is appended with a row of empty slots. Answers the parameter.
    virtual TParam* AddParam(std::unique_ptr<TParam> param);
    // Refused (false) for an invalid position or a parameter in use.
    // Otherwise the element "PARAM" of its id goes from the dimension list
    // (with its cells in every cube on that list), every cell of its row is
    // released, and the parameter and its row are freed.
    virtual bool DeleteParam(int position);
    // Adds element "PROP" NextColumnId to the dimension list when there is
    // one; then a new column gets that id and the name, and every row gets an
    // empty slot.
    virtual void AddColumn(const QString& name);
    // Ignored for an invalid position; the element "PROP" of its id goes from
    // the dimension list, every row's cell of it is released and the column
    // freed.
    virtual void DeleteColumn(int position);
    // Appends one operand entry for every parameter except the one at the
    // excluded position: type 1, ReferencePrefix(), the name and the
    // parameter's handle. A table without a prefix appends nothing.
    virtual TReferenceList GetReferenceList(int excludedPosition, TReferenceList list = {}) const;
    // The table dialog, shown again while it closes with the change of the
    // types mode; each of its steps reaches the change watcher as it is made.
    // After a round that closed with OK or the mode change every parameter's
    // Position := its index. True when any round closed with OK or the mode
    // change.
    virtual bool EditTable();

    // The class name of the table dialog.
    virtual QString TableEditorKind() const { return QStringLiteral("TfrmVorgTab"); }
    // The label of the table's operand entries; empty for the base.
    virtual QString ReferencePrefix() const { return {}; }
    // A new parameter of the table's class.
    virtual std::unique_ptr<TParam> NewParam() const { return std::make_unique<TParam>(Watcher()); }

    int Count() const { return static_cast<int>(m_params.size()); }
    // nullptr for an invalid position.
    TParam* GetParam(int position) const;
    int GetPropertyCount() const { return static_cast<int>(m_columns.size()); }
    TProperty* GetProperty(int position) const;
    TParam* FindParamById(std::int32_t id) const;
    // The position of the parameter in this table, -1 when it is not here.
    int IndexOf(const TReferable* item) const;
    // The cell, made empty and stored on first access; nullptr for invalid
    // positions. The cell stays the table's.
    TTabObject* GetCell(int row, int column);
    // The cell held there, or nullptr; makes nothing.
    TTabObject* PeekCell(int row, int column) const;
    // Puts a cell into the slot; the cell held there before gives up its
    // references and is freed. nullptr empties the slot. Ignored for invalid
    // positions.
    void SetCell(int row, int column, std::unique_ptr<TTabObject> cell);
    // Swaps two parameters and their rows; nothing for equal or invalid
    // positions.
    void ExchangeParams(int a, int b);
    // Every cell's time dynamics follows a change of the planning horizon.
    void AdaptPeriods(int shift, int oldCount, int newCount);
    // The periods whose values AdaptPeriods would carry, in the cells given
    // by their time dynamics.
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;
    // The pick list of the parameter names; the chosen position or -1.
    int SelectParam(const QString& title) const;
    // Frees all parameters, columns and cells, without touching use counts.
    void ClearAll();

    std::int32_t GetNextParamId() const { return m_nextParamId; }
    std::int32_t GetNextColumnId() const { return m_nextColumnId; }
    // The change watcher of the table's project.
    shell::TWatchIt& Watcher() const { return m_watcher; }

    // The working folder of the file.
    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }
    // The dimension list that holds the dimensions "PARAM" and "PROP"
    // (KTDims, KSTDims); none for a table without one.
    void SetDimensionList(std::shared_ptr<model::TDimensionList> dimensions) { m_dimensions = std::move(dimensions); }
    // The cube of the nodes' items (KTTabCube, KSTTabCube); not owned.
    void SetItemCube(model::TAlea* cube) { m_itemCube = cube; }
    // The global parameters that cell formulas name (kind digit 2 in the
    // file); without them such references read and write as "#0#". Not owned.
    void SetGlobalParams(const TGlobalParamLookup* globals) { m_globals = globals; }
    const TGlobalParamLookup* GlobalParams() const { return m_globals; }

    // The file's content.
    QByteArray SaveToBytes() const;
    // Raises platform::EInOutError for a bad content and changes nothing.
    void LoadFromBytes(const QByteArray& bytes);

protected:
    QString FileIn(const QString& name) const;

private:
    using TRow = std::vector<std::unique_ptr<TTabObject>>;
    struct TContents {
        std::int32_t nextParamId = 0;
        std::int32_t nextColumnId = 0;
        std::vector<std::unique_ptr<TParam>> params;
        std::vector<std::unique_ptr<TProperty>> columns;
        std::vector<TRow> rows;
    };

    TContents Parse(const QByteArray& bytes) const;
    // Positions of parameters and cells follow the table order.
    void Renumber();
    bool ValidCell(int row, int column) const;

    shell::TWatchIt& m_watcher;
    const model::TTime& m_horizon;
    std::int32_t m_nextParamId = 0;
    std::int32_t m_nextColumnId = 0;
    std::vector<std::unique_ptr<TParam>> m_params;
    std::vector<std::unique_ptr<TProperty>> m_columns;
    std::vector<TRow> m_rows;
    QString m_folder;
    std::shared_ptr<model::TDimensionList> m_dimensions;
    model::TAlea* m_itemCube = nullptr;
    const TGlobalParamLookup* m_globals = nullptr;
};

// The cost-unit table: file "KTPARAMS.PRM", operand label "KT : ".
class TKTParamList : public TParamList {
public:
    using TParamList::TParamList;
    static inline const QString kFileName = QStringLiteral("KTPARAMS.PRM");
    QString GetFileName() const override { return FileIn(kFileName); }
    QString TableEditorKind() const override { return QStringLiteral("TfrmKTTab"); }
    QString ReferencePrefix() const override { return QStringLiteral("KT : "); }
    std::unique_ptr<TParam> NewParam() const override { return std::make_unique<TKTParam>(Watcher()); }
};

// The cost-centre table: file "KSTPARAM.PRM", operand label "KST : ".
class TKSTParamList : public TParamList {
public:
    using TParamList::TParamList;
    static inline const QString kFileName = QStringLiteral("KSTPARAM.PRM");
    QString GetFileName() const override { return FileIn(kFileName); }
    QString TableEditorKind() const override { return QStringLiteral("TfrmKSTTab"); }
    QString ReferencePrefix() const override { return QStringLiteral("KST : "); }
    std::unique_ptr<TParam> NewParam() const override { return std::make_unique<TKSTParam>(Watcher()); }
};

// The two tables of the current model (planmodel.h).
TKTParamList& KTParamList();
TKSTParamList& KSTParamList();

} // namespace structure
