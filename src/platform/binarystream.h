#pragma once
// Checked little-endian reading and writing of the program's binary files.
// A short read or a failed write raises EInOutError; a length read from a file
// is checked against what remains before anything is allocated.

#include "platform/errors.h"
#include "platform/realformats.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

class BinaryReader {
public:
    explicit BinaryReader(QIODevice& device);
    // Reads from a copy of the bytes (shared, not copied, while neither side
    // changes them) straight from memory.
    explicit BinaryReader(const QByteArray& bytes);
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    std::uint8_t ReadU8();
    std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
    bool ReadBool() { return ReadU8() != 0; }
    std::uint16_t ReadU16();
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::int64_t ReadI64();
    Extended ReadReal48();
    Extended ReadExtended();
    double ReadDouble();

    QByteArray ReadBytes(qint64 count);
    void ReadInto(void* target, qint64 count);
    void Skip(qint64 count);

    // A length byte and up to 255 Windows-1252 characters in a block of
    // blockSize bytes (256 in the program's files; the length byte counts).
    QString ReadShortString(int blockSize = 256);
    // An int32 length followed by that many Windows-1252 bytes.
    QString ReadLongString();
    // A count read from the file that must be in 0..max; raises otherwise.
    std::int32_t ReadCount(std::int32_t max);

    qint64 Pos() const;
    qint64 Size() const;
    qint64 Remaining() const { return Size() - Pos(); }
    bool AtEnd() const { return Remaining() <= 0; }
    void Seek(qint64 pos);
    // A reader of bytes reads through the device from then on.
    QIODevice& Device();

    // The format version of the data before the reader, for readers whose
    // layout changed between versions: whoever opens the data and knows its
    // version sets it. 0 until then.
    std::uint8_t Version() const { return m_version; }
    void SetVersion(std::uint8_t version) { m_version = version; }

private:
    // The bytes being read while no device is used: the files of a project
    // are read field by field, and a device call per field costs more than
    // the field.
    bool InMemory() const { return m_device == nullptr; }

    std::unique_ptr<QBuffer> m_ownBuffer;
    QByteArray m_ownBytes;
    QIODevice* m_device = nullptr;
    qint64 m_pos = 0;
    std::uint8_t m_version = 0;
};

class BinaryWriter {
public:
    explicit BinaryWriter(QIODevice& device);
    // Appends to bytes, straight in memory.
    explicit BinaryWriter(QByteArray& bytes);
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    void WriteU8(std::uint8_t v);
    void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteU16(std::uint16_t v);
    void WriteI16(std::int16_t v) { WriteU16(static_cast<std::uint16_t>(v)); }
    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteI64(std::int64_t v);
    void WriteReal48(Extended v);
    void WriteExtended(Extended v);
    void WriteDouble(double v);
    void WriteBytes(const QByteArray& bytes);
    void WriteBytes(const void* data, qint64 count);
    void WriteZeros(qint64 count);

    // Cut to 255 bytes (and to blockSize - 1); the rest of the block is zeros.
    void WriteShortString(const QString& text, int blockSize = 256);
    void WriteLongString(const QString& text);

    qint64 Pos() const;
    // A writer of bytes writes through the device from then on.
    QIODevice& Device();

private:
    QByteArray* m_bytes = nullptr;
    std::unique_ptr<QBuffer> m_ownBuffer;
    QIODevice* m_device = nullptr;
};

} // namespace platform
