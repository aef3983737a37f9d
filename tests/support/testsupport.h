#pragma once
// Small helpers shared by the tests.

#include "platform/db/database.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <cstdint>
#include <memory>

namespace shell {
class TWatchIt;
} // namespace shell

namespace testsupport {

// Bytes written out by hand: Bytes({0x01, 0x02}).
QByteArray Bytes(std::initializer_list<int> values);
// "01 02 ff" form, for readable failure messages.
QString Hex(const QByteArray& bytes);
// A little-endian 32-bit value (negative ones as their bit pattern).
QByteArray Le32(std::uint32_t value);
// The parts one after the other.
QByteArray Join(std::initializer_list<QByteArray> parts);
// A short string as the files hold it in a 256-byte block: the length byte
// (the text's length unless lengthByte is given), the characters, zeros.
QByteArray ShortStringBlock(const QByteArray& text, int lengthByte = -1);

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

// A private temporary folder with a working-folder alias on it (as a model
// has, Durability::Scratch); the alias goes before the folder. Whatever keeps
// a table on Base() must go before the fixture's TempBase.
class TempBase : public TempFolder {
public:
    TempBase() { m_base.SetPath(Path()); }
    platform::db::Database& Base() { return m_base; }

private:
    platform::db::Database m_base{platform::db::Durability::Scratch};
};

// Puts the change watcher back to "no recalculation needed, data unchanged".
void ClearWatchFlags(shell::TWatchIt& watcher);

} // namespace testsupport
