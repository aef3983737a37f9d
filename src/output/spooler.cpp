/*
 * Keeps a list of print jobs in step with the job files in the spool folder, and reads, writes and
 * deletes those files. SetSpoolDir has to name the folder first; it runs Rescan, which fills
 * m_jobs with file names in number order. A job index is a position in that list, and GetJobName
 * turns it into the file name that ReadJob and DeleteJob work on. To add a report, take a name
 * from NextReportName, save the report under it and then call AddJob. Changes to the list are
 * announced by jobsChanged.
 */
#include "output/spooler.h"

#include "output/reportobjects.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace output {

using platform::EInOutError;

namespace {

// Largest byte count accepted for one text of a job file: 65536 still passes, 65537 marks the job
// as damaged.
constexpr std::int32_t kMaxJobText = 1 << 16;

QString DamagedJobText(const QString& name)
{
    return QStringLiteral("Der Druckauftrag \"%1\" ist beschädigt.").arg(name);
}

// Job names sorted by their number, so the list follows the order of adding.
int JobNumber(const QString& name) { return name.section(QLatin1Char('.'), 0, 0).toInt(); }

} // namespace

TSpooler::TSpooler(QObject* parent) : QObject(parent) {}

// Takes one to nine digits and the ending in lower case: "12.ber" passes, "12.BER" and "x/1.ber"
// do not. The pattern has no room for a separator, so m_dir plus the name stays in the spool
// folder.
bool TSpooler::IsPlainReportName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}\\.ber$"));
    return plain.match(name).hasMatch();
}

void TSpooler::SetSpoolDir(const QString& folder)
{
    // Compared with the separator already added, so "SPL" with or without it is the same folder.
    // The other methods join m_dir and a file name directly and need it there.
    const QString dir = platform::WithTrailingSeparator(folder);
    if (dir == m_dir)
        return;
    m_dir = dir;
    Rescan();
}

void TSpooler::Rescan()
{
    m_jobs.clear();
    if (!m_dir.isEmpty()) {
        static const QRegularExpression job(QStringLiteral("^[0-9]{1,9}\\.spl$"));
        const QStringList names = QDir(m_dir).entryList({QStringLiteral("*.spl")}, QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            // QDir's filter ignores case and accepts any stem, so "a.spl" and "1.SPL" are dropped
            // here. Nine digits at most also fit the int of JobNumber.
            if (job.match(name).hasMatch())
                m_jobs << name;
        }
        std::sort(m_jobs.begin(), m_jobs.end(),
                  [](const QString& a, const QString& b) { return JobNumber(a) < JobNumber(b); });
    }
    emit jobsChanged();
}

QString TSpooler::GetJobName(int index) const
{
    return index >= 0 && index < m_jobs.size() ? m_jobs[index] : QString();
}

QString TSpooler::NextReportName() const
{
    // Gaps are filled: with 0.ber and 2.ber present the result is 1.ber. Nothing is reserved, so a
    // second call before the report is saved gives the same name.
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("%1.ber").arg(n);
        if (!QFileInfo::exists(m_dir + name))
            return name;
    }
}

bool TSpooler::AddJob(const QString& reportName, std::int32_t pageCount, const QString& description,
                      const QString& comment)
{
    if (m_dir.isEmpty() || reportName.isEmpty())
        return false;
    QString jobName;
    // Job files are numbered apart from the reports; 1.spl may describe 3.ber.
    for (int n = 0;; ++n) {
        jobName = QStringLiteral("%1.spl").arg(n);
        if (!QFileInfo::exists(m_dir + jobName))
            break;
    }
    QByteArray bytes;
    platform::BinaryWriter out(bytes);
    out.WriteLongString(reportName);
    out.WriteLongString(description.isEmpty() ? QStringLiteral("Unbenannt") : description);
    out.WriteI32(pageCount);
    out.WriteDouble(ToReportDate(QDateTime::currentDateTime()));
    if (comment.isEmpty()) {
        out.WriteI32(0);
    } else {
        QByteArray text = platform::ToCp1252(comment);
        // The zero byte counts in the length, so "abc" is stored with length 4; ReadJob takes it
        // off again.
        text.append('\0');
        out.WriteI32(std::int32_t(text.size()));
        out.WriteBytes(text);
    }
    // Written before the list changes: if this throws, m_jobs stays as it was and no signal goes
    // out.
    platform::WriteFileBytes(m_dir + jobName, bytes);
    m_jobs << jobName;
    emit jobsChanged();
    return true;
}

