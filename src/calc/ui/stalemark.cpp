/*
 * Produces the two signs of outdated numbers, a prefix in the window title and a banner label.
 * TMarkedTitle stores the plain caption and the flag, and rebuilds the whole title when either
 * changes, so prefixes cannot pile up.
 */
#include "calc/ui/stalemark.h"

#include <QLabel>

namespace calc {

QString StaleBannerText()
{
    return QStringLiteral("Neuberechnung erforderlich – Werte veraltet");
}

QString MarkedCaption(const QString& caption, bool stale)
{
    // Before the caption: a frame too narrow for the whole title cuts its
    // end, and the mark stays in view.
    return stale ? QStringLiteral("(veraltet) ") + caption : caption;
}

// Keeps a reference, so the window has to outlive this object.
TMarkedTitle::TMarkedTitle(QWidget& window, const QString& caption) : m_window(window), m_caption(caption)
{
    Apply();
}

void TMarkedTitle::SetCaption(const QString& caption)
{
    m_caption = caption;
    Apply();
}

bool TMarkedTitle::SetStale(bool stale)
{
    if (stale == m_stale)
        return false;
    m_stale = stale;
    Apply();
    return true;
}

void TMarkedTitle::Apply()
{
    m_window.setWindowTitle(MarkedCaption(m_caption, m_stale));
}

QLabel* NewStaleBanner(QWidget* parent)
{
    auto* banner = new QLabel(StaleBannerText(), parent);
    banner->setObjectName(QStringLiteral("lblStale"));
    banner->setWordWrap(true);
    // An ignored width keeps the text's length out of the layout's width.
    banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    banner->setContentsMargins(6, 3, 6, 3);
    banner->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: #8a1c00; font-weight: bold;"
                                         " border-bottom: 1px solid #d9b84a; }"));
    banner->hide();
    return banner;
}

// Polishing first applies the style sheet's bold font, which the measured height depends on.
int LineHeight(const QLabel& line, int width)
{
    line.ensurePolished();
    if (line.wordWrap() && width > 0)
        return line.heightForWidth(width);
    return line.sizeHint().height();
}

} // namespace calc
