#pragma once
// noticebox's window: one message for scripts and other programs. Text,
// caption and button text come from the command line; the text is shown as
// plain text, whatever markup it holds. Kept in a header so that the tests
// drive the real window.

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace companions {

class TForm1 : public QWidget {
public:
    // `arguments` are the command-line arguments after the program's name:
    // the text, the caption, the button's caption; further ones are ignored.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr)
        // A title bar without buttons: the button is the only way out.
        : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                              | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("Form1"));

        lab = new QLabel(this);
        lab->setObjectName(QStringLiteral("lab"));
        lab->setTextFormat(Qt::PlainText);
        lab->setWordWrap(true);
        // The text wraps inside this area and is cut beyond it.
        lab->setFixedSize(320, 49);

        btn = new QPushButton(this);
        btn->setObjectName(QStringLiteral("btn"));
        btn->setFixedSize(140, 25);
        btn->setAutoDefault(true);
        btn->setDefault(true);
        connect(btn, &QPushButton::clicked, qApp, &QCoreApplication::quit);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(7);
        column->addWidget(lab, 0, Qt::AlignHCenter);
        column->addWidget(btn, 0, Qt::AlignHCenter);
        setFixedSize(340, 97);

        // FormCreate: the defaults, then each argument that is there.
        QString text = QStringLiteral("keine Beschriftung angegeben");
        QString caption = QStringLiteral("Achtung");
        QString button = QStringLiteral("OK");
        if (arguments.size() > 0)
            text = arguments.at(0);
        if (arguments.size() > 1)
            caption = arguments.at(1);
        if (arguments.size() > 2)
            button = arguments.at(2);
        SetText(text);
        setWindowTitle(caption);
        btn->setText(button);
    }

    QLabel* lab = nullptr;
    QPushButton* btn = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_placed)
            return;
        m_placed = true;
        if (QScreen* shown = screen())
            move(shown->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

private:
    // Centred both ways; a text too long for the area keeps its beginning
    // readable and is cut at the bottom.
    void SetText(const QString& text)
    {
        lab->setText(text);
        const bool fits = lab->heightForWidth(lab->width()) <= lab->height();
        lab->setAlignment(Qt::AlignHCenter | (fits ? Qt::AlignVCenter : Qt::AlignTop));
    }

    bool m_placed = false;
};

} // namespace companions
