/*
 * Turns byte sequences into typed values and back, lowest byte first. In the reader, numbers,
 * blocks and strings end up in ReadInto, which takes bytes either from an own QByteArray at m_pos
 * or from a QIODevice; in the writer everything goes through the pointer form of WriteBytes. A
 * null m_device marks the memory mode of both classes, and Device() ends that mode for good by
 * placing a QBuffer over the same bytes. Fields carry no tags, so reads must follow the order and
 * block sizes of the writes.
 */
#include "platform/binarystream.h"

#include "platform/codepage.h"
#include "platform/errors.h"

#include <cstring>

namespace platform {

// ---------------------------------------------------------------- reader

BinaryReader::BinaryReader(QIODevice& device) : m_device(&device) {}

BinaryReader::BinaryReader(const QByteArray& bytes) : m_ownBytes(bytes) {}

BinaryReader::~BinaryReader() = default;

QIODevice& BinaryReader::Device()
{
    // Runs once at most: setting m_device ends the memory mode, so later calls return the same
    // buffer. The seek carries m_pos over, which is not updated from then on.
    if (InMemory()) {
        m_ownBuffer = std::make_unique<QBuffer>();
        m_ownBuffer->setBuffer(&m_ownBytes);
        m_ownBuffer->open(QIODevice::ReadOnly);
        m_ownBuffer->seek(m_pos);
        m_device = m_ownBuffer.get();
    }
    return *m_device;
}

void BinaryReader::ReadInto(void* target, qint64 count)
{
    // A count of zero succeeds even at the end of the data, a negative one raises.
    if (count < 0)
        throw EInOutError(ReadErrorText());
    if (count == 0)
        return;
    if (InMemory()) {
        // Compared by subtraction, since m_pos + count could overflow for a huge count. A refused
        // read leaves m_pos where it was, while a short read from a device may already have
        // consumed bytes.
        if (count > m_ownBytes.size() - m_pos)
            throw EInOutError(ReadErrorText());
        std::memcpy(target, m_ownBytes.constData() + m_pos, std::size_t(count));
        m_pos += count;
        return;
    }
    if (m_device->read(static_cast<char*>(target), count) != count)
        throw EInOutError(ReadErrorText());
}

std::uint8_t BinaryReader::ReadU8()
{
    std::uint8_t b = 0;
    ReadInto(&b, 1);
    return b;
}

std::uint16_t BinaryReader::ReadU16()
{
    std::uint8_t b[2];
    ReadInto(b, 2);
    // The bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t BinaryReader::ReadU32()
{
    std::uint8_t b[4];
    ReadInto(b, 4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
        | (std::uint32_t(b[3]) << 24);
}

std::int64_t BinaryReader::ReadI64()
{
    // Two statements fix the order, low half first; within one expression the compiler could call
    // the two reads in either order.
    const std::uint64_t lo = ReadU32();
    const std::uint64_t hi = ReadU32();
    return static_cast<std::int64_t>(lo | (hi << 32));
}

Extended BinaryReader::ReadReal48()
{
    std::uint8_t b[6];
    ReadInto(b, 6);
    return FromReal48(b);
}

Extended BinaryReader::ReadExtended()
{
    std::uint8_t b[10];
    ReadInto(b, 10);
    return FromExtendedBytes(b);
}

double BinaryReader::ReadDouble()
{
    const std::uint64_t bits = static_cast<std::uint64_t>(ReadI64());
    double d;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&d, &bits, 8);
    return d;
}

QByteArray BinaryReader::ReadBytes(qint64 count)
{
    // ReadInto would also refuse too large a count, but only after an array of that size had been
    // allocated.
    if (count < 0 || count > Remaining())
        throw EInOutError(ReadErrorText());
    QByteArray out(count, Qt::Uninitialized);
    ReadInto(out.data(), count);
    return out;
}

void BinaryReader::Skip(qint64 count)
{
    if (count < 0 || count > Remaining())
        throw EInOutError(ReadErrorText());
    Seek(Pos() + count);
}

QString BinaryReader::ReadShortString(int blockSize)
{
    QByteArray block = ReadBytes(blockSize);
    // The whole block is consumed whatever the length byte says, so the next field starts at its
    // place. With blockSize 21 a length byte of 200 is cut to 20, the characters the block can
    // hold.
    int len = static_cast<std::uint8_t>(block[0]);
    if (len > blockSize - 1)
        len = blockSize - 1;
    return FromCp1252(block.constData() + 1, len);
}

QString BinaryReader::ReadLongString()
{
    const std::int32_t len = ReadI32();
    if (len < 0 || len > Remaining())
        throw EInOutError(ReadErrorText());
    // Decodes straight from the array and saves the temporary copy that ReadBytes makes; the check
    // above covers both ways.
    if (InMemory()) {
        const char* text = m_ownBytes.constData() + m_pos;
        m_pos += len;
        return FromCp1252(text, len);
    }
    return FromCp1252(ReadBytes(len));
}

std::int32_t BinaryReader::ReadCount(std::int32_t max)
{
    const std::int32_t n = ReadI32();
    if (n < 0 || n > max)
        throw EInOutError(ReadErrorText());
    return n;
}

qint64 BinaryReader::Pos() const { return InMemory() ? m_pos : m_device->pos(); }
qint64 BinaryReader::Size() const { return InMemory() ? m_ownBytes.size() : m_device->size(); }

void BinaryReader::Seek(qint64 pos)
{
    // Size() itself is allowed and means the end.
    if (pos < 0 || pos > Size())
        throw EInOutError(ReadErrorText());
    if (InMemory()) {
        m_pos = pos;
        return;
    }
    if (!m_device->seek(pos))
        throw EInOutError(ReadErrorText());
}

// ---------------------------------------------------------------- writer

BinaryWriter::BinaryWriter(QIODevice& device) : m_device(&device) {}

// Keeps a pointer to the caller's array, which must outlive the writer.
BinaryWriter::BinaryWriter(QByteArray& bytes) : m_bytes(&bytes) {}

BinaryWriter::~BinaryWriter() = default;

QIODevice& BinaryWriter::Device()
{
    if (!m_device) {
        m_ownBuffer = std::make_unique<QBuffer>(m_bytes);
        // Append keeps what the array already holds and continues behind it.
        m_ownBuffer->open(QIODevice::WriteOnly | QIODevice::Append);
        m_device = m_ownBuffer.get();
    }
    return *m_device;
}

void BinaryWriter::WriteBytes(const void* data, qint64 count)
{
    // Unlike the reader, a negative count is ignored here, not raised.
    if (count <= 0)
        return;
    if (!m_device) {
        m_bytes->append(static_cast<const char*>(data), count);
        return;
    }
    if (m_device->write(static_cast<const char*>(data), count) != count)
        throw EInOutError(WriteErrorText());
}

void BinaryWriter::WriteBytes(const QByteArray& bytes) { WriteBytes(bytes.constData(), bytes.size()); }

void BinaryWriter::WriteU8(std::uint8_t v) { WriteBytes(&v, 1); }

void BinaryWriter::WriteU16(std::uint16_t v)
{
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    WriteBytes(b, 2);
}

void BinaryWriter::WriteU32(std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    WriteBytes(b, 4);
}

void BinaryWriter::WriteI64(std::int64_t v)
{
    const auto u = static_cast<std::uint64_t>(v);
    // Low half first, as ReadI64 expects.
    WriteU32(static_cast<std::uint32_t>(u));
    WriteU32(static_cast<std::uint32_t>(u >> 32));
}

void BinaryWriter::WriteReal48(Extended v)
{
    const Real48Bytes b = ToReal48(v);
    WriteBytes(b.data(), 6);
}

void BinaryWriter::WriteExtended(Extended v)
{
    const ExtendedBytes b = ToExtendedBytes(v);
    WriteBytes(b.data(), 10);
}

void BinaryWriter::WriteDouble(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteI64(static_cast<std::int64_t>(bits));
}

void BinaryWriter::WriteZeros(qint64 count)
{
    if (count <= 0)
        return;
    WriteBytes(QByteArray(count, '\0'));
}

void BinaryWriter::WriteShortString(const QString& text, int blockSize)
{
    QByteArray bytes = ToCp1252(text);
    // The limit applies to encoded bytes, and 255 is the most a length byte can state: blockSize
    // 21 leaves 20 bytes, blockSize 300 still 255.
    const int max = qMin(255, blockSize - 1);
    if (bytes.size() > max)
        bytes.truncate(max);
    QByteArray block(blockSize, '\0');
    block[0] = static_cast<char>(bytes.size());
    std::memcpy(block.data() + 1, bytes.constData(), bytes.size());
    WriteBytes(block);
}

void BinaryWriter::WriteLongString(const QString& text)
{
    const QByteArray bytes = ToCp1252(text);
    // Counts the encoded bytes, not the QString's characters; a surrogate pair, for one, becomes a
    // single '?'.
    WriteI32(static_cast<std::int32_t>(bytes.size()));
    WriteBytes(bytes);
}

// In memory this includes bytes the array held before the writer was made.
qint64 BinaryWriter::Pos() const { return m_device ? m_device->pos() : m_bytes->size(); }

} // namespace platform
