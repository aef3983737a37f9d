#pragma once
// LZSS in its classic form with a 4096-byte ring and a binary search tree:
// a flag byte per group of eight items (bit 0 first; 1 literal, 0 reference),
// references of two bytes holding a 12-bit ring position and the length - 3.
// The stream has no header and ends where its bytes end.
//
// The encoder reproduces the original tree-search encoder byte for byte, so
// compressed members stay interchangeable with every reader of the format.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace model {

inline constexpr int kLzssRingSize = 4096;
inline constexpr int kLzssMaxMatch = 18;
inline constexpr int kLzssMinMatch = 3;

QByteArray LzssCompress(QByteArrayView input);

// Expands a stream; a truncated stream expands up to its last complete item.
// With maxSize >= 0 expansion stops once maxSize bytes are produced.
QByteArray LzssExpand(QByteArrayView input, qint64 maxSize = -1);

// The number of bytes LzssExpand would produce, counted without expanding,
// but never more than cap + 1 (so a caller can tell "more than cap" cheaply).
qint64 LzssExpandedSize(QByteArrayView input, qint64 cap);

// File forms: create or overwrite the target, then optionally delete the source.
// A failure raises platform::EInOutError; a failed write leaves a previous
// target as it was.
void LzssCompressFile(const QString& source, const QString& target, bool eraseSource);
void LzssDecompressFile(const QString& source, const QString& target, bool eraseSource);

} // namespace model
