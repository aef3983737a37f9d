#pragma once
// The window that holds one result grid and sizes itself to it: meant to sit
// in a QMdiSubWindow of the main window's MDI area (it also works on its
// own). The report table window and the pivot window derive from it.
//
// The window snaps to whole rows and columns (FitToGrid) on every resize of
// its grid's totals; a drop of rows onto the main window's empty area ends
// in NewTable, which opens another such window "Neue Tabelle".

#include "calc/ui/stalemark.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QMdiArea;

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class TKumuFeld;
class TKumuGrid;

// Puts the window into the area (the main window's MDI area, where result
// windows go) as a sub-window unless it sits in one already; without an area
// it stays as it is.
void PlaceWindow(QWidget* window, QMdiArea* area);
// Keeps a window frame of an MDI area inside the area's visible part:
// reaching past an edge, it moves back in; larger than the area, it shrinks
// to it when shrink is set, else it keeps its top left corner in view. A
// maximised or minimised frame, and a window outside an area, stay as they
// are.
void KeepInArea(QWidget* frame, bool shrink = true);

class TKumuForm : public QWidget {
    Q_OBJECT
public:
    // Window states of the file form.
    enum : std::uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

    // grid: the grid of this window kind (the pivot window gives its own);
    // nullptr makes a TKumuGrid. The form owns it.
    explicit TKumuForm(QWidget* parent = nullptr, TKumuGrid* grid = nullptr);
    ~TKumuForm() override;

    TKumuGrid* Grid() const { return m_grid; }

    // Sizes the window (or the MDI sub-window around it) so that its client
    // area shows whole rows and columns within its present client size, with
    // room for the scroll bars the grid then needs; a client area larger than
    // the grid shrinks to it. Runs on every resize; a maximised or minimised
    // window keeps the size its state gives it.
    void FitToGrid();
    // The client size FitToGrid chooses for a client area of the size room;
    // arithmetic on the grid's sizes only.
    QSize FittedClientSize(const QSize& room) const;
    // Where the window goes when it is shown and where the windows made from
    // it go: the MDI area its maker gives. Without one (the default, and once
    // the area is gone) the window opens top-level.
    void SetArea(QMdiArea* area);
    QMdiArea* Area() const;

    // Puts the window into its area (PlaceWindow), sizes it to the grid within the room there (the
    // MDI area's viewport, else the screen's available area), fits and shows
    // it inside the area. A maximised window stays maximised. A window read
    // from its file form is sized so as well, at the place it had (kept
    // inside the area), then takes the state it had.
    virtual void ShowFitted();

    // (grid, table): rows dropped onto the main window. With rows: a new
    // TKumuForm shows the table, captioned "Neue Tabelle", fitted.
    virtual void NewTable(TKumuGrid* grid, std::unique_ptr<TKumuFeld> table);
    // Reads rectangle, state and grid (replacing the grid's table); raises
    // platform::EInOutError on a bad file and changes nothing then. The
    // rectangle is the frame's within the area (or on the screen): the
    // window takes its place and state when it is shown (ShowFitted).
    virtual void CreateFromStream(platform::BinaryReader& file);
    virtual void SaveToStream(platform::BinaryWriter& file) const;

    // The window frame this form moves and sizes: its QMdiSubWindow when it
    // sits in one, else itself.
    QWidget* Frame() const;
    // The frame's rectangle as the file form keeps it: that of a minimised
    // or maximised frame is the one it comes back to.
    QRect NormalFrameRect() const;
    // The caption, without the stale mark that the title on screen carries.
    QString Caption() const;
    // The caption with the stale mark, as the title on screen: what the
    // table is printed and exported under.
    QString ShownCaption() const { return m_title.Shown(); }
    void SetCaption(const QString& caption);
    // The numbers shown are not the project's current results any more: the
    // title carries the mark and the banner ("lblStale") stands above the
    // grid (calc/ui/stalemark.h). The window keeps its size: the grid makes
    // the room and gets it back when the banner goes.
    void SetStaleMark(bool stale);
    bool HasStaleMark() const { return m_title.IsStale(); }
    // The status line below the grid ("lblStatus"): shown while it has a
    // text.
    void SetStatusText(const QString& text);
    QString StatusText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The frame's rectangle (left, top, right, bottom as in the file form;
    // none without area) and state (wsNormal, ...) that ShowFitted restores.
    void SetRestoredPlace(int left, int top, int right, int bottom, std::uint8_t state);
    // Wires the grid as the constructor does (drops accepted, new-table
    // handler NewTable, re-fit when its sizes change).
    void WireGrid();

private:
    // The height of what the window shows above and below its grid (its
    // menu bar, its banner, its status line).
    int ChromeHeight() const;
    // Sizes the window to its whole grid as far as the room allows (the MDI
    // area's viewport, else the screen's available area), fits it and keeps
    // it inside the area.
    void SizeToGrid();
    // Shows or hides the status line, the window growing or shrinking by it.
    void ShowLine(QLabel* line, bool show);

    TKumuGrid* m_grid = nullptr;
    QLabel* m_banner = nullptr;
    QLabel* m_status = nullptr;
    TMarkedTitle m_title{*this, QStringLiteral(" ")};
    QPointer<QMdiArea> m_area;
    bool m_fitting = false;
    // The sub-window frame's last rectangle while it was neither minimised
    // nor maximised (a sub-window has no normalGeometry of its own).
    QRect m_normalRect;
    // What a window read from its file form restores when it is shown: the
    // place of the rectangle and the state.
    bool m_placePending = false;
    QRect m_restoreRect;
    std::uint8_t m_restoreState = wsNormal;
};

} // namespace calc
