#pragma once
// Field kinds, field values and the field accessor shared by tables and
// queries (namespace platform::db).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace platform::db {

// The kinds of field a table can hold. Integer fields hold 32-bit values,
// float fields doubles, string fields texts of any length, blob fields bytes.
// An AutoInc field is an integer field that a row appended without a value
// in it gets filled with 1 + the highest value in the table (the desktop
// engine's automatic increment); a value given is stored as it is.
enum class FieldKind { Integer, Boolean, Float, String, Blob, AutoInc };

struct FieldDef {
    QString name;
    FieldKind kind;
};

// The position of the field of that name, compared without regard to case as
// the desktop engine did; -1 when there is none.
int FindField(std::span<const FieldDef> fields, const QString& name);

// One field value: null, a 64-bit integer (also booleans), a double, a text
// or bytes. The constructors take the usual C++ types, so filters and
// parameters can be written as {"KST", 5} or {"NAME", text}.
class Value {
public:
    enum class Type { Null, Integer, Float, String, Blob };

    Value() = default;
    Value(int v) : m_v(static_cast<qint64>(v)) {}
    Value(long v) : m_v(static_cast<qint64>(v)) {}
    Value(long long v) : m_v(static_cast<qint64>(v)) {}
    Value(bool v) : m_v(static_cast<qint64>(v ? 1 : 0)) {}
    Value(double v) : m_v(v) {}
    Value(const QString& v) : m_v(v) {}
    Value(const char* v) : m_v(QString::fromUtf8(v)) {}
    Value(const QByteArray& v) : m_v(v) {}

    Type GetType() const { return static_cast<Type>(m_v.index()); }
    bool IsNull() const { return m_v.index() == 0; }
    // Only valid for the matching type.
    qint64 Int() const { return std::get<qint64>(m_v); }
    double Float() const { return std::get<double>(m_v); }
    const QString& String() const { return std::get<QString>(m_v); }
    const QByteArray& Blob() const { return std::get<QByteArray>(m_v); }

    bool operator==(const Value& other) const { return m_v == other.m_v; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_v;
};

// A row of field values, in field order.
using Row = std::vector<Value>;

// The value converted for storage in a field of the given kind. Raises
// EDatabaseError (naming the field) when it cannot be converted, e.g. bytes
// into an integer field or an integer beyond 32 bits.
Value ConvertForField(const Value& value, FieldKind kind, const QString& fieldName);

// Where a Field reads and writes its value; implemented by Table and Query.
class FieldSource {
public:
    virtual const Value& FieldValue(int index) const = 0;
    virtual void SetFieldValue(int index, const Value& value) = 0;
    virtual const FieldDef& FieldDefAt(int index) const = 0;

protected:
    ~FieldSource() = default;
};

// A light accessor of one field of the current row (valid while its table or
// query lives). Readers convert like the desktop engine did: null reads as 0,
// false, "" or no bytes; numbers read as texts and back. A value that cannot
// be converted raises EDatabaseError. Writers need the table in edit or
// insert state.
class Field {
public:
    Field(FieldSource& source, int index) : m_source(&source), m_index(index) {}

    const QString& Name() const { return m_source->FieldDefAt(m_index).name; }
    FieldKind Kind() const { return m_source->FieldDefAt(m_index).kind; }
    int Index() const { return m_index; }

    bool IsNull() const { return AsValue().IsNull(); }
    const Value& AsValue() const { return m_source->FieldValue(m_index); }
    std::int32_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QString AsString() const;
    QByteArray AsBlob() const;

    void SetValue(const Value& v) { m_source->SetFieldValue(m_index, v); }
    void SetInteger(std::int32_t v) { SetValue(Value(v)); }
    void SetFloat(double v) { SetValue(Value(v)); }
    void SetBoolean(bool v) { SetValue(Value(v)); }
    void SetString(const QString& v) { SetValue(Value(v)); }
    void SetBlob(const QByteArray& v) { SetValue(Value(v)); }
    void Clear() { SetValue(Value()); }

private:
    FieldSource* m_source;
    int m_index;
};

} // namespace platform::db
