#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <cstdint>

namespace testsupport {

// Bytes written out by hand: Bytes({0x01, 0x02}).
QByteArray Bytes(std::initializer_list<int> values);
// "01 02 ff" form, for readable failure messages.
QString Hex(const QByteArray& bytes);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// A private temporary folder that goes away with the fixture.
class TempFolder {
public:
    TempFolder();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
