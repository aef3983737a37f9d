#include "platform/ui/icons.h"

#include <QFile>

namespace platform::ui {

QIcon ProgramIcon()
{
    return ToolIcon(QStringLiteral("program"));
}

QIcon ToolIcon(const QString& name)
{
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    // QIcon would accept a missing file and paint nothing.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace platform::ui
