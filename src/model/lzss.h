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

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace model {

inline constexpr int kLzssRingSize = 4096;
inline constexpr int kLzssMaxMatch = 18;
inline constexpr int kLzssMinMatch = 3;

QByteArray LzssCompress(QByteArrayView input);

// The same format by a fast encoder: short walks of hash chains over the
// same window and longest match, which go on from where the candidates found
// first differ, and searches ever further apart through incompressible
// stretches. Every decoder of the format expands its output to the input,
// but its bytes differ from LzssCompress's and it compresses up to a few
// percent less; for data that is written and read only by this program (the
// result cache), never where the bytes themselves matter.
QByteArray LzssCompressFast(QByteArrayView input);

// Expands a stream; a truncated stream expands up to its last complete item.
// With maxSize >= 0 expansion stops once maxSize bytes are produced.
QByteArray LzssExpand(QByteArrayView input, qint64 maxSize = -1);
// LzssExpand of at most size bytes into the caller's buffer, which is reused
// from one call to the next (its fresh memory is paid once): answers the
// bytes expanded, which lie in buffer, fewer than size for a stream that
// ends before.
QByteArrayView LzssExpandInto(QByteArrayView input, qint64 size, std::vector<char>& buffer);

// Expansion in pieces: stored bytes go in as they are read, expanded bytes
// come out through the sink in blocks of at most kLzssExpandBlock. The memory
// is the ring and one output block, whatever the size of the stream; the
// output is the same as LzssExpand's for the same bytes and cap, however the
// input is cut into pieces.
inline constexpr int kLzssExpandBlock = 16384;

class LzssExpander {
public:
    using Sink = std::function<void(QByteArrayView block)>;

    // With maxSize >= 0 expansion stops once maxSize bytes are produced.
    explicit LzssExpander(Sink sink, qint64 maxSize = -1);
    LzssExpander(const LzssExpander&) = delete;
    LzssExpander& operator=(const LzssExpander&) = delete;

    // Expands the next piece of the stream; an item cut between two pieces is
    // completed by the next one. Input past the cap is ignored.
    void Feed(QByteArrayView piece);
    // The stream ends: hands the last output block to the sink. An item still
    // incomplete is dropped, as LzssExpand drops it.
    void Finish();
    // Bytes produced so far, handed on or not.
    qint64 Produced() const { return m_produced; }
    // The cap is reached.
    bool Full() const { return m_produced >= m_limit; }

private:
    void Flush();

    Sink m_sink;
    qint64 m_limit;        // the cap, or the largest qint64 for none
    qint64 m_produced = 0;
    unsigned m_flags = 0;  // bit 8 set while bit 0 holds the current item's flag
    int m_pending = -1;    // the first byte of a reference whose second is still to come
    int m_ring = kLzssRingSize - kLzssMaxMatch; // the ring position the next byte goes to
    int m_blockLength = 0; // expanded bytes not yet handed on
    // The last kLzssRingSize bytes expanded (the ring, oldest first), then the
    // block being filled, then room for copies that overshoot.
    std::array<std::uint8_t, kLzssRingSize + kLzssExpandBlock + 8> m_buffer;
};

// The number of bytes LzssExpand would produce, counted without expanding,
// but never more than cap + 1 (so a caller can tell "more than cap" cheaply).
qint64 LzssExpandedSize(QByteArrayView input, qint64 cap);

// File forms: create or overwrite the target, then optionally delete the source.
// A failure raises platform::EInOutError; a failed write leaves a previous
// target as it was.
void LzssCompressFile(const QString& source, const QString& target, bool eraseSource);
// Decompression reads and writes in blocks, so its memory does not grow with
// the file.
void LzssDecompressFile(const QString& source, const QString& target, bool eraseSource);

} // namespace model
