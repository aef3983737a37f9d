/*
 * Cuts SQL text into tokens and answers questions from them: which stretches name a table, which
 * parameters occur, whether there is anything to run, and whether a definition has the plain form.
 * A single Tokenizer serves all of these. FindTableRefs collects the whole token list first,
 * because it looks both back and ahead, while the others pull one token at a time. Tokens carry
 * only positions, so they mean something only together with the unchanged text they came from.
 * Text that does not fit raises nothing here; it gives false or simply no name.
 */
#include "platform/db/sqlnames.h"

#include <array>
#include <cstdint>

namespace platform::db {

namespace {

// Quoted is the double-quoted form alone, the one quoted form in which names are looked for.
// Backticks and brackets become OtherQuoted, which FindTableRefs passes over and
// DefinitionReader::Name refuses.
enum class Tok { Space, Comment, String, Quoted, OtherQuoted, Word, Param, Number, Punct };

// Covers [begin, end) in UTF-16 units, including any quotes and the leading colon of a parameter.
// Adjacent tokens share a boundary, so comparing one's end with the next one's begin shows whether
// they touch.
struct Token {
    Tok kind;
    qsizetype begin;
    qsizetype end;
};

// Character classes of the ASCII range. Every other character counts as a
// word character; whether it is a blank or a digit, as rare as it is, is
// asked of QChar.
enum : std::uint8_t { kSpaceClass = 1, kWordStartClass = 2, kWordCharClass = 4, kDigitClass = 8 };

// Filled at compile time. It has 128 entries, so the readers below compare with 0x80 before they
// index it.
constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char16_t c = 0; c < 128; ++c) {
        std::uint8_t cls = 0;
        if (c == u' ' || (c >= 0x09 && c <= 0x0D))
            cls |= kSpaceClass;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_')
            cls |= kWordStartClass | kWordCharClass;
        if (c >= u'0' && c <= u'9')
            cls |= kDigitClass | kWordCharClass;
        // A dollar sign continues a word but cannot start one: a$b is a single word, while $b on
        // its own is a parameter.
        if (c == u'$')
            cls |= kWordCharClass;
        classes[c] = cls;
    }
    return classes;
}();

bool IsSpace(char16_t c)
{
    return c < 0x80 ? (kAsciiClasses[c] & kSpaceClass) != 0 : QChar::isSpace(char32_t(c));
}

bool IsDigit(char16_t c)
{
    return c < 0x80 ? (kAsciiClasses[c] & kDigitClass) != 0 : QChar::isDigit(char32_t(c));
}

bool IsWordStart(char16_t c)
{
    return c >= 0x80 || (kAsciiClasses[c] & kWordStartClass) != 0;
}

// Inside a word every character from 0x80 up is accepted, even a no-break space, which counts as a
// blank only where a token starts.
bool IsWordChar(char16_t c)
{
    return c >= 0x80 || (kAsciiClasses[c] & kWordCharClass) != 0;
}

// The SQLite token rules, as far as they matter for finding names: strings,
// quoted names and comments are skipped whole; an unterminated one runs to
// the end (the engine then reports the error). Tokens are read one at a
// time, so that a reader that has its answer early reads no further.
class Tokenizer {
public:
    explicit Tokenizer(const QString& s) : m_s(reinterpret_cast<const char16_t*>(s.constData())), m_n(s.size()) {}

