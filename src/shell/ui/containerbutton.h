#pragma once
// The status-line button of the container store: its picture tells whether
// any container exists, and releasing the mouse over it opens the window
// "verfügbare Container". The main window places it in its status line:
//   auto* button = new shell::TContainerButton(containers, statusBar());
//   statusBar()->addWidget(button);      (20 × 19 pixels, objectName "TabContainer")

#include <QPixmap>
#include <QToolButton>

namespace shell {

class TContainerList;

class TContainerButton : public QToolButton {
    Q_OBJECT

public:
    explicit TContainerButton(TContainerList& list, QWidget* parent = nullptr);

    // "BITMAP_1" without containers, "BITMAP_2" with.
    void UpdateGlyph();
    bool ShowsFilledGlyph() const { return m_filled; }
    // Opens the window "verfügbare Container" modally on the list.
    void ShowContainers();

    static QPixmap EmptyGlyph();  // BITMAP_1
    static QPixmap FilledGlyph(); // BITMAP_2

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TContainerList& m_list;
    bool m_filled = false;
};

} // namespace shell
