#include "finance/abuimport.h"

#include "calc/calcform.h"
#include "finance/abuadapter.h"
#include "finance/abus.h"
#include "finance/datumsfunktionen.h"
#include "model/horizon.h"
#include "platform/codepage.h"
#include "platform/delimitedtext.h"
#include "platform/errors.h"
#include "platform/numberformat.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QFile>
#include <QStringDecoder>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <variant>

namespace finance {

namespace {

const char* const kFieldNames[kImportFieldCount] = {
    "nicht importieren", "Anlagenname",    "Anlagennummer",  "Investsumme",  "Eigenleistung",
    "Anlagenzugang",     "Inbetriebnahme", "Nutzungsdauer",  "Abgangsdatum", "Abgangserloes",
    "Anlagengruppe",     "Abschreibungsart", "Preissteigerung", "Kostenstelle"};

std::optional<Extended> Number(const QString& text)
{
    return platform::ParseNumber(text.trimmed());
}

QDate Date(const QString& text)
{
    try {
        return ParseDateText(text.trimmed());
    } catch (const platform::Exception&) {
        return {};
    }
}

// The fields whose cell the import takes as none when it is empty.
bool OptionalImportField(int field)
{
    switch (field) {
    case kImpNummer:
    case kImpEigenleistung:
    case kImpZugang:
    case kImpInbetriebnahme:
    case kImpAbgang:
    case kImpErloes:
    case kImpPreissteigerung:
        return true;
    default:
        return false;
    }
}

// One row of the file on its way into the register.
struct TImportRow {
    int row = 0;
    TAnlageItem item;
    QString kst;
    QString group;
};

} // namespace

QStringList ImportFieldNames()
{
    QStringList names;
    for (const char* name : kFieldNames)
        names << QString::fromUtf8(name);
    return names;
}

TImportCheck ImportFieldCheck(int field)
{
    switch (field) {
    case kImpNummer:
        return TImportCheck::Integer;
    case kImpInvest:
    case kImpEigenleistung:
    case kImpNutzungsdauer:
    case kImpErloes:
    case kImpPreissteigerung:
        return TImportCheck::Number;
    case kImpZugang:
    case kImpInbetriebnahme:
    case kImpAbgang:
        return TImportCheck::Date;
    default:
        return TImportCheck::None;
    }
}

QString ReadImportFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(name));
    if (file.size() > kMaxImportBytes)
        throw platform::Exception(QStringLiteral("Die Datei %1 ist zu groß für einen Import.").arg(name));
    const QByteArray bytes = file.readAll();
    const auto noText = [&] {
        return platform::Exception(
            QString::fromUtf8("Die Datei %1 ist keine Textdatei im Windows-Zeichensatz und kann nicht "
                              "importiert werden.")
                .arg(name));
    };
    if (bytes.contains('\0'))
        throw noText();
    QString text;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    // Bytes that form valid UTF-8 are UTF-8: a text in the code page with
    // letters beyond ASCII almost never is, and one without is the same in
    // both.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(QByteArrayView(bytes).sliced(bom ? 3 : 0));
    if (utf8.hasError() && !bom) {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                throw noText();
        }
        text = platform::FromCp1252(bytes);
    }
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        if (i - lineStart > kMaxImportLineLength)
            throw platform::Exception(
                QString::fromUtf8("Die Zeile %1 der Datei %2 ist zu lang für einen Import.").arg(line).arg(name));
        if (!end && text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        ++line;
        lineStart = i + 1;
    }
    return text;
}

namespace {

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Whether the apostrophe is the file's text qualifier: at least a quarter
// of the cells in its first lines stand between two apostrophes, and more
// than between double quotes. Only then may a field in apostrophes go on
// over a line break: elsewhere an apostrophe begins many a plain text, the
// one that keeps a text from becoming a formula too.
bool ApostropheQualifies(QStringView text, const QString& separator)
{
    constexpr int kSampleLines = 20;
    if (separator.isEmpty())
        return false;
    int lines = 0;
    int cells = 0;
    int apostrophes = 0;
    int quotes = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        if (++lines > kSampleLines)
            break;
        if (line.endsWith(u'\r'))
            line.chop(1);
        for (QStringView cell : line.tokenize(separator)) {
            if (cell.isEmpty())
                continue;
            ++cells;
            if (cell.size() > 1 && cell.front() == cell.back()) {
                if (cell.front() == u'\'')
                    ++apostrophes;
                else if (cell.front() == u'"')
                    ++quotes;
            }
        }
    }
    return apostrophes > 0 && apostrophes * 4 >= cells && apostrophes > quotes;
}