    // The next token; false at the end of the text.
    bool Next(Token& token)
    {
        if (m_i >= m_n)
            return false;
        // The branches are tried in order: comments come before the punctuation fallback, and
        // blanks and digits before words, since IsWordStart would also take non-ASCII ones. Each
        // branch moves m_i on by at least one character, so reading to the end terminates.
        const qsizetype start = m_i;
        const char16_t c = m_s[m_i];
        Tok kind;
        if (IsSpace(c)) {
            while (m_i < m_n && IsSpace(m_s[m_i]))
                ++m_i;
            kind = Tok::Space;
        } else if (c == u'-' && At(m_i + 1) == u'-') {
            // Stops in front of the line break, which then starts a Space token of its own.
            while (m_i < m_n && m_s[m_i] != u'\n')
                ++m_i;
            kind = Tok::Comment;
        } else if (c == u'/' && At(m_i + 1) == u'*') {
            m_i += 2;
            while (m_i < m_n && !(m_s[m_i] == u'*' && At(m_i + 1) == u'/'))
                ++m_i;
            // An unterminated comment leaves m_i at m_n already; the limit keeps the token from
            // reaching beyond the text.
            m_i = qMin(m_n, m_i + 2);
            kind = Tok::Comment;
        } else if (c == u'\'') {
            CloseQuote(c);
            kind = Tok::String;
        } else if (c == u'"') {
            CloseQuote(c);
            kind = Tok::Quoted;
        } else if (c == u'`') {
            CloseQuote(c);
            kind = Tok::OtherQuoted;
        } else if (c == u'[') {
            CloseQuote(u']');
            kind = Tok::OtherQuoted;
        } else if ((c == u':' || c == u'@' || c == u'$') && m_i + 1 < m_n && IsWordChar(m_s[m_i + 1])) {
            ++m_i;
            while (m_i < m_n && IsWordChar(m_s[m_i]))
                ++m_i;
            kind = Tok::Param;
        } else if (c == u'?') {
            ++m_i;
            while (m_i < m_n && IsDigit(m_s[m_i]))
                ++m_i;
            kind = Tok::Param;
        } else if (IsDigit(c)) {
            // Letters and dots are swallowed as well, so 1.5e3 is one token and its dot is not
            // mistaken for the one between two names.
            while (m_i < m_n && (IsWordChar(m_s[m_i]) || m_s[m_i] == u'.'))
                ++m_i;
            kind = Tok::Number;
        } else if (IsWordStart(c)) {
            while (m_i < m_n && IsWordChar(m_s[m_i]))
                ++m_i;
            kind = Tok::Word;
        } else {
            ++m_i;
            kind = Tok::Punct;
        }
        token = {kind, start, m_i};
        return true;
    }

private:
    // The character at i, or 0 past the end.
    char16_t At(qsizetype i) const { return i < m_n ? m_s[i] : char16_t(0); }

    // Called with m_i on the opening quote and leaves it just behind the closing one, or at m_n if
    // there is none. In 'it''s' the doubled quote is stepped over as a pair, so the string ends at
    // the last quote. Brackets have no such doubling and end at the first "]".
    void CloseQuote(char16_t close)
    {
        ++m_i;
        while (m_i < m_n) {
            if (m_s[m_i] == close) {
                if (close != u']' && At(m_i + 1) == close) {
                    m_i += 2;
                    continue;
                }
                ++m_i;
                return;
            }
            ++m_i;
        }
    }

    // Borrowed from the string given to the constructor, which must neither change nor go away
    // while the tokenizer is in use.
    const char16_t* m_s;
    qsizetype m_n;
    qsizetype m_i = 0;
};

std::vector<Token> Tokenize(const QString& s)
{
    std::vector<Token> tokens;
    Tokenizer tokenizer(s);
    for (Token t; tokenizer.Next(t);)
        tokens.push_back(t);
    return tokens;
}

QStringView Text(const QString& s, const Token& t)
{
    return QStringView(s).mid(t.begin, t.end - t.begin);
}

// For double-quoted tokens only: "A""B" becomes A"B. The last quote is taken off only if present,
// as an unterminated name runs to the end of the text without one.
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

// One pass that remembers the previous significant token. For "SELECT * FROM DD.DB" the tokens DD,
// dot and DB merge into one reference [14, 19) named DD.DB. References come out in text order and
// do not overlap.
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
        // A word directly behind a dot is the second half of a qualified name, such as the column
        // in T.NAME, and is not considered as a table.
        const bool afterDot = prevSignificant && IsPunct(sql, *prevSignificant, '.')
                              && prevSignificant->end == t.begin;
        // Set before the early exits below, so that a skipped token still counts as the
        // predecessor of the next one.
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
                // The reference used up three tokens. DB becomes the predecessor, and the loop's
                // own increment moves on to the token behind it.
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
            // The ending alone is enough here, whatever comes before the name; without it the name
            // needs a table position.
            if (name.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive))
                refs.push_back({t.begin, t.end, name, false});
            else if (tablePosition && !name.isEmpty())
                refs.push_back({t.begin, t.end, name, true});
        }
    }
    return refs;
}

