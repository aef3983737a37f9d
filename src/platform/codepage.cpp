#include "platform/codepage.h"

namespace platform {
namespace {

// 0x80..0x9F differ from Latin-1; the rest of the code page is Latin-1.
constexpr char16_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QChar FromCp1252Char(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return QChar(kHighTable[b - 0x80]);
    return QChar(static_cast<char16_t>(b));
}

char ToCp1252Char(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHighTable[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}

QString FromCp1252(const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b & 0xE0) == 0x80 ? kHighTable[b - 0x80] : char16_t(b);
    }
    return out;
}

QString FromCp1252(const QByteArray& bytes)
{
    return FromCp1252(bytes.constData(), bytes.size());
}

namespace {

// Encodes the text; false when a character had no byte and became '?'.
bool EncodeCp1252(const QString& text, QByteArray& out)
{
    const qsizetype size = text.size();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    out.resize(size);
    char* dst = out.data();
    qsizetype n = 0;
    bool complete = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = src[i];
        if (u < 0x80) {
            dst[n++] = char(u);
            continue;
        }
        // A pair of surrogates is one character that the code page cannot hold.
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(src[i + 1]))
            ++i;
        const char byte = ToCp1252Char(QChar(u));
        if (byte == '?')
            complete = false;
        dst[n++] = byte;
    }
    out.truncate(n);
    return complete;
}

} // namespace

QByteArray ToCp1252(const QString& text)
{
    QByteArray out;
    if (EncodeCp1252(text, out))
        return out;
    // A letter with a combining mark after it (as macOS and some
    // programs write an umlaut) has a byte once composed. A text the code
    // page holds completely is composed already, so its bytes never change.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed != text)
        EncodeCp1252(composed, out);
    return out;
}

} // namespace platform