// Reads the records of a delimited text one after the other. A record ends
// at a line break (CR LF, LF or CR) outside a quoted field. A field that
// begins with a qualifier is quoted up to the same character before a
// separator, a line break or the text's end; a doubled qualifier inside
// stands for one; line breaks inside stay in the field (for the
// apostrophe only when it is the file's qualifier). A quoted field that
// never closes is taken as it stands up to its separator or line break;
// from there on that qualifier holds no more line breaks, so a stray one
// costs no second search through the rest of the file.
class TRecordReader {
public:
    TRecordReader(const QString& text, const QString& separator, bool apostropheSpans)
        : m_text(text), m_separator(separator), m_quoteSpans(true), m_apostropheSpans(apostropheSpans)
    {
    }

    bool AtEnd() const { return m_at >= m_text.size(); }
    int Line() const { return m_line; }

    QStringList Next()
    {
        QStringList fields;
        const qsizetype start = m_at;
        while (true) {
            if (fields.size() >= kMaxImportFields)
                throw platform::Exception(
                    QString::fromUtf8("Eine Zeile der Datei hat mehr als %1 Felder und kann nicht importiert werden.")
                        .arg(kMaxImportFields));
            fields << Field();
            if (m_at - start > kMaxImportLineLength)
                throw platform::Exception(
                    QString::fromUtf8("Die Zeile %1 der Datei ist zu lang für einen Import.").arg(m_line));
            if (m_at >= m_text.size())
                break;
            if (IsLineBreak(m_text[m_at])) {
                SkipLineBreak();
                break;
            }
            m_at += m_separator.size();
        }
        return fields;
    }

private:
    bool SeparatorAt(qsizetype i) const
    {
        return !m_separator.isEmpty() && QStringView(m_text).sliced(i).startsWith(m_separator);
    }

    bool FieldEndsAt(qsizetype i) const { return i >= m_text.size() || IsLineBreak(m_text[i]) || SeparatorAt(i); }

    void SkipLineBreak()
    {
        if (m_text[m_at] == QLatin1Char('\r') && m_at + 1 < m_text.size() && m_text[m_at + 1] == QLatin1Char('\n'))
            ++m_at;
        ++m_at;
        ++m_line;
    }

    // One field from the current place, which is left at the separator or
    // line break after it (or the end).
    QString Field()
    {
        const qsizetype size = m_text.size();
        if (m_at < size && (m_text[m_at] == QLatin1Char('"') || m_text[m_at] == QLatin1Char('\''))) {
            const QChar q = m_text[m_at];
            bool& spans = q == QLatin1Char('"') ? m_quoteSpans : m_apostropheSpans;
            QString field;
            int breaks = 0;
            for (qsizetype i = m_at + 1; i < size && i - m_at <= kMaxImportLineLength; ++i) {
                const QChar c = m_text[i];
                if (c == q) {
                    if (i + 1 < size && m_text[i + 1] == q) {
                        field += q;
                        ++i;
                        continue;
                    }
                    if (FieldEndsAt(i + 1)) {
                        m_at = i + 1;
                        m_line += breaks;
                        return field;
                    }
                } else if (IsLineBreak(c)) {
                    if (!spans)
                        break;
                    if (c == QLatin1Char('\n') || i + 1 >= size || m_text[i + 1] != QLatin1Char('\n'))
                        ++breaks;
                }
                field += c;
            }
            // Not closed within reach: taken as it stands.
            spans = false;
        }
        const qsizetype from = m_at;
        while (!FieldEndsAt(m_at))
            ++m_at;
        return m_text.mid(from, m_at - from);
    }

    const QString& m_text;
    const QString& m_separator;
    bool m_quoteSpans;
    bool m_apostropheSpans;
    qsizetype m_at = 0;
    int m_line = 1;
};

} // namespace

QStringList SplitImportLine(const QString& line, const QString& separator)
{
    TRecordReader reader(line, separator, ApostropheQualifies(line, separator));
    return reader.Next();
}

