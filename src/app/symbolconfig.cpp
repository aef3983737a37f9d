/*
 * Keeps one record per tool bar of the main window and shows, hides or moves the bars through
 * these records. Load fills them and has to come before bands can be switched; Clear drops them
 * together with the window. The popup has no state of its own: it reads the records when it opens
 * and calls SetSide and SetBandVisible when an item is chosen. Bars and window are held by
 * QPointer, so one that has been destroyed reads as null and is skipped.
 */
#include "app/symbolconfig.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

namespace app {

TSymbolConfig::TSymbolConfig() = default;
TSymbolConfig::~TSymbolConfig() = default;

// A null bar still gets its record, without items, so that index 0 to 2 keeps its meaning.
// Visibility and side start afresh, whatever was set before.
void TSymbolConfig::Load(QMainWindow& window, const std::array<QToolBar*, kBandCount>& bars)
{
    m_window = &window;
    m_bands.clear();
    m_side = kSideTop;
    for (int index = 0; index < kBandCount; ++index) {
        TBand band;
        band.toolBar = bars[std::size_t(index)];
        if (QToolBar* bar = band.toolBar) {
            for (QAction* action : bar->actions()) {
                TItem item;
                if (action->isSeparator()) {
                    item.kind = kItemSeparator;
                } else {
                    item.control = bar->widgetForAction(action);
                    // Only the controls of band 2 are measured. Items of band 0 count as 23 wide
                    // and the remaining ones as 31, including an action of band 2 that has no
                    // widget; their height stays at the 22 of TItem.
                    if (index == 2 && item.control) {
                        item.width = item.control->sizeHint().width();
                        item.height = item.control->sizeHint().height();
                    } else {
                        item.width = index == 0 ? 23 : 31;
                    }
                }
                item.visible = action->isVisible();
                band.items.push_back(item);
            }
            // Adding the bars one after the other in index order also sets their order within the
            // area.
            window.addToolBar(Qt::TopToolBarArea, bar);
            bar->setVisible(true);
        }
        m_bands.push_back(band);
    }
    BreakLines();
}

void TSymbolConfig::BreakLines()
{
    // File and tools on the first line, reports and variants on the second.
    if (m_window && m_bands.size() > 1 && m_bands[1].toolBar) {
        // Runs after Load and after each change of side. A break already standing before band 1 is
        // taken away first, so the result is the same however often this is called.
        m_window->removeToolBarBreak(m_bands[1].toolBar);
        m_window->insertToolBarBreak(m_bands[1].toolBar);
    }
}

void TSymbolConfig::Clear()
{
    m_bands.clear();
    m_window = nullptr;
    m_side = kSideTop;
}

bool TSymbolConfig::IsBandVisible(int index) const
{
    // Before Load and after Clear the list is empty, so each index answers false and the popup
    // shows its bands unchecked.
    if (index < 0 || index >= int(m_bands.size()) || index >= kBandCount)
        return false;
    return m_bands[std::size_t(index)].visible;
}

void TSymbolConfig::SetBandVisible(int index, bool visible)
{
    if (index < 0 || index >= int(m_bands.size()))
        return;
    TBand& band = m_bands[std::size_t(index)];
    // The comparison is with the record, not with the tool bar: a bar shown or hidden by other
    // means is not noticed here.
    if (band.visible == visible)
        return;
    band.visible = visible;
    if (band.toolBar)
        band.toolBar->setVisible(visible);
}

void TSymbolConfig::SetSide(int side)
{
    if ((side != kSideTop && side != kSideBottom) || side == m_side)
        return;
    // The side is stored even without a window; a later Load sets it back to the top.
    m_side = side;
    if (!m_window)
        return;
    const Qt::ToolBarArea area = side == kSideTop ? Qt::TopToolBarArea : Qt::BottomToolBarArea;
    for (const TBand& band : m_bands) {
        if (!band.toolBar)
            continue;
        m_window->addToolBar(area, band.toolBar);
        // A band the user has switched off has to stay hidden after the move.
        band.toolBar->setVisible(band.visible);
    }
    // The line break belongs to the area the bars have left, so it is made again in the new one.
    BreakLines();
}

QMenu* TSymbolConfig::CreatePopup(QWidget* parent)
{
    auto* popup = new QMenu(parent);
    popup->setObjectName(QStringLiteral("SymbolPopup"));
    QAction* top = popup->addAction(QStringLiteral("&Oben"));
    top->setObjectName(QStringLiteral("meiTop"));
    QAction* bottom = popup->addAction(QStringLiteral("&Unten"));
    bottom->setObjectName(QStringLiteral("meiBottom"));
    for (QAction* side : {top, bottom})
        side->setCheckable(true);
    // triggered is not sent by setChecked, so setting the marks when the popup opens does not call
    // back into the layout.
    connect(top, &QAction::triggered, this, [this] { SetSide(kSideTop); });
    connect(bottom, &QAction::triggered, this, [this] { SetSide(kSideBottom); });
    popup->addSeparator();
    const char* names[kBandCount] = {"meiStandard", "meiBerechnung", "meiVarianten"};
    const char* captions[kBandCount] = {"&Standard", "&Berechnung", "&Varianten"};
    std::array<QAction*, kBandCount> bands{};
    for (int index = 0; index < kBandCount; ++index) {
        QAction* action = popup->addAction(QString::fromUtf8(captions[index]));
        action->setObjectName(QString::fromLatin1(names[index]));
        action->setCheckable(true);
        action->setData(index);
        connect(action, &QAction::triggered, this, [this, index](bool checked) { SetBandVisible(index, checked); });
        bands[std::size_t(index)] = action;
    }
    // The marks are set anew at each opening. This also repairs the mark of a side chosen twice:
    // the click unchecks "&Oben", SetSide does nothing because the side is the same, and the next
    // opening checks it again.
    connect(popup, &QMenu::aboutToShow, this, [this, top, bottom, bands] {
        top->setChecked(m_side == kSideTop);
        bottom->setChecked(m_side == kSideBottom);
        for (int index = 0; index < kBandCount; ++index)
            bands[std::size_t(index)]->setChecked(IsBandVisible(index));
    });
    return popup;
}

TSymbolConfig& SymbolConfig()
{
    static TSymbolConfig config;
    return config;
}

} // namespace app
