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
#include <QHash>
#include <QPair>
#include <QSet>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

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

bool IsQualifier(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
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

QStringList ReadImportFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(name));
    if (file.size() > kMaxImportBytes)
        throw platform::Exception(QStringLiteral("Die Datei %1 ist zu groß für einen Import.").arg(name));
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b == 0 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                throw platform::Exception(
                    QString::fromUtf8("Die Datei %1 ist keine Textdatei im Windows-Zeichensatz und kann nicht "
                                      "importiert werden.")
                        .arg(name));
        }
        text = platform::FromCp1252(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].size() > kMaxImportLineLength)
            throw platform::Exception(
                QString::fromUtf8("Die Zeile %1 der Datei %2 ist zu lang für einen Import.").arg(i + 1).arg(name));
    return lines;
}

QStringList SplitImportLine(const QString& line, const QString& separator)
{
    QStringList fields;
    if (separator.isEmpty()) {
        fields << line;
        return fields;
    }
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (true) {
        QString field;
        if (at < size && IsQualifier(line[at])) {
            // Quoted: up to the closing qualifier that a separator or the
            // line's end follows.
            const QChar q = line[at];
            qsizetype i = at + 1;
            bool closed = false;
            while (i < size) {
                if (line[i] == q) {
                    if (i + 1 < size && line[i + 1] == q) {
                        field += q;
                        i += 2;
                        continue;
                    }
                    if (i + 1 == size || line.mid(i + 1, separator.size()) == separator) {
                        closed = true;
                        break;
                    }
                }
                field += line[i];
                ++i;
            }
            if (closed) {
                fields << field;
                at = i + 1;
                if (at >= size)
                    break;
                at += separator.size();
                if (fields.size() >= kMaxImportFields)
                    break;
                if (at >= size) {
                    fields << QString();
                    break;
                }
                continue;
            }
            // No closing qualifier: the field is taken as it stands.
        }
        const qsizetype next = line.indexOf(separator, at);
        if (next < 0) {
            fields << line.mid(at);
            break;
        }
        fields << line.mid(at, next - at);
        at = next + separator.size();
        if (fields.size() >= kMaxImportFields)
            break;
    }
    if (fields.size() >= kMaxImportFields && at < size)
        throw platform::Exception(
            QString::fromUtf8("Eine Zeile der Datei hat mehr als %1 Felder und kann nicht importiert werden.")
                .arg(kMaxImportFields));
    return fields;
}

QString TImportGrid::Cell(int row, int column) const
{
    if (row < 0 || row >= int(rows.size()) || column < 1)
        return {};
    const QStringList& cells = rows[std::size_t(row)];
    return column <= cells.size() ? cells[column - 1] : QString();
}

