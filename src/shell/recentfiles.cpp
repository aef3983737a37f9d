/*
 * Keeps the list of recently used files in memory, most recent first, and copies its changes to
 * QSettings. Code that touches the settings makes a short-lived Registry, which opens the
 * program's group and syncs when it goes out of scope. The constructor loads list and depth; Add
 * and SetDepth change memory and settings and then emit changed(). The caption functions turn a
 * path into a menu text and back. The installed history is a plain pointer that is not owned here.
 */
#include "shell/recentfiles.h"

#include "platform/mnemonics.h"

#include <QSettings>

namespace shell {

namespace {

const QString kFileListGroup = QStringLiteral("FileList");
const QString kLastFileValue = QStringLiteral("LastFile");
const QString kDepthValue = QStringLiteral("HistoryDepth");

// The program's values: the key below the organisation's settings.
class Registry {
public:
    Registry() : m_settings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"))
    {
        // Keys used through this object are relative to this group, so Entry(0) names "FileList/0"
        // below it.
        m_settings.beginGroup(kHistoryRegistryKey);
    }
    ~Registry()
    {
        m_settings.endGroup();
        m_settings.sync(); // a failure is ignored: the list in memory holds
    }
    QSettings& operator*() { return m_settings; }
    QSettings* operator->() { return &m_settings; }

    static QString Entry(int index) { return kFileListGroup + QLatin1Char('/') + QString::number(index); }
    // The stored entry, empty when missing or not a text.
    QString ReadEntry(int index)
    {
        const QVariant value = m_settings.value(Entry(index));
        return value.isValid() && value.canConvert<QString>() ? value.toString() : QString();
    }
    // How many entries "0", "1", ... follow each other without a gap.
    int StoredCount()
    {
        int n = 0;
        while (!ReadEntry(n).isEmpty())
            ++n;
        return n;
    }
    // Removes the entries from `from` upward while they exist.
    void RemoveFrom(int from)
    {
        for (int i = from; m_settings.contains(Entry(i)); ++i)
            m_settings.remove(Entry(i));
    }

private:
    QSettings m_settings;
};

TFileHistory* g_history = nullptr;

} // namespace

TFileHistory::TFileHistory(QObject* parent) : QObject(parent)
{
    Registry registry;
    if (registry->childGroups().contains(kFileListGroup)) {
        // The first missing or empty entry ends the list; entries behind a gap are not read.
        for (int i = 0;; ++i) {
            const QString path = registry.ReadEntry(i);
            if (path.isEmpty())
                break;
            m_files << path;
        }
    } else {
        const QString last = registry->value(kLastFileValue).toString();
        if (!last.isEmpty())
            m_files << last;
    }

    bool ok = false;
    const int depth = registry->value(kDepthValue).toInt(&ok);
    // A missing, unreadable or negative depth is replaced by the default and stored; 0 is valid
    // and shows no entries.
    if (ok && depth >= 0) {
        m_depth = depth;
    } else {
        m_depth = kDefaultHistoryDepth;
        registry->setValue(kDepthValue, m_depth);
    }
    // The list keeps what was read; the menus show no more than the depth.
    if (m_files.size() > m_depth)
        registry.RemoveFrom(m_depth);
}

TFileHistory::~TFileHistory()
{
    // Another history may have been installed since, and its pointer must stay.
    if (g_history == this)
        g_history = nullptr;
}

void TFileHistory::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    const int at = int(m_files.indexOf(path));
    // Already the most recent: nothing is written and changed() is not emitted.
    if (at == 0)
        return;

    Registry registry;
    if (at < 0) {
        // StoredCount() and not m_files.size() bounds the shift, because the stored list may have
        // been trimmed to the depth. Going upward would overwrite entries before they are copied:
        // with 0 = a and 1 = b, b goes to 2, a to 1, then the new path to 0.
        m_files.prepend(path);
        // Every stored entry moves down one place, the last first.
        for (int i = registry.StoredCount() - 1; i >= 0; --i)
            registry->setValue(Registry::Entry(i + 1), registry.ReadEntry(i));
        registry->setValue(Registry::Entry(0), path);
    } else {
        m_files.move(at, 0);
        for (int i = 0; i < m_files.size(); ++i)
            registry->setValue(Registry::Entry(i), m_files[i]);
        registry.RemoveFrom(m_depth);
    }
    registry->setValue(kLastFileValue, path);
    // registry is still in scope, so its sync() runs only after the directly connected slots.
    emit changed();
}

QString TFileHistory::First() const
{
    return m_files.isEmpty() ? QString() : m_files.first();
}

QString TFileHistory::Get(int index) const
{
    return index >= 0 && index < m_files.size() ? m_files[index] : QString();
}

void TFileHistory::SetDepth(int n)
{
    // m_files is not cut, so a larger depth set later in the same run shows the older paths again.
    m_depth = qMax(0, n);
    Registry registry;
    registry.RemoveFrom(m_depth);
    registry->setValue(kDepthValue, m_depth);
    emit changed();
}

QStringList TFileHistory::MenuEntries() const
{
    return m_files.mid(0, qMin(m_depth, int(m_files.size())));
}

QString TFileHistory::MenuCaption(int index, const QString& path)
{
    // Index 0 with "/a&b" gives "&1  /a&&b".
    return QLatin1Char('&') + QString::number(index + 1) + QStringLiteral("  ") + platform::EscapeMnemonics(path);
}

QString TFileHistory::PathFromCaption(const QString& caption)
{
    if (!caption.startsWith(QLatin1Char('&')))
        return {};
    int i = 1;
    while (i < caption.size() && caption[i].isDigit())
        ++i;
    // i == 1 means that no digit followed the "&". For "&12  /x" i stops at 3, the blanks are at 3
    // and 4, and the path starts at 5.
    if (i == 1 || !caption.mid(i, 2).startsWith(QStringLiteral("  ")))
        return {};
    return caption.mid(i + 2).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

TFileHistory* FileHistory()
{
    return g_history;
}

void SetFileHistory(TFileHistory* history)
{
    g_history = history;
}

void AddToFileHistory(const QString& path)
{
    if (g_history)
        g_history->Add(path);
}

} // namespace shell
