// The program's file dialog shows German labels as the user reads them: an
// ampersand only where it underlines the letter of a field's shortcut.

#include "platform/ui/qtui.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;

TEST(FileDialog, LabelsShowNoAmpersandWithoutAField)
{
    TQtUi ui;
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        QStringList shown;
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // A label with a field turns "&n" into an underlined n.
                shown << (label->buddy() ? QString(label->text()).remove(QLatin1Char('&')) : label->text());
            }
            dialog->reject();
        });
        const FileDialogRequest request{QStringLiteral("Bericht"), QString(), QStringLiteral("PDF-Dateien (*.pdf)"),
                                        QStringLiteral("pdf")};
        const std::optional<QString> file = save ? ui.SaveFileName(request) : ui.OpenFileName(request);
        EXPECT_FALSE(file);
        EXPECT_TRUE(shown.contains(QStringLiteral("Suchen in:"))) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Dateiname:"))) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Dateityp:"))) << shown.join(QLatin1Char('|')).toStdString();
    }
}
