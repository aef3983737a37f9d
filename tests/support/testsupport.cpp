/*
 * Builds byte sequences for tests, reads and writes whole files, and sets up the fixtures'
 * temporary folder. Open failures and oversized text end in exceptions, so tests need no result
 * checks.
 */
#include "support/testsupport.h"

#include "shell/watchit.h"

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

QByteArray Le32(std::uint32_t value)
{
    // Le32(0x01020304) gives 04 03 02 01; the unsigned top byte needs no mask after the shift.
    return Bytes({int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), int(value >> 24)});
}

QByteArray Join(std::initializer_list<QByteArray> parts)
{
    QByteArray all;
    for (const QByteArray& part : parts)
        all += part;
    return all;
}

QByteArray ShortStringBlock(const QByteArray& text, int lengthByte)
{
    if (text.size() > 255)
        throw std::invalid_argument("a short string holds 255 characters at most");
    QByteArray block(256, '\0');
    // An explicit lengthByte may contradict the text: "abc" with 5 gives 05 61 62 63, then 252
    // zeros.
    block[0] = static_cast<char>(lengthByte < 0 ? text.size() : lengthByte);
    // Overwrites as many bytes as it inserts, so the block stays at 256.
    block.replace(1, text.size(), text);
    return block;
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
    // QTemporaryDir reports failed creation only through isValid.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
}

void ClearWatchFlags(shell::TWatchIt& watcher)
{
    watcher.SetNeedsRecalc(false);
    watcher.SetDataChanged(false);
}

} // namespace testsupport
