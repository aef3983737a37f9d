#include "shell/companions.h"

#include "shell/localchannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace shell {

namespace {

const QByteArray kOpenVerb = QByteArrayLiteral("open\n");

QString ExecutableName(const QString& name)
{
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

TCompanionStart Start(const QString& program, const QString& argument)
{
    if (!QFileInfo(program).isExecutable())
        return TCompanionStart::Failed;
    // The argument list goes to the program as it is; no shell sees it.
    return QProcess::startDetached(program, {argument}) ? TCompanionStart::Started : TCompanionStart::Failed;
}

} // namespace

QString CompanionFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString CalcDoneProgram(const QString& folder)
{
    return QDir(folder).filePath(ExecutableName(QStringLiteral("calcdone")));
}

QString TvrEditProgram(const QString& folder)
{
    return QDir(folder).filePath(ExecutableName(QStringLiteral("TvrEdit")));
}

TCompanionStart StartCalcDone(const QString& projectFileName, const QString& folder)
{
    return Start(CalcDoneProgram(folder), projectFileName);
}

TCompanionStart StartTvrEdit(const QString& notesPath, const QString& folder)
{
    const std::optional<QByteArray> answer = AskChannel(TvrEditChannelName(), TvrEditOpenRequest(notesPath));
    if (answer && *answer == TvrEditAccepted())
        return TCompanionStart::HandedOver;
    return Start(TvrEditProgram(folder), notesPath);
}

QString TvrEditChannelName()
{
    return UserChannelName(QStringLiteral("TvrEdit"));
}

QByteArray TvrEditOpenRequest(const QString& path)
{
    // The editor runs in a folder of its own: a relative path would name
    // another file there.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    return kOpenVerb + absolute.toUtf8();
}

std::optional<QString> TvrEditOpenPath(const QByteArray& request)
{
    if (!request.startsWith(kOpenVerb))
        return std::nullopt;
    const QByteArray bytes = request.mid(kOpenVerb.size());
    const QString path = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 do not come back unchanged; a NUL names no file.
    if (path.toUtf8() != bytes || path.contains(QChar(0)))
        return std::nullopt;
    return path;
}

QByteArray TvrEditAccepted()
{
    return QByteArrayLiteral("ok");
}

} // namespace shell
