#pragma once
// The page setup of a report "Seite einrichten": printer, paper, orientation
// and the four margins in millimetres. It opens centred horizontally and one
// third down the screen.

#include "output/printpreview.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace output {

class TfrmPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPageSetup(const TPageSettings& settings, QWidget* parent = nullptr);
    // The settings as the dialog shows them.
    TPageSettings Settings() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPageSettings m_settings;
    QComboBox* m_printer = nullptr;
    QComboBox* m_paper = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_right = nullptr;
    QDoubleSpinBox* m_bottom = nullptr;
};

} // namespace output
