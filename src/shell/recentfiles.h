#pragma once
// The recent-file history (TFileHistoryClass): the project files used last,
// most recent first, kept per user in the registry and mirrored there on
// every change.
//
// Registry (QSettings in user scope, organisation "Kelvarion", application
// "Tivaro Control"), below kControlRegistryKey:
//   "FileList/0", "FileList/1", ...   the list in order, "0" the most recent
//   "LastFile"                        the most recent file
//   "HistoryDepth"                    the number of entries the menus show
// The depth is written and read under "HistoryDepth" only, so a depth chosen
// in the settings dialog holds across starts.
//
// Paths compare case-sensitively: on this system two paths that differ only
// in case are two files.
//
// How the main window uses it:
// - At start-up it makes one TFileHistory (which reads the registry), installs
//   it with SetFileHistory and keeps it until exit; the start-up choice takes
//   First() as the last file.
// - Project open and save call AddToFileHistory(path); a command that opened
//   a file then rebuilds the menus (UpdateFileHistoryMenu in
//   app/recentmenu.h, which also adds the path when given).
// - The settings dialog shows and sets Depth() through SetDepth().
// - The menus show MenuEntries(); an entry's caption is MenuCaption(i, path)
//   and a click opens PathFromCaption(caption).
// Every registry write is best effort: a failure leaves the list in memory as
// it is.

#include <QObject>
#include <QString>
#include <QStringList>

namespace shell {

// The registry key of the program's per-user values, below the QSettings of
// organisation "Kelvarion", application "Tivaro Control".
inline const QString kHistoryRegistryKey = QStringLiteral("Software/Kelvarion/Tivaro/Control");
inline constexpr int kDefaultHistoryDepth = 4;

class TFileHistory : public QObject {
    Q_OBJECT

public:
    // Create: reads the list and the depth from the registry; a depth that
    // cannot be read becomes 4 and is written.
    explicit TFileHistory(QObject* parent = nullptr);
    ~TFileHistory() override;

    // Makes path the most recent entry. An empty path is ignored.
    void Add(const QString& path);
    int Count() const { return int(m_files.size()); }
    // The most recent path; empty when the list is empty.
    QString First() const;
    // Entry i (0 the most recent); empty outside the list.
    QString Get(int index) const;
    const QStringList& Files() const { return m_files; }

    int Depth() const { return m_depth; }
    // Takes effect at once, trims the stored list to n entries and is
    // written as "HistoryDepth". Negative values count as 0.
    void SetDepth(int n);

    // The entries the menus show: the first Depth() of the list.
    QStringList MenuEntries() const;
    // "&" + (index + 1) + two blanks + path, with each "&" of the path
    // doubled so that the menu shows it as itself.
    static QString MenuCaption(int index, const QString& path);
    // The path behind "&", the number and the two blanks (a doubled "&" as
    // one); empty when the caption has no such form.
    static QString PathFromCaption(const QString& caption);

signals:
    // The list or the depth changed.
    void changed();

private:
    QStringList m_files;
    int m_depth = kDefaultHistoryDepth;
};

// The history of the running program: nullptr until the main window installs
// one (tools and tests that open projects go without a history).
TFileHistory* FileHistory();
void SetFileHistory(TFileHistory* history);
// FileHistory()->Add(path) when a history is installed.
void AddToFileHistory(const QString& path);

} // namespace shell
