#pragma once
// Gives a widget its object name where it is made, so that a dialog's layout
// code reads as the list of its controls:
//
//     auto* edit = Named(new QLineEdit(panel), "edtName");

#include <QString>
#include <QWidget>

namespace platform::ui {

template <class W>
W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace platform::ui
