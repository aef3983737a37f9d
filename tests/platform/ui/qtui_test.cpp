// The file dialog of the Qt user interface as the user sees it.

#include "platform/ui/qtui.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(QtUiTexts, FileDialogShowsItsLabelsWithoutStrayAmpersands)
{
    platform::TQtUi ui;
    QStringList shown;
    QTimer::singleShot(50, [&shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // An "&" is a mnemonic only where the label has a field to jump to.
            if (label->isVisible() && label->text().contains(QLatin1Char('&')) && !label->buddy())
                shown << label->text();
        }
        dialog->reject();
    });
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Speichern");
    request.filter = QStringLiteral("HTML-Datei (*.html)");
    EXPECT_FALSE(ui.SaveFileName(request).has_value());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
}

} // namespace
