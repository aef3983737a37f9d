#include "platform/db/sqlnames.h"

namespace platform::db {

namespace {

enum class Tok { Space, Comment, String, Quoted, OtherQuoted, Word, Param, Number, Punct };

struct Token {
    Tok kind;
    qsizetype begin;
    qsizetype end;
};

bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool IsWordChar(QChar c)
{
    return IsWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// The SQLite token rules, as far as they matter for finding names: strings,
// quoted names and comments are skipped whole; an unterminated one runs to
// the end (the engine then reports the error).
std::vector<Token> Tokenize(const QString& s)
{
    std::vector<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto closeQuote = [&](QChar close) {
        ++i;
        while (i < n) {
            if (s[i] == close) {
                if (close != QLatin1Char(']') && i + 1 < n && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            ++i;
        }
    };
    while (i < n) {
        const qsizetype start = i;
        const QChar c = s[i];
        Tok kind;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            kind = Tok::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            kind = Tok::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i < n && !(s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')))
                ++i;
            i = qMin(n, i + 2);
            kind = Tok::Comment;
        } else if (c == QLatin1Char('\'')) {
            closeQuote(c);
            kind = Tok::String;
        } else if (c == QLatin1Char('"')) {
            closeQuote(c);
            kind = Tok::Quoted;
        } else if (c == QLatin1Char('`')) {
            closeQuote(c);
            kind = Tok::OtherQuoted;
        } else if (c == QLatin1Char('[')) {
            closeQuote(QLatin1Char(']'));
            kind = Tok::OtherQuoted;
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$'))
                   && i + 1 < n && IsWordChar(s[i + 1])) {
            ++i;
            while (i < n && IsWordChar(s[i]))
                ++i;
            kind = Tok::Param;
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && s[i].isDigit())
                ++i;
            kind = Tok::Param;
        } else if (c.isDigit()) {
            while (i < n && (IsWordChar(s[i]) || s[i] == QLatin1Char('.')))
                ++i;
            kind = Tok::Number;
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s[i]))
                ++i;
            kind = Tok::Word;
        } else {
            ++i;
            kind = Tok::Punct;
        }
        tokens.push_back({kind, start, i});
    }
    return tokens;
}

QStringView Text(const QString& s, const Token& t)
{
    return QStringView(s).mid(t.begin, t.end - t.begin);
}

QString Unquote(const QString& s, const Token& t)
{
    QStringView inner = Text(s, t).mid(1);
    if (inner.endsWith(QLatin1Char('"')))
        inner.chop(1);
    return inner.toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

bool Significant(const Token& t)
{
    return t.kind != Tok::Space && t.kind != Tok::Comment;
}

bool IsTableKeyword(QStringView word)
{
    for (const char* kw : {"FROM", "JOIN", "UPDATE", "INTO"}) {
        if (word.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsPunct(const QString& s, const Token& t, char c)
{
    return t.kind == Tok::Punct && s[t.begin] == QLatin1Char(c);
}

} // namespace

std::vector<SqlTableRef> FindTableRefs(const QString& sql)
{
    const std::vector<Token> tokens = Tokenize(sql);
    std::vector<SqlTableRef> refs;
    const Token* prevSignificant = nullptr;
    auto nextSignificant = [&](size_t i) -> const Token* {
        for (size_t j = i + 1; j < tokens.size(); ++j) {
            if (Significant(tokens[j]))
                return &tokens[j];
        }
        return nullptr;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (!Significant(t))
            continue;
        const bool tablePosition = prevSignificant && prevSignificant->kind == Tok::Word
                                   && IsTableKeyword(Text(sql, *prevSignificant));
        const bool afterDot = prevSignificant && IsPunct(sql, *prevSignificant, '.')
                              && prevSignificant->end == t.begin;
        prevSignificant = &t;
        if (afterDot)
            continue;
        if (t.kind == Tok::Word) {
            // NAME.DB, written without blanks.
            if (i + 2 < tokens.size() && IsPunct(sql, tokens[i + 1], '.') && tokens[i + 1].begin == t.end
                && tokens[i + 2].kind == Tok::Word && tokens[i + 2].begin == tokens[i + 1].end
                && Text(sql, tokens[i + 2]).compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0) {
                refs.push_back({t.begin, tokens[i + 2].end,
                                sql.mid(t.begin, tokens[i + 2].end - t.begin), false});
                prevSignificant = &tokens[i + 2];
                i += 2;
                continue;
            }
            if (tablePosition) {
                const Token* next = nextSignificant(i);
                if (!next || !(IsPunct(sql, *next, '.') || IsPunct(sql, *next, '(')))
                    refs.push_back({t.begin, t.end, Text(sql, t).toString(), true});
            }
        } else if (t.kind == Tok::Quoted) {
            const QString name = Unquote(sql, t);
            const Token* next = nextSignificant(i);
            if (next && IsPunct(sql, *next, '.') && next->begin == t.end)
                continue; // a schema name
            if (name.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive))
                refs.push_back({t.begin, t.end, name, false});
            else if (tablePosition && !name.isEmpty())
                refs.push_back({t.begin, t.end, name, true});
        }
    }
    return refs;
}

QStringList FindParamNames(const QString& sql)
{
    QStringList names;
    for (const Token& t : Tokenize(sql)) {
        if (t.kind != Tok::Param || sql[t.begin] != QLatin1Char(':'))
            continue;
        const QString name = sql.mid(t.begin + 1, t.end - t.begin - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

bool IsBlankSql(const QString& sql)
{
    for (const Token& t : Tokenize(sql)) {
        if (Significant(t) && !IsPunct(sql, t, ';'))
            return false;
    }
    return true;
}

QString QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// Walks the significant tokens of a definition.
class DefinitionReader {
public:
    explicit DefinitionReader(const QString& sql) : m_sql(sql)
    {
        for (const Token& t : Tokenize(sql)) {
            if (Significant(t))
                m_tokens.push_back(t);
        }
    }

    bool Keyword(const char* word)
    {
        if (m_pos >= m_tokens.size() || m_tokens[m_pos].kind != Tok::Word
            || Text(m_sql, m_tokens[m_pos]).compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
            return false;
        ++m_pos;
        return true;
    }

    bool Punct(char c)
    {
        if (m_pos >= m_tokens.size() || !IsPunct(m_sql, m_tokens[m_pos], c))
            return false;
        ++m_pos;
        return true;
    }

    // A bare word or a closed double-quoted name.
    bool Name(QString& name)
    {
        if (m_pos >= m_tokens.size())
            return false;
        const Token& t = m_tokens[m_pos];
        if (t.kind == Tok::Word) {
            name = Text(m_sql, t).toString();
        } else if (t.kind == Tok::Quoted && t.end - t.begin >= 2 && m_sql[t.end - 1] == QLatin1Char('"')) {
            name = Unquote(m_sql, t);
        } else {
            return false;
        }
        ++m_pos;
        return !name.isEmpty();
    }

    bool Word(QString& word)
    {
        if (m_pos >= m_tokens.size() || m_tokens[m_pos].kind != Tok::Word)
            return false;
        word = Text(m_sql, m_tokens[m_pos++]).toString();
        return true;
    }

    bool AtEnd() const { return m_pos == m_tokens.size(); }

private:
    const QString& m_sql;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

} // namespace

bool ParsePlainCreateTable(const QString& sql, QString& table, std::vector<PlainColumn>& columns)
{
    columns.clear();
    DefinitionReader r(sql);
    if (!r.Keyword("CREATE") || !r.Keyword("TABLE") || !r.Name(table) || !r.Punct('('))
        return false;
    do {
        PlainColumn column;
        if (!r.Name(column.name) || !r.Word(column.type))
            return false;
        columns.push_back(std::move(column));
    } while (r.Punct(','));
    return r.Punct(')') && r.AtEnd();
}

bool ParsePlainCreateIndex(const QString& sql, QString& index, QString& table, QStringList& columns)
{
    columns.clear();
    DefinitionReader r(sql);
    if (!r.Keyword("CREATE") || !r.Keyword("INDEX") || !r.Name(index) || !r.Keyword("ON") || !r.Name(table)
        || !r.Punct('('))
        return false;
    do {
        QString column;
        if (!r.Name(column))
            return false;
        columns.append(column);
    } while (r.Punct(','));
    return r.Punct(')') && r.AtEnd();
}

} // namespace platform::db
