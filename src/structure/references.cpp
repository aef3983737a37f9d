/*
 * Converts the item references inside formula texts between their stored form and their handle
 * form, collects the items a formula refers to, and shifts use counts when one formula replaces
 * another. Conversion and collecting share one scanner, which walks the paired marks and asks a
 * callback for each replacement. A reference that cannot be read or resolved becomes a fixed
 * placeholder instead of raising an error. Nothing is kept between calls.
 */
#include "structure/references.h"

#include "platform/uiservices.h"

#include <algorithm>

namespace structure {

namespace {

// Survives repeated conversion: ParseStored finds the inner "0" too short for a kind digit and an
// id, so the same text comes out again.
const QString kDropped = QStringLiteral("#0#");

// Calls convert with the text between each pair of "#" and puts its answer
// in the pair's place.
QString RewriteReferences(const QString& formula, const std::function<QString(const QString&)>& convert)
{
    // In "2*#17#+#5" convert sees "17"; the last "#" has no partner, so "+#5" is copied unchanged.
    QString result;
    result.reserve(formula.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = formula.indexOf(QLatin1Char('#'), pos);
        if (open < 0)
            break;
        const qsizetype close = formula.indexOf(QLatin1Char('#'), open + 1);
        if (close < 0)
            break;
        result += formula.mid(pos, open - pos);
        result += convert(formula.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
    result += formula.mid(pos);
    return result;
}

bool IsDigits(const QString& text)
{
    // isDigit also accepts digits of other scripts; the limit below 128 leaves 0 to 9.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Reads "17" as kind 1, id 7 and "2-15" as kind 2, id -15; an id too large for 32 bits gives
// nothing.
std::optional<TStoredRef> ParseStored(const QString& text)
{
    // A kind digit, then the id; ids of encoded values may be negative.
    if (text.size() < 2 || !IsDigits(text.left(1)))
        return std::nullopt;
    const QString idText = text.mid(1);
    if (!IsDigits(idText.startsWith(QLatin1Char('-')) ? idText.mid(1) : idText))
        return std::nullopt;
    bool ok = false;
    const std::int32_t id = idText.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return TStoredRef{text.at(0).digitValue(), id};
}

TReferable* ResolveHandleText(const QString& text)
{
    if (!IsDigits(text))
        return nullptr;
    bool ok = false;
    const model::THandle handle = text.toInt(&ok);
    return ok ? model::Handles().ResolveAs<TReferable>(handle) : nullptr;
}

QString HandleText(model::THandle handle)
{
    return QLatin1Char('#') + QString::number(handle) + QLatin1Char('#');
}

} // namespace

QString FormulaToHandles(const QString& stored, const std::function<TReferable*(const TStoredRef&)>& resolve)
{
    return RewriteReferences(stored, [&](const QString& inner) {
        const std::optional<TStoredRef> ref = ParseStored(inner);
        TReferable* item = ref && resolve ? resolve(*ref) : nullptr;
        return item ? HandleText(item->Handle()) : kDropped;
    });
}

QString FormulaToStored(const QString& formula,
                        const std::function<std::optional<TStoredRef>(TReferable*)>& encode)
{
    return RewriteReferences(formula, [&](const QString& inner) {
        TReferable* item = ResolveHandleText(inner);
        const std::optional<TStoredRef> ref = item && encode ? encode(item) : std::nullopt;
        if (!ref)
            return kDropped;
        // The kind must be a single digit, because ParseStored takes just the first character for
        // it: kind 1 with id 42 gives "#142#".
        return QLatin1Char('#') + QString::number(ref->kind) + QString::number(ref->id) + QLatin1Char('#');
    });
}

std::vector<TReferable*> ReferencedItems(const QString& formula)
{
    std::vector<TReferable*> items;
    // The rewritten text is thrown away; the callback runs only to collect the items.
    RewriteReferences(formula, [&](const QString& inner) {
        TReferable* item = ResolveHandleText(inner);
        if (item && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
        return QString();
    });
    return items;
}

void MoveFormulaUses(const QString& oldFormula, const QString& newFormula)
{
    if (oldFormula == newFormula)
        return;
    // An item named by both formulas keeps its count untouched.
    const std::vector<TReferable*> before = ReferencedItems(oldFormula);
    const std::vector<TReferable*> after = ReferencedItems(newFormula);
    const auto contains = [](const std::vector<TReferable*>& items, TReferable* item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    // With live items, old "#5#+#7#" and new "#7#*#9#": item 5 loses one use, 9 gains one and 7 is
    // left alone.
    for (TReferable* item : before)
        if (!contains(after, item))
            item->ChangeUseCount(-1);
    for (TReferable* item : after)
        if (!contains(before, item))
            item->ChangeUseCount(+1);
}

int SelectFromList(const QString& caption, const QStringList& items)
{
    if (items.isEmpty())
        return -1;
    TListSearchRequest request{caption, items, -1};
    if (!platform::Ui().Edit(kListSearchEditorKind, request))
        return -1;
    return request.selected >= 0 && request.selected < items.size() ? request.selected : -1;
}

} // namespace structure