std::optional<TSpoolerInfo> TSpooler::ReadJob(int index, bool withComment) const
{
    const QString name = GetJobName(index);
    if (name.isEmpty())
        return std::nullopt;
    platform::BinaryReader in(platform::ReadFileBytes(m_dir + name));
    TSpoolerInfo info;
    // The errors thrown in this block carry no text, since the catch below replaces them with a
    // message naming the job. ReadFileBytes stands outside, so an error from there keeps its own
    // text.
    try {
        auto text = [&in]() {
            const std::int32_t len = in.ReadI32();
            if (len <= 0)
                return QString();
            if (len > kMaxJobText || len > in.Remaining())
                throw EInOutError(QString());
            return platform::FromCp1252(in.ReadBytes(len));
        };
        info.reportName = text();
        info.description = text();
        info.pageCount = in.ReadI32();
        info.created = in.ReadDouble();
        // DeleteJob skips the comment, so damage in it does not hide the report's name.
        if (withComment) {
            const std::int32_t len = in.ReadI32();
            if (len > kMaxJobText || len > in.Remaining())
                throw EInOutError(QString());
            if (len > 0) {
                QByteArray bytes = in.ReadBytes(len);
                if (bytes.endsWith('\0'))
                    bytes.chop(1);
                info.comment = platform::FromCp1252(bytes);
                info.hasComment = true;
            }
        }
    } catch (const EInOutError&) {
        throw EInOutError(DamagedJobText(name));
    }
    // An empty name, which text() returns for a length of zero or less, fails here too.
    if (!IsPlainReportName(info.reportName))
        throw EInOutError(DamagedJobText(name));
    return info;
}

QString TSpooler::ReportPath(const TSpoolerInfo& job) const
{
    // The struct can be filled by callers as well, so its name is checked again before it becomes
    // a path.
    if (!IsPlainReportName(job.reportName))
        throw EInOutError(QStringLiteral("Der Druckauftrag nennt keine gültige Berichtsdatei."));
    return m_dir + job.reportName;
}

void TSpooler::DeleteJob(int index)
{
    const QString name = GetJobName(index);
    if (name.isEmpty())
        return;
    std::optional<TSpoolerInfo> job;
    try {
        job = ReadJob(index, false);
    } catch (const EInOutError&) {
        // A damaged job names no file to delete; the job file itself goes.
    }
    // The report goes first. If it cannot be removed, job file and list entry remain and the call
    // can be repeated; if only the job file fails, the repeat skips the missing report.
    if (job) {
        const QString report = m_dir + job->reportName;
        if (QFileInfo::exists(report) && !QFile::remove(report))
            throw EInOutError(QStringLiteral("Die Berichtsdatei \"%1\" konnte nicht gelöscht werden.").arg(report));
    }
    if (QFileInfo::exists(m_dir + name) && !QFile::remove(m_dir + name))
        throw EInOutError(QStringLiteral("Die Datei \"%1\" konnte nicht gelöscht werden.").arg(m_dir + name));
    // Later jobs move down by one, so indices held from before no longer fit.
    m_jobs.removeAt(index);
    emit jobsChanged();
}

QString TSpooler::Hint() const
{
    return QStringLiteral("Druckerspooler : ") + (m_jobs.isEmpty() ? QStringLiteral("Keine") : QString::number(m_jobs.size()))
           + QStringLiteral(" Objekte");
}

} // namespace output
