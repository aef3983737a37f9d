#pragma once
// How a result window says that its numbers are no longer the project's
// current results: a mark before its caption and a banner above its grid,
// both until it shows current numbers again. The windows keep their caption
// without the mark; only the title on screen carries it.

#include <QString>

class QLabel;
class QWidget;

namespace calc {

// "Neuberechnung erforderlich – Werte veraltet"
QString StaleBannerText();
// The title on screen: the caption, with the mark before it when stale.
QString MarkedCaption(const QString& caption, bool stale);

// A window's caption and its stale mark, which together make its title on
// screen (windowTitle).
class TMarkedTitle {
public:
    TMarkedTitle(QWidget& window, const QString& caption);
    const QString& Caption() const { return m_caption; }
    // The title as the window shows it, with the mark while stale: what its
    // numbers are printed and exported under, so that stale numbers say so
    // on paper as well.
    QString Shown() const { return MarkedCaption(m_caption, m_stale); }
    void SetCaption(const QString& caption);
    bool IsStale() const { return m_stale; }
    // False when the window was marked so already.
    bool SetStale(bool stale);

private:
    void Apply();

    QWidget& m_window;
    QString m_caption;
    bool m_stale = false;
};
// The banner ("lblStale"), hidden: wraps its text rather than being cut or
// widening the window.
QLabel* NewStaleBanner(QWidget* parent);
// The height a banner or status line takes in a window of that width.
int LineHeight(const QLabel& line, int width);

} // namespace calc
