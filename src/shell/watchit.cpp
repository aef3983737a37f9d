#include "shell/watchit.h"

namespace shell {

namespace {

bool g_projectEditable = true;

// Takes the text between the first pair of markers out of text.
QString TakeMarked(QString& text, const QString& marker)
{
    const qsizetype open = text.indexOf(marker);
    if (open < 0)
        return {};
    text.remove(0, open + marker.size());
    const qsizetype close = text.indexOf(marker);
    if (close < 0) {
        // A text without its closing marker: the rest is the panel text.
        QString panel = text;
        text.clear();
        return panel;
    }
    QString panel = text.left(close);
    text.remove(0, close + marker.size());
    return panel;
}

} // namespace

TWatchObject::~TWatchObject() = default;

void TWatchObject::RecalculationRequired() {}

TWatchIt::TWatchIt() = default;
TWatchIt::~TWatchIt() = default;

void TWatchIt::AddWatchObject(TWatchObject* object)
{
    if (object)
        m_watchObjects.push_back(object);
}

void TWatchIt::RemoveWatchObject(TWatchObject* object)
{
    std::erase(m_watchObjects, object);
}

void TWatchIt::TellWatchObjects()
{
    // By index: a holder may register another one while it is told.
    for (std::size_t i = 0; i < m_watchObjects.size(); ++i)
        m_watchObjects[i]->RecalculationRequired();
    emit recalcRequired();
}

void TWatchIt::SetDataFlag(bool value)
{
    if (value && IsWriteAllowed()) {
        m_flags |= kDataChanged;
        m_changedSinceMark = 1;
    } else {
        // A protected project never counts as changed.
        m_flags &= static_cast<std::uint8_t>(~kDataChanged);
    }
}

void TWatchIt::SetNeedsRecalc(bool value)
{
    if (value) {
        m_flags |= kNeedsRecalc;
        TellWatchObjects();
    } else {
        m_flags &= static_cast<std::uint8_t>(~kNeedsRecalc);
    }
    UpdateStatus();
}

void TWatchIt::SetDataChanged(bool value)
{
    SetDataFlag(value);
    UpdateStatus();
}

void TWatchIt::MarkChanged(ChangeKind kind)
{
    // Both flags before the holders are told: a holder that fails leaves the
    // change marked all the same.
    if (kind != ChangeKind::RecalcOnly)
        SetDataFlag(true);
    if (kind != ChangeKind::DataOnly) {
        m_flags |= kNeedsRecalc;
        TellWatchObjects();
    }
    UpdateStatus();
}

bool TWatchIt::Change(const std::function<void()>& apply, ChangeKind kind)
{
    if (!IsWriteAllowed())
        return false;
    apply();
    MarkChanged(kind);
    return true;
}

QString TWatchIt::StatusText() const
{
    QString text;
    if (GetNeedsRecalc())
        text += QStringLiteral("#1Neuberechnung erforderlich#1");
    if (GetDataChanged())
        text += QStringLiteral("#2Daten geändert#2");
    return text;
}

void TWatchIt::UpdateStatus()
{
    emit statusChanged(StatusText(), GetDataChanged());
}

TWatchIt& WatchIt()
{
    static TWatchIt watcher;
    return watcher;
}

bool IsWriteAllowed(int)
{
    return g_projectEditable;
}

void SetProjectEditable(bool editable)
{
    g_projectEditable = editable;
}

StatusPanelTexts SplitStatusText(const QString& statusText)
{
    QString rest = statusText;
    StatusPanelTexts panels;
    panels.recalc = TakeMarked(rest, QStringLiteral("#1"));
    panels.changed = TakeMarked(rest, QStringLiteral("#2"));
    return panels;
}

} // namespace shell
