#pragma once
// The print spooler's jobs: report files kept in the spool folder "SPL" for
// later printing, each described by a job file "n.spl" (n the smallest free
// number from 0). Job file layout (integers 32-bit little-endian):
//   0       4  length a of the report file name
//   4       a  report file name without folder, "n.ber"
//   4+a     4  length b of the description
//   8+a     b  description ("Unbenannt" when left empty)
//   8+a+b   4  page count
//   12+a+b  8  creation time: double, days since 30.12.1899
//   20+a+b  4  length c of the comment (0 for none)
//   24+a+b  c  the comment's characters and one zero byte (counted in c)
//
// The report file is written before its job file, so a job file always
// names a complete report. A job whose report name is anything but a plain
// "n.ber" is damaged and is never used to reach another file.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace output {

struct TSpoolerInfo {
    double created = 0;
    QString reportName;
    QString description;
    std::int32_t pageCount = 0;
    QString comment;
    bool hasComment = false;
};

class TSpooler : public QObject {
    Q_OBJECT
public:
    explicit TSpooler(QObject* parent = nullptr);

    QString SpoolDir() const { return m_dir; }
    // Does nothing for the present folder; otherwise rescans.
    void SetSpoolDir(const QString& folder);
    void Rescan();
    int JobCount() const { return int(m_jobs.size()); }
    QString GetJobName(int index) const;
    // The first "n.ber" (n from 0) that does not exist in the spool folder.
    QString NextReportName() const;
    // Writes the job file for a report already saved in the spool folder;
    // false without folder or report name. An empty description becomes
    // "Unbenannt". File errors raise platform::EInOutError.
    bool AddJob(const QString& reportName, std::int32_t pageCount, const QString& description,
                const QString& comment);
    // The job at index; nullopt when the index holds none. A damaged job file
    // raises platform::EInOutError.
    std::optional<TSpoolerInfo> ReadJob(int index, bool withComment = true) const;
    // The report file of a job (spool folder + its name); raises
    // platform::EInOutError for a damaged job.
    QString ReportPath(const TSpoolerInfo& job) const;
    // Deletes report file and job file. A job whose file is damaged or whose
    // report is missing goes too; a report that cannot be deleted keeps the
    // job and raises platform::EInOutError.
    void DeleteJob(int index);
    // "Druckerspooler : Keine Objekte" or with the number of jobs.
    QString Hint() const;

    static bool IsPlainReportName(const QString& name);

signals:
    void jobsChanged();

private:
    QString m_dir;
    QStringList m_jobs;
};

} // namespace output