QString TImportGrid::Cell(int row, int column) const
{
    if (row < 0 || row >= int(rows.size()) || column < 1)
        return {};
    const QStringList& cells = rows[std::size_t(row)];
    return column <= cells.size() ? cells[column - 1] : QString();
}

TImportGrid SplitImportFile(const QString& text, const QString& separator, bool firstLineNames)
{
    TImportGrid grid;
    TRecordReader reader(text, separator, ApostropheQualifies(text, separator));
    for (bool first = true; !reader.AtEnd(); first = false) {
        QStringList fields = reader.Next();
        grid.columns = std::max(grid.columns, int(fields.size()));
        if (first && firstLineNames)
            grid.names = fields;
        else
            grid.rows.push_back(std::move(fields));
    }
    if (!firstLineNames)
        for (int c = 1; c <= grid.columns; ++c)
            grid.names << QStringLiteral("Feld %1").arg(c);
    while (grid.names.size() < grid.columns)
        grid.names << QString();
    return grid;
}

TImportGrid SplitImportFile(const QStringList& lines, const QString& separator, bool firstLineNames)
{
    return SplitImportFile(lines.join(QLatin1Char('\n')), separator, firstLineNames);
}

int TImportMapping::FieldOf(int gridColumn) const
{
    for (int field = 1; field < kImportFieldCount; ++field)
        if (column[std::size_t(field)] == gridColumn)
            return field;
    return 0;
}

void TImportMapping::Assign(int gridColumn, int field)
{
    for (int& c : column)
        if (c == gridColumn)
            c = 0;
    if (field > 0 && field < kImportFieldCount)
        column[std::size_t(field)] = gridColumn;
}

QStringList MissingImportFields(const TImportMapping& mapping)
{
    QStringList missing;
    auto has = [&](int field) { return mapping.column[std::size_t(field)] != 0; };
    if (!has(kImpName))
        missing << QStringLiteral("Anlagenname");
    if (!has(kImpInvest))
        missing << QStringLiteral("Investsumme");
    if (!has(kImpZugang) && !has(kImpInbetriebnahme))
        missing << QStringLiteral("Zugang / Inbetriebnahme");
    if (!has(kImpNutzungsdauer))
        missing << QStringLiteral("Nutzungsdauer in Monaten");
    if (!has(kImpKostenstelle))
        missing << QStringLiteral("Kostenstelle");
    return missing;
}

bool ImportCellReadable(const QString& cell, int field)
{
    // The cell as the import reads it, without the export's formula guard.
    const QString text = platform::DelimitedTextValue(cell).trimmed();
    // The import takes an empty optional cell as none: no number, 0 as the
    // amount, no disposal, the other of addition and commissioning; when
    // neither date is there, the row's fault marks the addition.
    if (text.isEmpty() && OptionalImportField(field))
        return true;
    switch (ImportFieldCheck(field)) {
    case TImportCheck::Integer:
        return platform::ParseDecimalInt(text).has_value();
    case TImportCheck::Number:
        return Number(text).has_value();
    case TImportCheck::Date:
        return Date(text).isValid();
    case TImportCheck::None:
        break;
    }
    return true;
}

bool ImportColumnReadable(const TImportGrid& grid, int gridColumn, int field)
{
    for (int row = 0; row < int(grid.rows.size()); ++row)
        if (!ImportCellReadable(grid.Cell(row, gridColumn), field))
            return false;
    return true;
}

QString TImportResult::Text() const
{
    QString text = QStringLiteral("Es wurden %1 Anlagen importiert").arg(imported);
    const int n = int(failed.size());
    if (n > 0)
        text += QStringLiteral("\r\n%1 Anlage%2 konnten nicht importiert werden.")
                    .arg(n)
                    .arg(n > 1 ? QStringLiteral("n") : QString());
    return text;
}