TImportGrid SplitImportFile(const QStringList& lines, const QString& separator, bool firstLineNames)
{
    TImportGrid grid;
    for (int i = 0; i < lines.size(); ++i) {
        QStringList fields = SplitImportLine(lines[i], separator);
        grid.columns = std::max(grid.columns, int(fields.size()));
        if (i == 0 && firstLineNames)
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

bool ImportCellReadable(const QString& text, int field)
{
    switch (ImportFieldCheck(field)) {
    case TImportCheck::Integer:
        return platform::ParseDecimalInt(text.trimmed()).has_value();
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

// One data row read as an asset, or nothing when a step fails it: no name,
// no readable cost, no readable date, no readable life, no cost centre, or
// an asset that breaks a rule of the register.
std::optional<TImportRow> ReadImportRow(const TImportGrid& grid, const TImportMapping& mapping,
                                        const model::TTime& time, int r)
{
    auto col = [&](int field) { return mapping.column[std::size_t(field)]; };
    // A name the program exported itself may carry the apostrophe that kept
    // a spreadsheet from reading it as a formula.
    auto cell = [&](int row, int field) { return platform::DelimitedTextValue(grid.Cell(row, col(field))); };
    TImportRow row;
    row.row = r;
    TAnlageItem& a = row.item;
    a.Zeile = r;
    a.Name = cell(r, kImpName).trimmed();
    bool ok = !a.Name.isEmpty();
    if (ok) {
        const std::optional<Extended> invest = Number(cell(r, kImpInvest));
        ok = invest.has_value();
        a.Invest = invest.value_or(0) * mapping.factor;
    }
    if (ok) {
        const QDate zugang = col(kImpZugang) ? Date(cell(r, kImpZugang)) : QDate();
        const QDate inbetrieb = col(kImpInbetriebnahme) ? Date(cell(r, kImpInbetriebnahme)) : QDate();
        if (zugang.isValid()) {
            a.Investdatum = zugang;
            a.Inbetriebnahme = inbetrieb.isValid() ? inbetrieb : zugang;
        } else if (inbetrieb.isValid()) {
            a.Investdatum = a.Inbetriebnahme = inbetrieb;
        } else {
            ok = false;
        }
        a.Investdatum = TAnlageItem::FirstOfMonth(a.Investdatum);
        a.Inbetriebnahme = TAnlageItem::FirstOfMonth(a.Inbetriebnahme);
    }
    if (ok) {
        QString life = cell(r, kImpNutzungsdauer);
        if (mapping.lifeUnit == 2) {
            const qsizetype percent = life.indexOf(QLatin1Char('%'));
            if (percent >= 0)
                life.remove(percent, 1);
            life.remove(QLatin1Char(' '));
        }
        const std::optional<Extended> g = Number(life);
        ok = g.has_value();
        const double value = double(g.value_or(0));
        if (mapping.lifeUnit == 0)
            a.Nutzungsdauer = std::int32_t(std::lround(value));
        else if (mapping.lifeUnit == 1)
            a.Nutzungsdauer = std::int32_t(std::lround(value * 12));
        else
            a.Nutzungsdauer = value == 0 ? 0 : std::int32_t(std::lround(100 / value)) * 12;
        if (a.Nutzungsdauer < 0)
            ok = false;
    }
    if (ok) {
        if (col(kImpNummer))
            a.Nummer = cell(r, kImpNummer);
        a.Eigenleistung = col(kImpEigenleistung) ? Number(cell(r, kImpEigenleistung)).value_or(0) * mapping.factor
                                                : 0;
        const QDate abgang = col(kImpAbgang) ? Date(cell(r, kImpAbgang)) : QDate();
        if (abgang.isValid()) {
            a.Abgang = TAnlageItem::FirstOfMonth(abgang);
            a.VorzeitigerAbgang = true;
            a.Abgangserloes = col(kImpErloes) ? Number(cell(r, kImpErloes)).value_or(0) * mapping.factor : 0;
        } else {
            a.Abgang = MonthIndexToDate(std::uint16_t(time.GetEndMonth()));
            a.Abgangserloes = 0;
            a.VorzeitigerAbgang = false;
        }
        if (col(kImpGruppe))
            row.group = cell(r, kImpGruppe).trimmed();
        if (col(kImpAfaArt))
            a.AfaIndex = cell(r, kImpAfaArt).contains(QStringLiteral("lin")) ? 0 : 1;
        else
            a.AfaIndex = a.Nutzungsdauer == 0 ? 1 : 0;
        a.Preissteigerung = col(kImpPreissteigerung) ? Number(cell(r, kImpPreissteigerung)).value_or(0) : 0;
        row.kst = cell(r, kImpKostenstelle).trimmed();
        ok = !row.kst.isEmpty();
    }
    // A row whose asset would break a rule of the register is not added.
    if (ok)
        ok = a.CheckRules().Ok();
    if (!ok)
        return std::nullopt;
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
            result.failed.push_back(row.row);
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
        if (std::optional<TImportRow> row = ReadImportRow(grid, mapping, time, r))
            rows.push_back(std::move(*row));
        else
            result.failed.push_back(r);
    }
    // The cost centres, groups and assets go in as one change, marked once;
    // a protected project takes none of them.
    const bool allowed = adapters.Register().Model().Watcher().Change([&] {
        AddImportRows(adapters, rows, result, bar, say, step);
    }, shell::ChangeKind::Uncommitted);
    if (!allowed) {
        for (const TImportRow& row : rows)
            result.failed.push_back(row.row);
        result.imported = 0;
    }
    std::sort(result.failed.begin(), result.failed.end());
    return result;
}

} // namespace finance
