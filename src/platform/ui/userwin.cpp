#include "platform/ui/userwin.h"

#include "platform/errors.h"
#include "platform/uiservices.h"
#include "platform/ui/assistant.h"
#include "platform/ui/helpwindow.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWhatsThis>

namespace platform::ui {

namespace {

bool g_assistantEnabled = true;

constexpr Qt::KeyboardModifier kHookKey = Qt::ControlModifier;

} // namespace

TUserWin::TUserWin(QWidget* parent, const QString& contextKey)
    : QDialog(parent), m_contextKey(contextKey.toLower())
{
    AssistantTexts().PushContext(m_contextKey, this);
    m_showAssistantOnShow = g_assistantEnabled;
    if (!m_contextKey.isEmpty())
        LookUpTopic();
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    m_helpStateTimer = new QTimer(this);
    m_helpStateTimer->setSingleShot(true);
    connect(m_helpStateTimer, &QTimer::timeout, this, [this] {
        m_helpButtonState = 0;
        qApp->removeEventFilter(this);
    });

    // F1 asks for the dialog's help after the control being edited finished
    // its input; Ctrl+F1 brings the assistant up even without a text.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        FinishInput();
        ShowHelp();
    });
    auto* assistant = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1), this);
    assistant->setContext(Qt::WindowShortcut);
    connect(assistant, &QShortcut::activated, this, [this] { ShowAssistant(true); });
}

TUserWin::~TUserWin()
{
    if (m_helpButtonState != 0)
        qApp->removeEventFilter(this);
    AssistantTexts().PopContext(this);
}

void TUserWin::SetAssistantEnabled(bool on) { g_assistantEnabled = on; }
bool TUserWin::AssistantEnabled() { return g_assistantEnabled; }

TUserWin::TButtonRow TUserWin::MakeButtonRow(const QString& okText, const QString& helpName, QWidget* leading)
{
    TButtonRow row{new QPushButton(okText, this), new QPushButton(QStringLiteral("Abbrechen"), this),
                   new QPushButton(QStringLiteral("&Hilfe"), this), new QHBoxLayout};
    row.ok->setObjectName(QStringLiteral("btnOK"));
    row.ok->setDefault(true);
    row.cancel->setObjectName(QStringLiteral("btnCancel"));
    row.cancel->setAutoDefault(false);
    row.help->setObjectName(helpName);
    row.help->setAutoDefault(false);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (leading)
        row.layout->addWidget(leading, 1);
    else
        row.layout->addStretch(1);
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    row.layout->addWidget(row.help);
    return row;
}

void TUserWin::FinishSetup()
{
    if (m_contextKey.isEmpty()) {
        QString name = QString::fromLatin1(metaObject()->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        m_contextKey = name.toLower();
        AssistantTexts().SetContextKey(this, m_contextKey);
        LookUpTopic();
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->window() == this
            && button->objectName().compare(QLatin1String("btnhelp"), Qt::CaseInsensitive) == 0)
            connect(button, &QAbstractButton::clicked, this, &TUserWin::ShowHelp, Qt::UniqueConnection);
    }
    if (m_captionText.isEmpty())
        m_captionText = windowTitle();
    m_finished = true;
    // The open project's permission; a dialog on another project's object
    // sets that one's.
    SetEditable(OpenProjectWriteAllowed());
    ApplyCaption();
}

bool TUserWin::OpenProjectWriteAllowed()
{
    return !structure::HasCurrentModel() || structure::CurrentModel().Watcher().IsWriteAllowed();
}

void TUserWin::SetCaption(const QString& text)
{
    m_captionText = text;
    ApplyCaption();
}

void TUserWin::SetEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    ApplyCaption();
}

void TUserWin::ApplyCaption()
{
    setWindowTitle(m_editable ? m_captionText
                              : QStringLiteral("!  -  ") + m_captionText + QStringLiteral("  -  !"));
}

void TUserWin::LookUpTopic()
{
    // Help is an aid: a table that cannot be read leaves the dialog without
    // topic rather than without dialog.
    try {
        m_helpTopic = THelp::GetTopicId(m_contextKey);
    } catch (const platform::Exception& e) {
        qWarning("Hilfethema zu %s: %s", qPrintable(m_contextKey), qPrintable(e.Message()));
        m_helpTopic.clear();
    }
}

void TUserWin::ShowHelp()
{
    if (m_helpTopic.isEmpty())
        LookUpTopic();
    if (!m_helpTopic.isEmpty())
        ShowHelpTopic(m_helpTopic, this);
    else
        ShowHelpContents(this);
}

