#pragma once
// The program's help: HTML topic pages in the folder "help" beside the
// executable, one page per topic ("<topic id>.html" or ".htm"), the contents
// page "index.html". The window "Hilfe" shows them in a QTextBrowser; links
// between the pages work, nothing is fetched from outside. A missing topic or
// contents page is said so in a German page of its own.
//
// The dialogs find their topic through "Hlp.DB" (THelp::GetTopicId), which
// also collects the names of all dialogs opened, so that topics can be
// assigned to them.

#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace platform::ui {

class THelp {
public:
    // The topic id of a dialog's context key from "Hlp.DB" in the per-user
    // data folder; empty when none. A key not yet in the table is added with
    // an empty topic. Database failures raise platform::EDatabaseError.
    static QString GetTopicId(const QString& key);
};

// The folder of the help pages, with trailing "/"; "help" beside the
// executable unless set otherwise (tests).
QString HelpFolder();
void SetHelpFolder(const QString& folder);
// The page of a topic, found without regard to case; empty when missing or
// when the topic id is no plain file name.
QString HelpPagePath(const QString& topic);

class THelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpWindow(QWidget* parent = nullptr);

    void ShowTopic(const QString& topic);
    void ShowContents();
    // The topic shown ("" for the contents page).
    QString CurrentTopic() const { return m_topic; }
    // Whether the page shown is the German "missing" page.
    bool ShowsMissingPage() const { return m_missing; }
    QTextBrowser* Browser() const { return m_browser; }

private:
    void ShowPage(const QString& path, const QString& missingHtml);

    QTextBrowser* m_browser;
    QToolButton* m_btnContents;
    QToolButton* m_btnBack;
    QToolButton* m_btnForward;
    QString m_topic;
    bool m_missing = false;
};

// The one help window, made when needed. A window opened from a modal dialog
// must belong to that dialog, or the dialog would block it; so the window
// moves to the given parent's top-level window.
THelpWindow* ShowHelpTopic(const QString& topic, QWidget* parent = nullptr);
THelpWindow* ShowHelpContents(QWidget* parent = nullptr);
// The help window if one is open.
THelpWindow* CurrentHelpWindow();

} // namespace platform::ui