namespace {

// The import field whose cell holds what broke a rule of the register.
int FieldOfRule(TAssetField field, const TImportMapping& mapping)
{
    const bool zugang = mapping.column[kImpZugang] != 0;
    switch (field) {
    case TAssetField::Name:
        return kImpName;
    case TAssetField::Invest:
        return kImpInvest;
    case TAssetField::Eigenleistung:
        return kImpEigenleistung;
    case TAssetField::Investdatum:
        return zugang ? kImpZugang : kImpInbetriebnahme;
    case TAssetField::Inbetriebnahme:
        return mapping.column[kImpInbetriebnahme] != 0 || !zugang ? kImpInbetriebnahme : kImpZugang;
    case TAssetField::Nutzungsdauer:
        return kImpNutzungsdauer;
    case TAssetField::Preissteigerung:
        return kImpPreissteigerung;
    case TAssetField::Abgang:
        return kImpAbgang;
    case TAssetField::Erloes:
        return kImpErloes;
    case TAssetField::Zahlung:
        break;
    }
    return kImpNone;
}

// The characters of a text that the project's files cannot hold.
QString UnstorableCharacters(const QString& text)
{
    QList<char32_t> bad;
    for (char32_t c : text.toUcs4())
        if ((c > 0xFFFF || (c != U'?' && platform::ToCp1252Char(QChar(char16_t(c))) == '?')) && !bad.contains(c))
            bad << c;
    return QString::fromUcs4(bad.constData(), bad.size());
}

// A useful life in months from the number read; beyond the register's
// range it stays beyond, for the register's rule to name it.
std::int32_t LifeMonths(Extended months)
{
    if (months < 0)
        return -1;
    if (months > kMaxAssetLife)
        return kMaxAssetLife + 1;
    return std::int32_t(std::lround(double(months)));
}

// One data row read as an asset, or why not: no name, no readable cost,
// no readable date, no readable life, an optional amount, date or asset
// number given but not readable, no cost centre, a text the project cannot
// store, or an asset that breaks a rule of the register.
std::variant<TImportRow, TImportFault> ReadImportRow(const TImportGrid& grid, const TImportMapping& mapping,
                                                     const model::TTime& time, int r)
{
    auto col = [&](int field) { return mapping.column[std::size_t(field)]; };
    // A name the program exported itself may carry the apostrophe that kept
    // a spreadsheet from reading it as a formula.
    auto cell = [&](int row, int field) { return platform::DelimitedTextValue(grid.Cell(row, col(field))); };
    // Texts are composed, so that a name written with combining marks
    // meets the same name written with accented letters.
    auto text = [&](int field) { return cell(r, field).trimmed().normalized(QString::NormalizationForm_C); };
    auto fail = [&](int field, const QString& message) { return TImportFault{r, field, message}; };
    // An optional amount left empty is 0; one that is there but no number
    // fails the row like an unreadable cost, rather than counting as 0.
    auto optionalAmount = [&](int field) -> std::optional<Extended> {
        if (!col(field) || cell(r, field).trimmed().isEmpty())
            return Extended(0);
        return Number(cell(r, field));
    };
    // So is an optional date: empty it is none, a text that is no date
    // fails the row rather than the asset going in as never disposed or
    // with the other date.
    auto optionalDate = [&](int field) -> std::optional<QDate> {
        if (!col(field) || cell(r, field).trimmed().isEmpty())
            return QDate();
        const QDate date = Date(cell(r, field));
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    };
    TImportRow row;
    row.row = r;
    TAnlageItem& a = row.item;
    a.Zeile = r;
    a.Name = text(kImpName);
    if (a.Name.isEmpty())
        return fail(kImpName, QStringLiteral("Die Anlage hat keinen Namen."));
    const std::optional<Extended> invest = Number(cell(r, kImpInvest));
    if (!invest)
        return fail(kImpInvest, QStringLiteral("Die Investsumme ist keine Zahl."));
    a.Invest = *invest * mapping.factor;

    const std::optional<QDate> zugangRead = optionalDate(kImpZugang);
    if (!zugangRead)
        return fail(kImpZugang, QStringLiteral("Der Anlagenzugang ist kein Datum."));
    const std::optional<QDate> inbetriebRead = optionalDate(kImpInbetriebnahme);
    if (!inbetriebRead)
        return fail(kImpInbetriebnahme, QStringLiteral("Die Inbetriebnahme ist kein Datum."));
    const QDate zugang = *zugangRead;
    const QDate inbetrieb = *inbetriebRead;
    if (zugang.isValid()) {
        a.Investdatum = zugang;
        a.Inbetriebnahme = inbetrieb.isValid() ? inbetrieb : zugang;
    } else if (inbetrieb.isValid()) {
        a.Investdatum = a.Inbetriebnahme = inbetrieb;
    } else {
        return fail(col(kImpZugang) ? kImpZugang : kImpInbetriebnahme,
                    QString::fromUtf8("Weder Anlagenzugang noch Inbetriebnahme ist ein gültiges Datum."));
    }
    a.Investdatum = TAnlageItem::FirstOfMonth(a.Investdatum);
    a.Inbetriebnahme = TAnlageItem::FirstOfMonth(a.Inbetriebnahme);

    QString life = cell(r, kImpNutzungsdauer);
    if (mapping.lifeUnit == 2) {
        const qsizetype percent = life.indexOf(QLatin1Char('%'));
        if (percent >= 0)
            life.remove(percent, 1);
        life.remove(QLatin1Char(' '));
    }
    const std::optional<Extended> g = Number(life);
    if (!g)
        return fail(kImpNutzungsdauer, QStringLiteral("Die Nutzungsdauer ist keine Zahl."));
    if (mapping.lifeUnit == 0)
        a.Nutzungsdauer = LifeMonths(*g);
    else if (mapping.lifeUnit == 1)
        a.Nutzungsdauer = LifeMonths(*g * 12);
    else if (*g == 0)
        a.Nutzungsdauer = 0;
    else if (const std::int32_t years = LifeMonths(100 / *g); years < 0 || years > kMaxAssetLife / 12)
        a.Nutzungsdauer = years < 0 ? -1 : kMaxAssetLife + 1;
    else
        a.Nutzungsdauer = years * 12;

    // The register numbers its assets itself; a number given must still
    // be one, as the assignment's question and the error list ask for.
    if (col(kImpNummer)) {
        a.Nummer = cell(r, kImpNummer).trimmed();
        if (!a.Nummer.isEmpty() && !platform::ParseDecimalInt(a.Nummer))
            return fail(kImpNummer, QStringLiteral("Die Anlagennummer ist keine ganze Zahl."));
    }
    const std::optional<Extended> eigenleistung = optionalAmount(kImpEigenleistung);
    if (!eigenleistung)
        return fail(kImpEigenleistung, QStringLiteral("Die Eigenleistung ist keine Zahl."));
    a.Eigenleistung = *eigenleistung * mapping.factor;
    const std::optional<QDate> abgang = optionalDate(kImpAbgang);
    if (!abgang)
        return fail(kImpAbgang, QStringLiteral("Das Abgangsdatum ist kein Datum."));
    // Proceeds that are no number fail the row with a disposal or without:
    // without, the disposal date may be what is missing.
    const std::optional<Extended> erloes = optionalAmount(kImpErloes);
    if (!erloes)
        return fail(kImpErloes, QString::fromUtf8("Der Abgangserlös ist keine Zahl."));
    if (abgang->isValid()) {
        a.Abgang = TAnlageItem::FirstOfMonth(*abgang);
        a.VorzeitigerAbgang = true;
        a.Abgangserloes = *erloes * mapping.factor;
    } else {
        a.Abgang = MonthIndexToDate(std::uint16_t(time.GetEndMonth()));
        a.Abgangserloes = 0;
        a.VorzeitigerAbgang = false;
    }
    if (col(kImpGruppe))
        row.group = text(kImpGruppe);
    if (col(kImpAfaArt))
        a.AfaIndex = cell(r, kImpAfaArt).contains(QStringLiteral("lin")) ? 0 : 1;
    else
        a.AfaIndex = a.Nutzungsdauer == 0 ? 1 : 0;
    const std::optional<Extended> preissteigerung = optionalAmount(kImpPreissteigerung);
    if (!preissteigerung)
        return fail(kImpPreissteigerung, QStringLiteral("Die Preissteigerung ist keine Zahl."));
    a.Preissteigerung = *preissteigerung;
    row.kst = text(kImpKostenstelle);
    if (row.kst.isEmpty())
        return fail(kImpKostenstelle, QStringLiteral("Die Kostenstelle fehlt."));

    // The register keeps its texts in the Windows code page: a letter it
    // has none for would come back as "?".
    const std::pair<int, const char*> texts[] = {{kImpName, "Der Anlagenname"},
                                                 {kImpGruppe, "Die Anlagengruppe"},
                                                 {kImpKostenstelle, "Die Kostenstelle"}};
    for (const auto& [field, what] : texts) {
        const QString value = field == kImpName ? a.Name : field == kImpGruppe ? row.group : row.kst;
        if (const QString bad = UnstorableCharacters(value); !bad.isEmpty())
            return fail(field, QString::fromUtf8("%1 enthält Zeichen, die das Projekt nicht speichern kann: %2")
                                   .arg(QString::fromUtf8(what), bad));
    }
    // A row whose asset would break a rule of the register is not added.
    if (const auto rules = a.CheckRules(); !rules.Ok())
        return fail(FieldOfRule(rules.field, mapping), rules.message);
    return row;
}

// The rows without a group, by cost centre and life: two or more share the
// group named by the life, a single one goes to the cost centre's rest
// group.
void NameImportGroups(std::vector<TImportRow>& rows)
{
    QHash<QPair<QString, std::int32_t>, std::vector<std::size_t>> ungrouped;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].group.isEmpty())
            ungrouped[{rows[i].kst, rows[i].item.Nutzungsdauer}].push_back(i);
    for (auto it = ungrouped.cbegin(); it != ungrouped.cend(); ++it) {
        const std::int32_t life = it.key().second;
        const QString text = it.value().size() > 1 ? life == 0 ? QStringLiteral("AV ohne Abschreibung")
                                                                : QStringLiteral("ND = %1").arg(life)
                                                   : it.key().first + QStringLiteral(" - Rest");
        for (std::size_t i : it.value())
            rows[i].group = text;
    }
}

