/*
 * Finds help pages by topic id and shows them in a single shared window. A topic goes through
 * HelpPagePath, which turns it into a file path or an empty string; ShowPage then loads the file
 * or, for the empty string, a message page built by its caller. The free functions fetch the
 * window through Window, fill it and bring it to the front. Folder and window live in
 * function-local statics, so the folder set last holds for the next page looked up.
 */
#include "platform/ui/helpwindow.h"

#include "platform/files.h"
#include "platform/htmltext.h"
#include "shell/assistanttexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace platform::ui {

namespace {

QString& HelpFolderOverride()
{
    static QString folder;
    return folder;
}

QPointer<THelpWindow>& TheWindow()
{
    // Closing the window deletes it, and the QPointer then turns null by itself; Window takes that
    // as the sign to make a new one.
    static QPointer<THelpWindow> window;
    return window;
}

// A topic id names a page in the help folder and nothing else.
bool IsPlainName(const QString& name)
{
    // The name is joined to the help folder, so separators and the two dot names are refused:
    // "a.b" passes, "../a" does not.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QChar(0));
}

QString MessagePage(const QString& text)
{
    // The text goes in as HTML, so callers must escape whatever they insert from outside.
    return QStringLiteral("<html><body><h2>Hilfe</h2><p>%1</p></body></html>").arg(text);
}

THelpWindow* Window(QWidget* parent)
{
    QWidget* top = parent ? parent->window() : nullptr;
    QPointer<THelpWindow>& window = TheWindow();
    if (!window) {
        window = new THelpWindow(top);
    } else if (window->parentWidget() != top) {
        // setParent hides the window and may lose its position, so the geometry is saved first and
        // the callers call show afterwards. Without Qt::Window the help would be embedded in the
        // new parent as a plain child.
        const QRect place = window->geometry();
        window->setParent(top, window->windowFlags() | Qt::Window);
        window->setGeometry(place);
    }
    return window;
}

} // namespace

QString THelp::GetTopicId(const QString& key) { return shell::LookUpHelpTopic(shell::UserDataFolder(), key.toLower()); }

QString HelpFolder()
{
    // Asked anew on each call; setting an empty folder goes back to the default one.
    QString folder = HelpFolderOverride();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
    return platform::WithTrailingSeparator(QDir::fromNativeSeparators(folder));
}

void SetHelpFolder(const QString& folder) { HelpFolderOverride() = folder; }

QString HelpPagePath(const QString& topic)
{
    if (!IsPlainName(topic))
        return {};
    // The order decides where both exist: "start" gives "start.html" and falls back to "start.htm"
    // only if that is missing.
    for (const char* suffix : {".html", ".htm"}) {
        const QString path = platform::FindFileIgnoringCase(HelpFolder(), topic + QLatin1String(suffix));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHilfe"));
    setWindowTitle(QStringLiteral("Hilfe"));
    // A pointer returned by ShowHelpTopic or ShowHelpContents is dead after the user closes the
    // window; CurrentHelpWindow gives null then.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto makeButton = [&](const QString& name, const QString& text) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
        return button;
    };
    m_btnContents = makeButton(QStringLiteral("btnContents"), QStringLiteral("&Inhalt"));
    m_btnBack = makeButton(QStringLiteral("btnBack"), QStringLiteral("&Zurück"));
    m_btnForward = makeButton(QStringLiteral("btnForward"), QStringLiteral("&Vorwärts"));
    bar->addStretch();
    layout->addLayout(bar);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("brwHelp"));
    // The pages link to each other; nothing outside the help folder opens.
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    layout->addWidget(m_browser, 1);

    // There is no history yet; from here on the browser's two signals switch the buttons.
    m_btnBack->setEnabled(false);
    m_btnForward->setEnabled(false);
    connect(m_btnContents, &QToolButton::clicked, this, &THelpWindow::ShowContents);
    connect(m_btnBack, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_btnForward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_btnBack, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_btnForward, &QToolButton::setEnabled);
}

void THelpWindow::ShowTopic(const QString& topic)
{
    m_topic = topic;
    ShowPage(HelpPagePath(topic),
             MessagePage(
                 QStringLiteral("Zum Thema „%1“ gibt es keine Hilfeseite.").arg(platform::HtmlEscaped(topic))));
}

void THelpWindow::ShowContents()
{
    m_topic.clear();
    ShowPage(HelpPagePath(QStringLiteral("index")),
             MessagePage(QStringLiteral("Die Hilfeseiten sind nicht installiert: im Ordner „%1“ fehlt "
                                        "das Inhaltsverzeichnis „index.html“.")
                             .arg(platform::HtmlEscaped(QDir::toNativeSeparators(HelpFolder())))));
}

void THelpWindow::ShowPage(const QString& path, const QString& missingHtml)
{
    // Set again for each page, since SetHelpFolder may have been called while the window was open.
    m_browser->setSearchPaths({HelpFolder()});
    m_missing = path.isEmpty();
    if (m_missing)
        m_browser->setHtml(missingHtml);
    else
        m_browser->setSource(QUrl::fromLocalFile(path));
}

THelpWindow* ShowHelpTopic(const QString& topic, QWidget* parent)
{
    THelpWindow* window = Window(parent);
    window->ShowTopic(topic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

THelpWindow* ShowHelpContents(QWidget* parent)
{
    THelpWindow* window = Window(parent);
    window->ShowContents();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

THelpWindow* CurrentHelpWindow() { return TheWindow(); }

} // namespace platform::ui
