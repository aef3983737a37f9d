#include "shell/watchit.h"

#include "platform/uiservices.h"

#include <utility>

namespace shell {

namespace {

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
    m_resultsToKeep = false;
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
    if (value)
        m_asFiled = false;
    m_resultsToKeep = false;
    SetDataFlag(value);
    UpdateStatus();
}

void TWatchIt::SetFiled()
{
    m_asFiled = true;
    m_resultsToKeep = false;
    SetDataFlag(false);
    UpdateStatus();
}

namespace {

std::uint8_t FlagsOf(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::DataOnly:
        return TWatchIt::kDataChanged;
    case ChangeKind::RecalcOnly:
        return TWatchIt::kNeedsRecalc;
    case ChangeKind::Uncommitted:
        return 0;
    case ChangeKind::DataAndRecalc:
        break;
    }
    return TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged;
}

} // namespace

void TWatchIt::MarkChanged(ChangeKind kind)
{
    if (FlagsOf(kind) == 0)
        return;
    if (m_changeDepth > 0)
        m_pendingMarks |= FlagsOf(kind);
    else
        MarkFlags(FlagsOf(kind));
}

void TWatchIt::MarkFlags(std::uint8_t flags)
{
    // Both flags before the holders are told: a holder that fails leaves the
    // change marked all the same. What the file holds is no longer the
    // project, even where only results went void: a switched variant, for
    // one, is stored without counting as changed data.
    m_asFiled = false;
    m_resultsToKeep = false;
    if (flags & kDataChanged)
        SetDataFlag(true);
    if (flags & kNeedsRecalc) {
        m_flags |= kNeedsRecalc;
        TellWatchObjects();
    }
    UpdateStatus();
}

void TWatchIt::Refuse()
{
    emit editRefused();
    if (m_refusalQueued)
        return;
    m_refusalQueued = true;
    // Queued: an action that tries several fields is told once, after it
    // ends, and a dialog that asked is not interrupted halfway. A watcher
    // that goes before the queue is served takes its warning with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refusalQueued = false;
            platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"), RefusedEditText(),
                                       platform::MbOk);
        },
        Qt::QueuedConnection);
}

bool TWatchIt::MayChange()
{
    if (IsWriteAllowed())
        return true;
    Refuse();
    return false;
}

bool TWatchIt::Change(const std::function<void()>& apply, ChangeKind kind)
{
    if (!MayChange())
        return false;
    RunChange(apply, kind);
    return true;
}

void TWatchIt::ChangeUnasked(const std::function<void()>& apply, ChangeKind kind)
{
    RunChange(apply, kind);
}

void TWatchIt::RunChange(const std::function<void()>& apply, ChangeKind kind)
{
    ++m_changeDepth;
    try {
        apply();
    } catch (...) {
        // What the inner edits made stays marked, the failed edit is not.
        if (--m_changeDepth == 0 && m_pendingMarks != 0)
            MarkFlags(std::exchange(m_pendingMarks, 0));
        throw;
    }
    m_pendingMarks |= FlagsOf(kind);
    if (--m_changeDepth == 0 && m_pendingMarks != 0)
        MarkFlags(std::exchange(m_pendingMarks, 0));
}

void TWatchIt::CalculationFinished()
{
    m_flags &= static_cast<std::uint8_t>(~kNeedsRecalc);
    ResultsShown();
    UpdateStatus();
}

void TWatchIt::ResultsShown()
{
    m_resultsToKeep = m_asFiled && IsWriteAllowed() && !GetNeedsRecalc();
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

StatusPanelTexts SplitStatusText(const QString& statusText)
{
    QString rest = statusText;
    StatusPanelTexts panels;
    panels.recalc = TakeMarked(rest, QStringLiteral("#1"));
    panels.changed = TakeMarked(rest, QStringLiteral("#2"));
    return panels;
}

QString RefusedEditText()
{
    return QStringLiteral("Das Projekt ist schreibgeschützt. Die Änderung wird nicht übernommen.");
}

} // namespace shell
