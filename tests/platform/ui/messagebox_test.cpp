// The boxes of TQtUi show texts from outside (file names, project and node
// names, engine messages) exactly as written: no tag is read as markup, no
// "&" underlines a letter.

#include "platform/ui/qtui.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using namespace platform::ui;

namespace {

// The text a label shows: its own where it reads no shortcut, else with the
// shortcut marks resolved as the label paints them.
QString Shown(const QLabel& label)
{
    if (!label.buddy())
        return label.text();
    QString shown;
    const QString text = label.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

} // namespace

TEST(MessageBoxes, ShowTextsFromOutsideAsWritten)
{
    const QString outside = QStringLiteral("Das Projekt \"/home/u/Test <b>fett</b> & Co.tvr\" konnte nicht gespeichert werden.");
    const struct {
        const char* name;
        std::function<void(TQtUi&)> open;
    } boxes[] = {
        {"message", [&](TQtUi& ui) { ui.ShowMessage(MsgKind::Error, QStringLiteral("Fehler"), outside, MbOk); }},
        {"input", [&](TQtUi& ui) { ui.InputText(QStringLiteral("Name"), outside, QString()); }},
        {"password", [&](TQtUi& ui) { ui.AskPassword(QStringLiteral("Kennwort"), outside); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        TQtUi ui;
        QStringList shown;
        QTimer::singleShot(0, [&shown] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                ADD_FAILURE() << "no box";
                return;
            }
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text()))
                    shown << QStringLiteral("(markup) ") + label->text();
                else
                    shown << Shown(*label);
            }
            if (auto* message = qobject_cast<QMessageBox*>(dialog))
                message->buttons().first()->click();
            else
                qobject_cast<QDialog*>(dialog)->reject();
        });
        box.open(ui);
        EXPECT_TRUE(shown.contains(outside)) << shown.join(QLatin1Char('|')).toStdString();
    }
}

// Enter takes Yes, or No where the question asks for it; no button stands
// for the mark.
TEST(MessageBoxes, EnterTakesNoWhereTheQuestionAsksForIt)
{
    for (const MsgButtons buttons : {MbYes | MbNo, MbYes | MbNo | MbDefaultNo}) {
        SCOPED_TRACE(buttons);
        TQtUi ui;
        int shownButtons = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no box";
                return;
            }
            shownButtons = int(box->buttons().size());
            QTest::keyClick(box, Qt::Key_Return);
        });
        const MsgButton answer = ui.ShowMessage(MsgKind::Confirmation, QStringLiteral("Bestätigung"),
                                                QStringLiteral("Überschreiben?"), buttons);
        EXPECT_EQ(answer, (buttons & MbDefaultNo) ? MbNo : MbYes);
        EXPECT_EQ(shownButtons, 2);
    }
}