// The distinct cost-centre names of the rows, in the order of their first row.
QStringList CostCentreNames(const std::vector<TImportRow>& rows)
{
    QStringList names;
    QSet<QString> seen;
    for (const TImportRow& row : rows)
        if (!seen.contains(row.kst)) {
            seen.insert(row.kst);
            names << row.kst;
        }
    return names;
}

// The cost centres, groups and assets of the rows that were read, written
// through the adapters' saves; rows without a usable cost centre or group
// go to the failed ones.
void AddImportRows(TAssetAdapters& adapters, std::vector<TImportRow>& rows, TImportResult& result,
                   calc::TBarForm* bar, const std::function<void(const QString&)>& say,
                   const std::function<void()>& step)
{
    // Everything below goes by name through hashes: an import of many
    // thousand rows takes time in proportion to its rows.
    say(QStringLiteral("Erzeugen der Kostenstellen "));
    const QStringList kstNames = CostCentreNames(rows);

    say(QStringLiteral("Erzeugen der Anlagegruppen"));
    NameImportGroups(rows);

    TKostenstellenInterface& costCentres = adapters.KST();
    QHash<QString, TKostenstellenItem*> lastKst;
    for (int i = 0; i < costCentres.Count(); ++i)
        lastKst.insert(costCentres.GetItem(i)->Name, costCentres.GetItem(i));
    say(QStringLiteral("Anlegen der Kostenstellen"));
    QSet<QString> unusable;
    for (const QString& kst : kstNames) {
        const TKostenstellenItem* existing = lastKst.value(kst);
        if (existing && costCentres.IsLeaf(existing->ID))
            continue;
        costCentres.SetName(kst);
        costCentres.Add();
        lastKst.insert(kst, costCentres.GetItem(costCentres.Count() - 1));
        if (!costCentres.CreateCostCentre())
            unusable.insert(kst);
    }

    say(QStringLiteral("Anlegen der Anlagegruppen"));
    TAnlageGruppeInterface& groups = adapters.Groups();
    // Per cost centre its group names in the order of their first row, each
    // with the depreciation of that row.
    QHash<QString, std::vector<std::pair<QString, QString>>> groupsOf;
    {
        QSet<QPair<QString, QString>> seen;
        for (const TImportRow& row : rows) {
            if (seen.contains({row.kst, row.group}))
                continue;
            seen.insert({row.kst, row.group});
            groupsOf[row.kst].emplace_back(row.group, row.item.AfaIndex == 1        ? QStringLiteral("keine")
                                                      : row.item.Nutzungsdauer != 0 ? QStringLiteral("linear")
                                                                                    : QStringLiteral("keine"));
        }
    }
    for (const QString& kst : kstNames) {
        if (unusable.contains(kst))
            continue;
        for (const auto& [name, afa] : groupsOf.value(kst)) {
            groups.NewTemplate();
            groups.Kostenstelle = lastKst.value(kst);
            groups.Name = name;
            if (groups.Exists())
                continue;
            groups.Nutzungsdauer = 120;
            groups.AfaIndex = afa.contains(QStringLiteral("linear")) ? 0 : 1;
            if (name.contains(QStringLiteral("ND ="))) {
                const std::optional<std::int32_t> life = platform::ParseDecimalInt(name.mid(4).trimmed());
                groups.Nutzungsdauer = life && *life >= 0 ? *life : 120;
            }
            groups.SetNew(true);
            groups.Add();
        }
    }
    groups.Save();

    say(QStringLiteral("Anlegen der Anlagen"));
    // The last group of each name in each cost centre (by the cost centre's
    // name, as the rows give it).
    QHash<QPair<QString, QString>, TAnlageGruppeItem*> lastGroup;
    for (int i = 0; i < groups.Count(); ++i) {
        TAnlageGruppeItem* group = groups.GetItem(i);
        if (group->Kostenstelle)
            lastGroup.insert({group->Kostenstelle->Name, group->Name}, group);
    }
    TAnlageInterface& assets = adapters.Assets();
    for (const TImportRow& row : rows) {
        TKostenstellenItem* kst = unusable.contains(row.kst) ? nullptr : lastKst.value(row.kst);
        TAnlageGruppeItem* group = kst ? lastGroup.value({row.kst, row.group}) : nullptr;
        if (!kst || !group) {
            result.faults.push_back({row.row, kst ? kImpGruppe : kImpKostenstelle,
                                     kst ? QStringLiteral("Die Anlagengruppe kann nicht angelegt werden.")
                                         : QStringLiteral("Die Kostenstelle kann nicht angelegt werden.")});
            continue;
        }
        assets.ResetNew();
        assets.Assign(row.item);
        assets.Kostenstelle = kst;
        assets.Gruppe = group;
        assets.Zahlungsplan.fill(0);
        assets.SetZahlung(0, 100);
        assets.SetNew(true);
        assets.Add();
        ++result.imported;
    }
    if (bar)
        bar->SetPosition(0);
    assets.ImportProgress = [&](const TAnlageItem&) { step(); };
    try {
        assets.Save();
    } catch (...) {
        assets.ImportProgress = nullptr;
        throw;
    }
    assets.ImportProgress = nullptr;
}

} // namespace