// Only the colon form counts, although @X, $X and ?1 are parameter tokens too. Names are compared
// without case, so ":Id, :ID" gives just Id. A colon inside a string is never seen, because the
// string is one token.
QStringList FindParamNames(const QString& sql)
{
    QStringList names;
    Tokenizer tokenizer(sql);
    for (Token t; tokenizer.Next(t);) {
        if (t.kind != Tok::Param || sql[t.begin] != QLatin1Char(':'))
            continue;
        const QString name = sql.mid(t.begin + 1, t.end - t.begin - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

// Stops at the first token that counts. An empty text is blank as well.
bool IsBlankSql(const QString& sql)
{
    Tokenizer tokenizer(sql);
    for (Token t; tokenizer.Next(t);) {
        if (Significant(t) && !IsPunct(sql, t, ';'))
            return false;
    }
    return true;
}

// The inner quotes are doubled before the outer pair is added, otherwise that pair would be
// doubled too: a"b becomes "a""b".
QString QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// Walks the significant tokens of a definition, reading each only when it
// is asked for: a text that is no such definition is mostly refused at its
// first word.
class DefinitionReader {
public:
    // Reads the first significant token at once, since each test below looks at the token already
    // in hand.
    explicit DefinitionReader(const QString& sql) : m_sql(sql), m_tokenizer(sql) { Advance(); }

    // Moves on only after a match. A failed test leaves the token for the next one, which is how
    // the parsers try a comma first and then the closing bracket.
    bool Keyword(const char* word)
    {
        if (!m_has || m_token.kind != Tok::Word
            || Text(m_sql, m_token).compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
            return false;
        Advance();
        return true;
    }

    bool Punct(char c)
    {
        if (!m_has || !IsPunct(m_sql, m_token, c))
            return false;
        Advance();
        return true;
    }

    // A bare word or a closed double-quoted name.
    bool Name(QString& name)
    {
        if (!m_has)
            return false;
        // The length test refuses a lone quote, which would otherwise pass as its own closing one.
        // An empty name "" gets through here and is refused at the return.
        if (m_token.kind == Tok::Word) {
            name = Text(m_sql, m_token).toString();
        } else if (m_token.kind == Tok::Quoted && m_token.end - m_token.begin >= 2
                   && m_sql[m_token.end - 1] == QLatin1Char('"')) {
            name = Unquote(m_sql, m_token);
        } else {
            return false;
        }
        Advance();
        return !name.isEmpty();
    }

    bool Word(QString& word)
    {
        if (!m_has || m_token.kind != Tok::Word)
            return false;
        word = Text(m_sql, m_token).toString();
        Advance();
        return true;
    }

    bool AtEnd() const { return !m_has; }

private:
    // On to the next significant token, if any.
    void Advance()
    {
        // At the end m_token keeps its old content, so m_has has to be asked before the token is
        // looked at.
        while ((m_has = m_tokenizer.Next(m_token)) && !Significant(m_token)) {
        }
    }

    const QString& m_sql;
    Tokenizer m_tokenizer;
    Token m_token{};
    bool m_has = false;
};

} // namespace

// On false, table and columns may already hold what was read up to the mismatch. A column "ID
// INTEGER NOT NULL" fails after its type, because NOT is neither a comma nor the closing bracket.
bool ParsePlainCreateTable(const QString& sql, QString& table, std::vector<PlainColumn>& columns)
{
    columns.clear();
    DefinitionReader r(sql);
    if (!r.Keyword("CREATE") || !r.Keyword("TABLE") || !r.Name(table) || !r.Punct('('))
        return false;
    // The list is read at least once, so empty brackets are refused.
    do {
        PlainColumn column;
        if (!r.Name(column.name) || !r.Word(column.type))
            return false;
        columns.push_back(std::move(column));
    } while (r.Punct(','));
    // Anything left behind the bracket refuses the text, even a semicolon.
    return r.Punct(')') && r.AtEnd();
}

// UNIQUE fails where INDEX is expected. In "(A DESC)" the word DESC, and in "(lower(A))" the inner
// bracket, stands where only a comma or the closing bracket fits. As above, the results may be
// partly filled on false.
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