void TUserWin::ShowAssistant(bool forced)
{
    m_showAssistantOnShow = false;
    try {
        AssistantTexts().ShowAssistant(this, forced);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

void TUserWin::FinishInput()
{
    // Leaving the control makes it finish its input (editingFinished, a
    // numeric field's check) before the help or assistant comes up.
    QWidget* focus = focusWidget();
    if (focus && focus != this) {
        focus->clearFocus();
        focus->setFocus(Qt::OtherFocusReason);
    }
}

// ------------------------------------------------------------ events

void TUserWin::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The entry fields of the model's layer are known here by their
        // invokable methods, not by their classes.
        QWidget* field = focusWidget();
        const QMetaObject* meta = field ? field->metaObject() : nullptr;
        bool accepted = true;
        if (meta && meta->indexOfMethod("TextAccepted()") >= 0 && meta->indexOfMethod("LeaveField()") >= 0
            && QMetaObject::invokeMethod(field, "TextAccepted", Qt::DirectConnection, Q_RETURN_ARG(bool, accepted))
            && !accepted) {
            bool left = false;
            QMetaObject::invokeMethod(field, "LeaveField", Qt::DirectConnection, Q_RETURN_ARG(bool, left));
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

bool TUserWin::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        Activated(true);
        break;
    case QEvent::WindowDeactivate:
        Activated(false);
        break;
    case QEvent::WindowUnblocked:
        // The modal window over the dialog closed. Whether the dialog is
        // activated again is up to the window system (without a window
        // manager the focus falls to nobody), so the dialog takes its
        // buttons back itself once the closing is through.
        QTimer::singleShot(0, this, &TUserWin::Unblocked);
        break;
    case QEvent::EnterWhatsThisMode:
        HelpButtonPressed();
        break;
    case QEvent::LeaveWhatsThisMode:
        HelpModeLeft();
        break;
    default:
        break;
    }
    return QDialog::event(e);
}

void TUserWin::KeepContextOnlyWhileShown()
{
    m_contextWhileShown = true;
    if (!isVisible())
        AssistantTexts().PopContext(this);
}

void TUserWin::showEvent(QShowEvent* e)
{
    // A size a dialog sets for itself never squeezes its controls: the
    // layout's own minimum wins, so every control keeps its room.
    if (QLayout* own = layout(); own && !e->spontaneous()) {
        const QSize need = own->totalMinimumSize();
        setMaximumSize(maximumSize().expandedTo(need));
        setMinimumSize(minimumSize().expandedTo(need));
        if (width() < need.width() || height() < need.height())
            resize(size().expandedTo(need));
    }
    if (m_contextWhileShown && !e->spontaneous())
        AssistantTexts().PushContext(m_contextKey, this);
    QDialog::showEvent(e);
    if (m_showAssistantOnShow)
        ShowAssistant(false);
}

void TUserWin::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (m_contextWhileShown && !e->spontaneous())
        AssistantTexts().PopContext(this);
}

void TUserWin::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    m_bounds = geometry();
}

void TUserWin::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_helpButtonState != 0 && e->button() == Qt::LeftButton) {
        HelpDoubleClick();
        return;
    }
    QDialog::mouseDoubleClickEvent(e);
}

bool TUserWin::eventFilter(QObject* watched, QEvent* e)
{
    // Installed on the application while the caption's help button is
    // pending: a double click anywhere on the dialog answers it.
    if (m_helpButtonState != 0 && e->type() == QEvent::MouseButtonDblClick && watched->isWidgetType()
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
        && static_cast<QWidget*>(watched)->window() == this) {
        HelpDoubleClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TUserWin::HelpButtonPressed()
{
    const bool hookKey = QGuiApplication::queryKeyboardModifiers().testFlag(kHookKey)
        || QGuiApplication::keyboardModifiers().testFlag(kHookKey);
    m_helpButtonState = (m_helpButtonHook && hookKey) ? 2 : 1;
    m_helpStateTimer->stop();
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

void TUserWin::HelpModeLeft()
{
    // The click that ends the help mode is the first of the double click;
    // the second must still find the state.
    if (m_helpButtonState != 0)
        m_helpStateTimer->start(2 * QApplication::doubleClickInterval());
}

void TUserWin::HelpDoubleClick()
{
    const int state = m_helpButtonState;
    m_helpButtonState = 0;
    m_helpStateTimer->stop();
    qApp->removeEventFilter(this);
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
    if (state == 1) {
        m_activated = true;
        ShowAssistant(true);
    } else if (state == 2 && m_helpButtonHook) {
        HelpButtonHook hook = m_helpButtonHook;
        hook(*this);
    }
}

void TUserWin::Activated(bool active)
{
    m_active = active;
    if (active)
        m_activated = true;
    if (!m_firstActivationSeen) {
        m_firstActivationSeen = true;
        return;
    }
    if (active)
        RestoreButtonStates();
    else
        SaveButtonStates();
}

void TUserWin::Unblocked()
{
    if (!m_buttonsSaved || !isVisible() || QApplication::activeModalWidget() != (isModal() ? this : nullptr))
        return;
    // Another window of the program that lies over the dialog keeps the
    // buttons disabled until the dialog is active again.
    QWidget* active = QApplication::activeWindow();
    if (active && active != this && active->isVisible())
        return;
    RestoreButtonStates();
    // The modal dialog is where the keyboard belongs now; a dialog beside
    // the main window leaves the choice to the user.
    if (isModal() && active != this)
        activateWindow();
}

void TUserWin::SaveButtonStates()
{
    if (m_buttonsSaved)
        return;
    m_buttonsSaved = true;
    m_savedButtons.clear();
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Buttons of windows that belong to this dialog (a nested dialog, the
        // assistant panel) are theirs to handle.
        if (button->window() != this)
            continue;
        const bool ownDisable = !button->testAttribute(Qt::WA_ForceDisabled);
        m_savedButtons.append({button, ownDisable});
        if (ownDisable) {
            // Disabled without the mark a program's own setEnabled(false)
            // leaves: what the program sets while the window is inactive
            // (a row added after a nested dialog closed) is the state the
            // button gets back, not the one it had before.
            button->setEnabled(false);
            button->setAttribute(Qt::WA_ForceDisabled, false);
        }
    }
}

void TUserWin::RestoreButtonStates()
{
    if (!m_buttonsSaved)
        return;
    for (const auto& [button, ownDisable] : m_savedButtons)
        if (button && ownDisable)
            button->setEnabled(!button->testAttribute(Qt::WA_ForceDisabled));
    m_savedButtons.clear();
    m_buttonsSaved = false;
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace platform::ui
