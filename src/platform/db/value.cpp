/*
 * Turns field values from one type into another, in both directions. ConvertForField shapes a
 * value to the kind of the field that will hold it, and the readers of Field turn the current
 * row's value into the C++ type the caller asks for. Both sides share the helpers at the top, so
 * rounding, range checks and the decimal comma come out alike. Whatever cannot be converted ends
 * in NotConvertible, which raises EDatabaseError with the field's name.
 */
#include "platform/db/value.h"

#include "platform/errors.h"
#include "platform/numberformat.h"

#include <cmath>
#include <limits>

namespace platform::db {

namespace {

[[noreturn]] void NotConvertible(const QString& fieldName, const char* what)
{
    // Both texts go into one arg call, so a "%2" inside a field name is not taken for the second
    // placeholder.
    throw EDatabaseError(QStringLiteral("Der Wert des Feldes \"%1\" ist %2.")
                             .arg(fieldName, QString::fromUtf8(what)));
}

std::int32_t CheckedInt32(qint64 v, const QString& fieldName)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        NotConvertible(fieldName, "zu groß für eine ganze Zahl");
    return static_cast<std::int32_t>(v);
}

std::int32_t FloatToInt32(double v, const QString& fieldName)
{
    // Goes before llround, whose result is unspecified for NaN, infinities and numbers beyond 64
    // bits. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Exactly 2147483647.5
    // passes here, rounds to 2147483648 and is then refused by CheckedInt32.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.5)
        NotConvertible(fieldName, "zu groß für eine ganze Zahl");
    return CheckedInt32(std::llround(v), fieldName);
}

double TextToFloat(const QString& text, const QString& fieldName)
{
    const auto parsed = ParseNumber(text);
    if (!parsed)
        NotConvertible(fieldName, "keine Zahl");
    return static_cast<double>(*parsed);
}

std::int32_t TextToInt(const QString& text, const QString& fieldName)
{
    // The EConvertError is exchanged for an EDatabaseError, so callers meet one exception type and
    // the user reads which field is meant.
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        NotConvertible(fieldName, "keine ganze Zahl");
    }
}

QString FloatToText(double v)
{
    // 15 significant digits hide binary rounding: 0.1 + 0.2 gives "0,3". Very large or small
    // numbers take an exponent, as in "1e+20".
    return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

int FindField(std::span<const FieldDef> fields, const QString& name)
{
    // The first match wins, should two names differ only in case.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

Value ConvertForField(const Value& value, FieldKind kind, const QString& fieldName)
{
    using T = Value::Type;
    const T type = value.GetType();
    // Null fits every kind and leaves here, so the defaults of the inner switches below never meet
    // it.
    if (type == T::Null)
        return value;
    // Each inner switch returns or throws in all its branches, as NotConvertible never returns;
    // that is why no case runs on into the next.
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
        switch (type) {
        case T::Integer: return Value(static_cast<int>(CheckedInt32(value.Int(), fieldName)));
        case T::Float: return Value(static_cast<int>(FloatToInt32(value.Float(), fieldName)));
        case T::String: return Value(static_cast<int>(TextToInt(value.String(), fieldName)));
        default: NotConvertible(fieldName, "keine ganze Zahl");
        }
    case FieldKind::Boolean:
        switch (type) {
        // Any number but zero is stored as 1, so 5 becomes 1; texts and bytes are refused.
        case T::Integer: return Value(value.Int() != 0);
        case T::Float: return Value(value.Float() != 0.0);
        default: NotConvertible(fieldName, "kein Wahrheitswert");
        }
    case FieldKind::Float:
        switch (type) {
        case T::Integer: return Value(static_cast<double>(value.Int()));
        case T::Float: return value;
        case T::String: return Value(TextToFloat(value.String(), fieldName));
        default: NotConvertible(fieldName, "keine Zahl");
        }
    case FieldKind::String:
        switch (type) {
        case T::Integer: return Value(QString::number(value.Int()));
        case T::Float: return Value(FloatToText(value.Float()));
        case T::String: return value;
        // Only bytes are left here. They are read as UTF-8, and invalid sequences become
        // replacement characters, so such bytes do not survive the way back.
        default: return Value(QString::fromUtf8(value.Blob()));
        }
    case FieldKind::Blob:
        switch (type) {
        case T::String: return Value(value.String().toUtf8());
        case T::Blob: return value;
        default: NotConvertible(fieldName, "kein Binärwert");
        }
    }
    return value;
}

std::int32_t Field::AsInteger() const
{
    const Value& v = AsValue();
    switch (v.GetType()) {
    case Value::Type::Null: return 0;
    // The stored integer has 64 bits, so a value beyond 32 bits raises instead of being cut off.
    case Value::Type::Integer: return CheckedInt32(v.Int(), Name());
    case Value::Type::Float: return FloatToInt32(v.Float(), Name());
    case Value::Type::String: return TextToInt(v.String(), Name());
    case Value::Type::Blob: break;
    }
    NotConvertible(Name(), "keine ganze Zahl");
}

double Field::AsFloat() const
{
    const Value& v = AsValue();
    switch (v.GetType()) {
    case Value::Type::Null: return 0.0;
    case Value::Type::Integer: return static_cast<double>(v.Int());
    case Value::Type::Float: return v.Float();
    case Value::Type::String: return TextToFloat(v.String(), Name());
    case Value::Type::Blob: break;
    }
    NotConvertible(Name(), "keine Zahl");
}

bool Field::AsBoolean() const
{
    const Value& v = AsValue();
    switch (v.GetType()) {
    case Value::Type::Null: return false;
    case Value::Type::Integer: return v.Int() != 0;
    case Value::Type::Float: return v.Float() != 0.0;
    // Texts are refused like bytes, even "1", in step with what ConvertForField accepts for a
    // Boolean field.
    default: break;
    }
    NotConvertible(Name(), "kein Wahrheitswert");
}

QString Field::AsString() const
{
    const Value& v = AsValue();
    switch (v.GetType()) {
    case Value::Type::Null: return {};
    case Value::Type::Integer: return QString::number(v.Int());
    case Value::Type::Float: return FloatToText(v.Float());
    case Value::Type::String: return v.String();
    case Value::Type::Blob: return QString::fromUtf8(v.Blob());
    }
    return {};
}

QByteArray Field::AsBlob() const
{
    const Value& v = AsValue();
    switch (v.GetType()) {
    case Value::Type::Null: return {};
    case Value::Type::Blob: return v.Blob();
    case Value::Type::String: return v.String().toUtf8();
    // Numbers have no byte form here and go on to the error.
    default: break;
    }
    NotConvertible(Name(), "kein Binärwert");
}

} // namespace platform::db
