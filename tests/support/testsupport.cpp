#include "support/testsupport.h"

#include "model/horizon.h"

#include <QFile>
#include <stdexcept>

namespace testsupport {

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v & 0xFF));
    return out;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

TempFolder::TempFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
}

PlanTimeGuard::PlanTimeGuard()
    : m_time(std::make_unique<model::TTime>()), m_previous(model::SetPlanTime(m_time.get()))
{
}

PlanTimeGuard::~PlanTimeGuard()
{
    model::SetPlanTime(m_previous);
}

} // namespace testsupport
