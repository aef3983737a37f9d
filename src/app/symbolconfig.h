#pragma once
// The tool-bar layout of the main window (TSymbolConfig): which of the three
// bands tobFirst (file and tools), tobCalc (report commands) and tobVari
// (variants) show, and on which side of the window the bar sits. Nothing of
// it is stored: every start shows all bands at the top.
//
// The bands are the main window's three tool bars; "the side" is the main
// window's top or bottom tool-bar area. The popup SymbolPopup on the tool
// bars ("&Oben", "&Unten", then "&Standard", "&Berechnung", "&Varianten")
// shows the current state when it opens and changes it when an item is
// chosen.

#include <QObject>
#include <QPointer>

#include <array>
#include <vector>

class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

namespace app {

class TSymbolConfig : public QObject {
    Q_OBJECT
public:
    static constexpr int kBandCount = 3;
    static constexpr int kSideTop = 1;
    static constexpr int kSideBottom = 2;

    // Kinds of an item record.
    static constexpr int kItemControl = 0;
    static constexpr int kItemSeparator = 1;
    static constexpr int kItemDivider = 2;

    struct TItem {
        int kind = kItemControl;
        QPointer<QWidget> control; // none for a separator
        int height = 22;
        int width = 23;
        bool visible = true;
    };
    struct TBand {
        std::vector<TItem> items;
        QPointer<QToolBar> toolBar;
        bool visible = true;
    };

    TSymbolConfig();
    ~TSymbolConfig() override;

    // Rebuilds the band list from the window's tool bars, in the order
    // tobFirst, tobCalc, tobVari: every band visible, the bar at the top.
    void Load(QMainWindow& window, const std::array<QToolBar*, kBandCount>& bars);
    // Nothing is stored.
    void Save() {}
    // Forgets the window and its bands (it goes).
    void Clear();

    // False for an index outside 0 to 2.
    bool IsBandVisible(int index) const;
    // Stores and shows or hides the band when the value changes; an index
    // outside the list does nothing.
    void SetBandVisible(int index, bool visible);
    int Side() const { return m_side; }
    // Accepts only 1 (top) and 2 (bottom); a change moves the bar.
    void SetSide(int side);

    const std::vector<TBand>& Bands() const { return m_bands; }

    // The popup SymbolPopup over this layout, owned by parent.
    QMenu* CreatePopup(QWidget* parent);

private:
    void BreakLines();

    QPointer<QMainWindow> m_window;
    std::vector<TBand> m_bands;
    int m_side = kSideTop;
};

// The layout of the running program's main window.
TSymbolConfig& SymbolConfig();

} // namespace app
