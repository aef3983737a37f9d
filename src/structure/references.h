#pragma once
// References between the items of the structure: use counts and the two
// forms of a formula reference.
//
// Use counts. Every item that others may refer to (a structure node, a
// parameter, a global parameter, a cost-unit group's parameter, ...) counts
// the references to it. A referring item adds 1 when it starts referring
// (a formula is set, a group gets its parameter, ...) and subtracts 1 when it
// stops (the formula changes or is released, the group is released, ...).
// An item whose count is above 0 cannot be deleted. Loading does not
// recount: the counts are stored with the items.
//
// Formula references. In a member file a formula names an item as "#" +
// kind digit + id + "#"; what the kind digits mean is the owner's business.
// In memory the same place holds "#" + handle + "#" (model/handles.h). A
// reference whose item is gone, or that cannot be read, is written as "#0#"
// in both forms: the handle 0 never resolves, so the formula keeps its shape
// and the reference reads as nothing.

#include "model/handles.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace structure {

// An item that formulas and other items refer to.
class TReferable : public model::THandleObject {
public:
    virtual std::int32_t GetUseCount() const = 0;
    // Stores n, a negative n as 0.
    virtual void SetUseCount(std::int32_t n) = 0;
    // SetUseCount(GetUseCount() + delta).
    void ChangeUseCount(std::int32_t delta) { SetUseCount(GetUseCount() + delta); }
};

// A stored reference: kind digit and id.
struct TStoredRef {
    int kind = 0;
    std::int32_t id = 0;
};

// The stored formula with each "#" + kind + id + "#" turned into "#" + handle
// + "#". resolve answers the item of a stored reference, or nullptr; an
// unknown item, and a text between the marks that is no kind digit followed
// by a whole number, becomes "#0#". Text outside the marks, and an unpaired
// "#" with what follows it, stay as they are.
QString FormulaToHandles(const QString& stored, const std::function<TReferable*(const TStoredRef&)>& resolve);

// The in-memory formula with each handle turned back into kind and id.
// encode answers the stored form of a live item, or nothing; a handle whose
// item is gone, or that encode does not know, becomes "#0#".
QString FormulaToStored(const QString& formula,
                        const std::function<std::optional<TStoredRef>(TReferable*)>& encode);

// The live items that an in-memory formula refers to, each once, in text
// order. Handles that resolve to nothing are left out.
std::vector<TReferable*> ReferencedItems(const QString& formula);

// Every item that the old formula refers to loses one use and every item the
// new formula refers to gains one; an item named by both keeps its count. A
// formula set or cleared goes through this, so that counts rise and fall in
// pairs.
void MoveFormulaUses(const QString& oldFormula, const QString& newFormula);

// An operand entry of the formula pick lists: one item that a formula may
// refer to, as the owners of the items offer them.
struct TReferenceEntry {
    std::uint8_t entryType = 1; // 1 a model object, 0 an encoded value
    QString prefix;             // "KT : ", "KST : ", "GP : ", ... (at most 10 characters)
    QString text;               // the item's name (at most 255 characters)
    std::int32_t reference = 0; // type 1: the item's handle; type 0: the encoded value
};
using TReferenceList = std::vector<TReferenceEntry>;

// The pick-list dialog that chooses one text of a list. The user interface
// registers it with platform::UiServices::RegisterEditor under
// kListSearchEditorKind; the editor receives the TListSearchRequest&,
// sets selected and answers true for OK.
inline const QString kListSearchEditorKind = QStringLiteral("TfrmListSearch");
struct TListSearchRequest {
    QString caption;
    QStringList items;
    int selected = -1;
};
// The chosen position after OK; -1 for an empty list, a cancel or a position
// outside the list.
int SelectFromList(const QString& caption, const QStringList& items);

} // namespace structure
