#pragma once
// The about box "Über Tivaro" (TAboutFormDlg): the program's version, and on
// request the program's folders. "OK" closes it with Cancel; a click on the
// picture closes it with OK, which the main window takes as a request to
// recalculate.

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QListWidget;
class QToolButton;

namespace app {

// What the box shows.
struct TAboutInfo {
    QString intVersion; // "4.08.01", may be empty
    QString appPath;
    QString prjPath;
    QString filePath;
    QString htmlPath;
    QString exportPath;
    QString fileName;
};

class TAboutFormDlg : public QDialog {
    Q_OBJECT
public:
    // showPaths: the six path lines in place of the picture (the main window
    // asks for them while Ctrl and Shift are held).
    TAboutFormDlg(const TAboutInfo& info, bool showPaths, QWidget* parent = nullptr);
    ~TAboutFormDlg() override;

    // Whether the keys that ask for the path lines are held now.
    static bool PathKeysHeld();

private:
    QLabel* m_versionLabel = nullptr;
    QLabel* m_image = nullptr;
    QToolButton* m_pictureButton = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_intVersionLabel = nullptr;
};

// The picture of the about box and the splash window: a drawn logo of the
// given size.
QPixmap TivaroLogo(int width, int height, bool wide);

} // namespace app