std::optional<TImportFault> ImportRowFault(const TImportGrid& grid, const TImportMapping& mapping,
                                           const model::TTime& time, int row)
{
    std::variant<TImportRow, TImportFault> read = ReadImportRow(grid, mapping, time, row);
    if (TImportFault* fault = std::get_if<TImportFault>(&read))
        return std::move(*fault);
    return std::nullopt;
}

TImportResult RunAssetImport(TAssetAdapters& adapters, const model::TTime& time, const TImportGrid& grid,
                             const TImportMapping& mapping, calc::TBarForm* bar)
{
    auto say = [&](const QString& text) {
        if (bar) {
            bar->SetPosition(0);
            bar->SetMessage(text);
        }
    };
    auto step = [&] {
        if (bar)
            bar->StepBy(1);
    };
    if (bar)
        bar->SetMax(int(grid.rows.size()));
    TImportResult result;
    std::vector<TImportRow> rows;
    say(QStringLiteral("Einlesen und überprüfen der Daten "));
    for (int r = 0; r < int(grid.rows.size()); ++r) {
        step();
        std::variant<TImportRow, TImportFault> row = ReadImportRow(grid, mapping, time, r);
        if (TImportRow* read = std::get_if<TImportRow>(&row))
            rows.push_back(std::move(*read));
        else
            result.faults.push_back(std::get<TImportFault>(std::move(row)));
    }
    // The cost centres, groups and assets go in as one change, marked once;
    // a protected project takes none of them.
    const bool allowed = adapters.Register().Model().Watcher().Change([&] {
        AddImportRows(adapters, rows, result, bar, say, step);
    }, shell::ChangeKind::Uncommitted);
    if (!allowed) {
        for (const TImportRow& row : rows)
            result.faults.push_back({row.row, kImpNone, QString::fromUtf8("Das Projekt ist schreibgeschützt.")});
        result.imported = 0;
    }
    std::stable_sort(result.faults.begin(), result.faults.end(),
                     [](const TImportFault& a, const TImportFault& b) { return a.row < b.row; });
    for (const TImportFault& fault : result.faults)
        result.failed.push_back(fault.row);
    return result;
}

} // namespace finance
