#include "model/lzss.h"

#include "platform/errors.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace model {

namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int Threshold = kLzssMinMatch - 1; // longest match still sent as literals
constexpr int Nil = N;                      // "no node" in the search tree
constexpr int RingStart = N - F;            // 4078: where the first input byte goes

// The encoder's ring and search tree. The tree orders the strings of F bytes
// that start at each ring position; the right link of node N + 1 + c is the
// root of the tree of strings beginning with byte c. Compatibility depends on
// every detail here: the insertion order, the right turn on the first
// comparison, the "longer only" update of the match, and the bytes the
// comparisons see past the end of the input (stale ring contents, and zeros in
// the mirror area until written).
struct Encoder {
    static constexpr int Left = 0;
    static constexpr int Right = 1;
    using Link = std::uint16_t; // node numbers reach N + 256
    using Word = unsigned __int128; // bytes 1 to 16 of a string, for one comparison

    // The last F - 1 bytes mirror the first ones so comparisons need no wrap.
    std::array<std::uint8_t, N + F - 1> text{};
    // Both links of a node side by side, so the walk indexes them by the
    // sign of the comparison instead of branching on it.
    std::array<std::array<Link, 2>, N + 257> link;
    std::array<Link, N + 1> dad; // dad[Nil] takes the writes that need no test

    int matchPosition = 0;
    int matchLength = 0;
    // The node of the last insertion's full match, or -1.
    int lastFull = -1;

    void InitTree()
    {
        for (int i = N + 1; i <= N + 256; ++i)
            link[i][Right] = Nil;
        for (int i = 0; i < N; ++i)
            dad[i] = Nil;
    }

    // Bytes 1 to 8 and 9 to 16 of the string at `at` as numbers that order
    // like the bytes do: the first byte is the most significant.
    static void LoadWords(const std::uint8_t* at, std::uint64_t& high, std::uint64_t& low)
    {
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(&high, at + 1, sizeof high);
        std::memcpy(&low, at + 9, sizeof low);
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }

    static bool SameString(const std::uint8_t* a, const std::uint8_t* b)
    {
        static_assert(F == 18, "one byte, two words, one byte");
        std::uint64_t a1, a2, b1, b2;
        std::memcpy(&a1, a + 1, 8);
        std::memcpy(&a2, a + 9, 8);
        std::memcpy(&b1, b + 1, 8);
        std::memcpy(&b2, b + 9, 8);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0 && a[0] == b[0] && a[17] == b[17];
    }

    // r takes the place of p, whose string is the same.
    void Replace(int p, int r)
    {
        const int parent = dad[p];
        dad[r] = Link(parent);
        link[r] = link[p];
        dad[link[p][Left]] = Link(r);
        dad[link[p][Right]] = Link(r);
        link[parent][link[parent][Right] == p ? Right : Left] = Link(r);
        dad[p] = Nil;
    }

    // Enters the string at r; on a full match the older node is replaced by
    // r. With Match the longest match is kept in matchPosition and
    // matchLength; without, only the tree changes (the insertions inside a
    // coded match, whose matches nobody asks for). Calls come for r, r + 1, ...
    template <bool Match>
    void InsertNode(int r)
    {
        const std::uint8_t* const key = &text[r];
        const std::uint8_t* const base = text.data();

        // Each string is in the tree once, so a full match is the one node
        // with the same string, wherever the walk would meet it. After a full
        // match at p the likely one is p + 1: runs and repeated text go on
        // that way without a walk. The strings at r and p + 1 then share
        // their first F - 1 bytes (the ring bytes they were compared at are
        // the same and unchanged since), unless one of them starts the ring
        // again and reads from the ring what it read from the mirror.
        if (lastFull >= 0) {
            const int c = (lastFull + 1) & (N - 1);
            const bool same = r != 0 && c != 0 ? key[F - 1] == base[c + F - 1] : SameString(key, base + c);
            if (dad[c] != Nil && same) {
                Replace(c, r);
                lastFull = c;
                if constexpr (Match) {
                    matchPosition = c;
                    matchLength = F;
                }
                return;
            }
        }

        std::uint64_t kh;
        std::uint64_t kl;
        LoadWords(key, kh, kl);
        const int k17 = key[17];
        int p = N + 1 + key[0];
        int side = Right;
        int best = 0;
        int bestPosition = matchPosition;
        for (int q = link[p][Right]; q != Nil;) {
            p = q;
            // Both links come in with the node's bytes, before the comparison
            // picks one: the walk waits for one load per node, not two in a
            // row, and the pick is a conditional move.
            const int left = link[p][Left];
            const int right = link[p][Right];
            std::uint64_t vh;
            std::uint64_t vl;
            LoadWords(base + p, vh, vl);
            const int v17 = base[p + 17];
            const std::uint64_t xh = kh ^ vh;
            const std::uint64_t xl = kl ^ vl;
            const bool tie = (xh | xl) == 0;
            // One test for the rare full match; byte 17 alone is often the
            // same, and a branch on it would be mispredicted.
            if ((xh | xl | std::uint64_t(k17 ^ v17)) == 0) [[unlikely]] {
                Replace(p, r);
                lastFull = p;
                if constexpr (Match) {
                    matchPosition = p;
                    matchLength = F;
                }
                return;
            }
            // The string at p less the key's, bytes 1 to 17 as one number:
            // a borrow out means the key is greater and the walk goes right.
            // The pick of the next node is a conditional move on that borrow,
            // not a branch: nothing could foresee it.
            int next = left;
            int greater;
#if defined(__x86_64__)
            {
                std::uint64_t d17 = std::uint64_t(v17);
                std::uint64_t dl = vl;
                std::uint64_t dh = vh;
                unsigned char borrow;
                asm("cmp %[k17], %[d17]\n\t"
                    "sbb %[kl], %[dl]\n\t"
                    "sbb %[kh], %[dh]\n\t"
                    "cmovc %[right], %[next]\n\t"
                    "setc %[borrow]"
                    : [d17] "+r"(d17), [dl] "+r"(dl), [dh] "+r"(dh), [next] "+r"(next),
                      [borrow] "=q"(borrow)
                    : [k17] "r"(std::uint64_t(k17)), [kl] "r"(kl), [kh] "r"(kh), [right] "r"(right)
                    : "cc");
                greater = borrow;
            }
#else
            greater = int((Word(kh) << 64 | kl) > (Word(vh) << 64 | vl)) | (int(tie) & int(k17 > v17));
            next = greater ? right : left;
#endif
            side = greater;
            if constexpr (Match) {
                // The first differing byte; "| 1" keeps the counts defined.
                const int zeros = xh != 0 ? __builtin_clzll(xh | 1) : 64 + __builtin_clzll(xl | 1);
                const int i = tie ? 17 : 1 + (zeros >> 3);
                const bool longer = i > best;
                best = longer ? i : best;
                bestPosition = longer ? p : bestPosition;
            }
            q = next;
        }
        link[p][side] = Link(r);
        dad[r] = Link(p);
        link[r] = {Link(Nil), Link(Nil)};
        lastFull = -1;
        if constexpr (Match) {
            matchPosition = bestPosition;
            matchLength = best;
        }
    }

    void DeleteNode(int p)
    {
        const int parent = dad[p];
        if (parent == Nil)
            return;
        const int left = link[p][Left];
        const int right = link[p][Right];
        int q;
        if (right == Nil) {
            q = left;
        } else if (left == Nil) {
            q = right;
        } else {
            // The greatest string left of p takes its place.
            q = left;
            if (link[q][Right] != Nil) {
                do {
                    q = link[q][Right];
                } while (link[q][Right] != Nil);
                const int qDad = dad[q];
                const int qLeft = link[q][Left];
                link[qDad][Right] = Link(qLeft);
                dad[qLeft] = Link(qDad);
                link[q][Left] = Link(left);
                dad[left] = Link(q);
            }
            link[q][Right] = Link(right);
            dad[right] = Link(q);
        }
        dad[q] = Link(parent);
        link[parent][link[parent][Right] == p ? Right : Left] = Link(q);
        dad[p] = Nil;
    }
};

} // namespace

QByteArray LzssCompress(QByteArrayView input)
{
    QByteArray out;
    if (input.isEmpty())
        return out;
    out.reserve(input.size() / 2 + 64);

    auto enc = std::make_unique<Encoder>();
    Encoder& e = *enc;
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype inSize = input.size();
    qsizetype inPos = 0;

    e.InitTree();
    std::uint8_t group[17];
    int groupLen = 1;
    std::uint8_t mask = 1;
    group[0] = 0;

    int s = 0;
    int r = RingStart;
    for (int i = s; i < r; ++i)
        e.text[i] = ' ';
    int len = 0;
    for (; len < F && inPos < inSize; ++len)
        e.text[r + len] = in[inPos++];

    // These go in backwards, so no guess (see InsertNode) carries over from
    // one to the next.
    for (int i = 1; i <= F; ++i) {
        e.InsertNode<false>(r - i);
        e.lastFull = -1;
    }
    e.InsertNode<true>(r);

    do {
        if (e.matchLength > len)
            e.matchLength = len;
        if (e.matchLength <= Threshold) {
            e.matchLength = 1;
            group[0] |= mask;
            group[groupLen++] = e.text[r];
        } else {
            group[groupLen++] = static_cast<std::uint8_t>(e.matchPosition);
            group[groupLen++] = static_cast<std::uint8_t>(((e.matchPosition >> 4) & 0xF0)
                                                          | (e.matchLength - (Threshold + 1)));
        }
        mask = static_cast<std::uint8_t>(mask << 1);
        if (mask == 0) {
            out.append(reinterpret_cast<const char*>(group), groupLen);
            group[0] = 0;
            groupLen = 1;
            mask = 1;
        }
        // The item covers the next lastMatchLength steps; only the last
        // step's insertion finds the match for the next item.
        const int lastMatchLength = e.matchLength;
        const auto step = [&] {
            const std::uint8_t c = in[inPos++];
            e.DeleteNode(s);
            e.text[s] = c;
            // The mirror copy; a second store to the same byte otherwise.
            e.text[s < F - 1 ? s + N : s] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
        };
        const int withInput = int(qMin<qsizetype>(lastMatchLength, inSize - inPos));
        int i = 0;
        for (; i + 1 < withInput; ++i) {
            step();
            e.InsertNode<false>(r);
        }
        if (i < withInput) {
            step();
            if (++i < lastMatchLength)
                e.InsertNode<false>(r);
            else
                e.InsertNode<true>(r);
        }
        while (i++ < lastMatchLength) {
            e.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) {
                if (i < lastMatchLength)
                    e.InsertNode<false>(r);
                else
                    e.InsertNode<true>(r);
            }
        }
    } while (len > 0);

    if (groupLen > 1)
        out.append(reinterpret_cast<const char*>(group), groupLen);
    return out;
}

namespace {

// The fast encoder's search. Every position is entered in a chain of the
// positions before it with the same hash of three bytes, newest first; the
// links are kept by position modulo the ring, and a link is read only while
// its position is inside the window, so no newer position has taken its slot.
// Positions are 32-bit numbers: one that wrapped, or a slot not written yet,
// names some other position at worst, and every candidate's bytes are
// compared before it counts.
//
// Runs and repeated records defeat a plain walk: the newest candidates all
// agree with the string up to the same byte and differ there. So the walk
// goes on in the chain of the bytes around that first difference, whose
// entries, shifted back, are the strings that agree there too.
class FastMatcher {
public:
    struct Match {
        int length = 0; // 0 when nothing reaches kLzssMinMatch
        qsizetype from = 0;
    };

    FastMatcher(const std::uint8_t* in, qsizetype size)
        : m_in(in)
        , m_size(size)
    {
    }

    // Enters the positions up to end that a match covered, the last
    // kMatchTail of them: the others would cost more time than the few bytes
    // they save.
    void InsertUpTo(qsizetype end)
    {
        end = qMin(end, m_size - (kLzssMinMatch - 1));
        for (m_inserted = qMax(m_inserted, end - kMatchTail); m_inserted < end; ++m_inserted)
            Enter(m_inserted);
    }

    // The positions before end go unentered: no match will start there.
    void SkipTo(qsizetype end) { m_inserted = end; }

    // The longest match found for the string at p among the positions
    // entered before it, which must be the last ones entered; then enters p.
    Match FindAndInsert(qsizetype p)
    {
        Match best;
        if (m_size - p < kLzssMinMatch)
            return best;
        const std::uint32_t newest = Enter(p);
        m_inserted = p + 1;
        // A string that opens with a run is best matched where a run of the
        // same length ended on the same byte; the newest candidate (often the
        // run p is in) is the match to beat. One that is all run matches any
        // run as long, which a candidate in a shorter run's end is moved
        // back to.
        const int run = m_size - p >= F ? RunLength(m_in + p) : 0;
        qsizetype anchor = p;
        std::uint32_t candidate = newest;
        int depth = kDepth;
        if (run >= kLzssMinMatch && run < F) {
            const std::uint32_t distance = std::uint32_t(p) - newest;
            if (distance - 1 < kWindow)
                best = {CommonLength(m_in + p - distance, m_in + p), p - distance};
            anchor = p + run - (kLzssMinMatch - 1);
            candidate = m_head[Hash(anchor)];
            depth = kRunDepth;
        }
        for (int step = 0;; ++step) {
            const int known = best.length;
            if (Walk(p, anchor, candidate, depth, best, run == F))
                return best;
            if (step == kSteps || best.length < kLzssMinMatch || best.length == known)
                break;
            anchor = p + best.length - (kLzssMinMatch - 1);
            candidate = m_head[Hash(anchor)];
            depth = kStepDepth;
        }
        if (best.length < kLzssMinMatch)
            best.length = 0;
        return best;
    }

private:
    static constexpr int kHashBits = 14;
    static constexpr int kDepth = 2;      // candidates of the plain walk
    static constexpr int kRunDepth = 4;   // candidates where a run ends
    static constexpr int kSteps = 2;      // walks on from a first difference
    static constexpr int kStepDepth = 2;  // candidates of each
    static constexpr int kMatchTail = 4;  // positions entered at a match's end
    // A reference reaches back at most this far: the ring less the bytes
    // the classic encoder keeps ahead, which every decoder has still intact.
    static constexpr std::uint32_t kWindow = N - F;

    // Enters p as the newest of its hash; answers the one before it.
    std::uint32_t Enter(qsizetype p)
    {
        std::uint32_t& head = m_head[Hash(p)];
        const std::uint32_t older = head;
        m_previous[std::size_t(p & (N - 1))] = older;
        head = std::uint32_t(p);
        return older;
    }

    // Walks the chain of anchor's hash from candidate, at most depth entries,
    // each shifted back by anchor - p to a string to compare with p's. With
    // allRun, p's string is F equal bytes, and a candidate that ends its run
    // early is tried again F bytes before that end. Answers whether best
    // reached F.
    bool Walk(qsizetype p, qsizetype anchor, std::uint32_t candidate, int depth, Match& best,
              bool allRun = false) const
    {
        const std::uint8_t* const key = m_in + p;
        const bool whole = m_size - p >= F;
        for (; depth > 0; --depth) {
            const std::uint32_t distance = std::uint32_t(anchor) - candidate;
            const qsizetype from = p - distance;
            if (distance - 1 >= kWindow || from < 0)
                return false;
            const int length = whole ? CommonLength(m_in + from, key) : TailLength(m_in + from, key);
            if (length > best.length) {
                best = {length, from};
                if (length == F)
                    return true;
            }
            if (allRun && length > 0) {
                const qsizetype before = from + length - F;
                if (before >= 0 && p - before <= qsizetype(kWindow) && CommonLength(m_in + before, key) == F) {
                    best = {F, before};
                    return true;
                }
            }
            candidate = m_previous[std::size_t((anchor - distance) & (N - 1))];
        }
        return false;
    }

    std::uint32_t Hash(qsizetype p) const
    {
        const std::uint8_t* at = m_in + p;
        std::uint32_t v;
        if (m_size - p >= 4) {
            std::memcpy(&v, at, sizeof v);
            v &= 0xFFFFFFu;
        } else {
            v = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16;
        }
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    // The bytes equal to the first one from it on, up to F.
    static int RunLength(const std::uint8_t* at)
    {
        const std::uint64_t spread = 0x0101010101010101ull * at[0];
        std::uint64_t x;
        std::memcpy(&x, at, 8);
        if (x != spread)
            return std::countr_zero(x ^ spread) >> 3;
        std::memcpy(&x, at + 8, 8);
        if (x != spread)
            return 8 + (std::countr_zero(x ^ spread) >> 3);
        std::uint16_t y;
        std::memcpy(&y, at + 16, 2);
        return 16 + (y != std::uint16_t(spread) ? std::countr_zero(unsigned(y ^ std::uint16_t(spread))) >> 3 : 2);
    }

    // The bytes a and b agree on, up to F; both have F bytes.
    static int CommonLength(const std::uint8_t* a, const std::uint8_t* b)
    {
        static_assert(F == 18, "two words and two bytes");
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return std::countr_zero(x ^ y) >> 3;
        std::memcpy(&x, a + 8, 8);
        std::memcpy(&y, b + 8, 8);
        if (x != y)
            return 8 + (std::countr_zero(x ^ y) >> 3);
        std::uint16_t u;
        std::uint16_t w;
        std::memcpy(&u, a + 16, 2);
        std::memcpy(&w, b + 16, 2);
        return 16 + (u != w ? std::countr_zero(unsigned(u ^ w)) >> 3 : 2);
    }

    // The same near the end of the input, where b has fewer than F bytes.
    int TailLength(const std::uint8_t* a, const std::uint8_t* b) const
    {
        const int longest = int(m_in + m_size - b);
        int length = 0;
        while (length < longest && a[length] == b[length])
            ++length;
        return length;
    }

    const std::uint8_t* m_in;
    qsizetype m_size;
    qsizetype m_inserted = 0;
    std::array<std::uint32_t, 1 << kHashBits> m_head{};
    std::array<std::uint32_t, N> m_previous{};
};

// Items into a buffer with room for them, a flag byte before each eight.
// The flags of the open group are kept here and stored when it closes.
class ItemWriter {
public:
    explicit ItemWriter(std::uint8_t* out)
        : m_out(out)
    {
    }

    // n bytes as literals.
    void Literals(const std::uint8_t* from, qsizetype n)
    {
        while (n > 0) {
            Next();
            const int count = int(qMin<qsizetype>(n, 8 - std::countr_zero(m_bit)));
            std::memcpy(m_out + m_at, from, std::size_t(count));
            m_at += count;
            from += count;
            n -= count;
            m_flagBits |= ((1u << count) - 1) * m_bit;
            m_bit <<= count;
        }
    }

    // length bytes from input position from, which the decoder wrote to the
    // ring at RingStart + from.
    void Reference(qsizetype from, int length)
    {
        Next();
        const int ring = int((RingStart + from) & (N - 1));
        m_out[m_at++] = std::uint8_t(ring);
        m_out[m_at++] = std::uint8_t(((ring >> 4) & 0xF0) | (length - kLzssMinMatch));
        m_bit <<= 1;
    }

    // Closes the last group; answers the size of the stream.
    qsizetype Finish()
    {
        if (m_flags)
            *m_flags = std::uint8_t(m_flagBits);
        return m_at;
    }

private:
    void Next()
    {
        if (m_bit == 0x100) {
            if (m_flags)
                *m_flags = std::uint8_t(m_flagBits);
            m_flags = m_out + m_at++;
            m_flagBits = 0;
            m_bit = 1;
        }
    }

    std::uint8_t* m_out;
    std::uint8_t* m_flags = nullptr;
    qsizetype m_at = 0;
    unsigned m_flagBits = 0;
    unsigned m_bit = 0x100;
};

} // namespace

QByteArray LzssCompressFast(QByteArrayView input)
{
    QByteArray out;
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype size = input.size();
    if (size == 0)
        return out;
    // A flag byte per eight items, a literal at worst each.
    out.resize(size + size / 8 + 1);
    ItemWriter writer(reinterpret_cast<std::uint8_t*>(out.data()));

    // Incompressible stretches: after 2^kSkipShift searches in a row found
    // nothing, each next search comes one more byte later, up to kLongestSkip,
    // the bytes between going out as literals unsearched and unentered.
    constexpr int kSkipShift = 5;
    constexpr qsizetype kLongestSkip = 64;
    auto matcher = std::make_unique<FastMatcher>(in, size);
    qsizetype pos = 0;
    qsizetype misses = 0;
    while (pos < size) {
        const FastMatcher::Match match = matcher->FindAndInsert(pos);
        if (match.length > 0) {
            writer.Reference(match.from, match.length);
            pos += match.length;
            matcher->InsertUpTo(pos);
            misses = 0;
        } else {
            const qsizetype run = qMin(qMin(1 + (misses++ >> kSkipShift), kLongestSkip), size - pos);
            writer.Literals(in + pos, run);
            pos += run;
            matcher->SkipTo(pos);
        }
    }
    out.truncate(writer.Finish());
    return out;
}

namespace {

// Bytes a reference copy may write past its end (see CopyBack).
constexpr int kCopySlack = 8;

// The expanders write into a flat buffer and keep the last N bytes before
// the write position, oldest first: the ring laid out in order, so a
// reference is a copy from a distance back. Before any output that history is
// the ring's first state: zeros at the first write position and the F - 1
// after it (the oldest bytes), blanks in the rest.
void FillFirstHistory(std::uint8_t* history)
{
    std::fill(history, history + F, std::uint8_t(0));
    std::fill(history + F, history + N, std::uint8_t(' '));
}

// Copies n (at most F) bytes from `distance` (1 to N) bytes back, with the
// result of copying byte by byte where source and target overlap. Writes up
// to kCopySlack bytes past the n: the caller's buffer has room for them, and
// they are overwritten or dropped later.
inline void CopyBack(std::uint8_t* to, int distance, int n)
{
    static_assert(F <= 24, "three words");
    const std::uint8_t* from = to - distance;
    if (distance >= 8) {
        // Each word reads only bytes written before it.
        for (int k = 0; k < n; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, from + k, sizeof word);
            std::memcpy(to + k, &word, sizeof word);
        }
    } else if (distance == 1) {
        const std::uint64_t word = 0x0101010101010101ull * to[-1];
        for (int k = 0; k < n; k += 8)
            std::memcpy(to + k, &word, sizeof word);
    } else {
        for (int k = 0; k < n; ++k)
            to[k] = from[k];
    }
}

// What an expansion carries from one piece of the stream to the next.
struct ExpandState {
    unsigned flags = 0; // bit 8 set while bit 0 holds the current item's flag
    int pending = -1;   // the first byte of a reference whose second is still to come
    int ring = RingStart; // the ring position the next byte goes to
};

// Expands the items in [in, end) into out from `at` on; out holds the history
// (see FillFirstHistory) in the N bytes before `at`. Stops when the input
// runs out, when `limit` is reached (a reference is cut there), or before an
// item that might not end by `room`. out has kCopySlack bytes after the
// smaller of limit and room. Returns the new write position; `in` and `state`
// move on.
qint64 ExpandInto(const std::uint8_t*& in, const std::uint8_t* const end, std::uint8_t* const out,
                  qint64 at, const qint64 limit, const qint64 room, ExpandState& state)
{
    unsigned flags = state.flags;
    int pending = state.pending;
    int ring = state.ring;
    // Whole groups of eight items go without a check per item while the
    // input holds the longest group and the output room for it.
    const qint64 groupsEnd = qMin(limit, room) - 8 * F;
    for (;;) {
        if ((flags & 0x100) == 0 && pending < 0) {
            while (end - in >= 17 && at <= groupsEnd) {
                unsigned group = *in++;
                for (int item = 0; item < 8; ++item, group >>= 1) {
                    if (group & 1) {
                        out[at++] = *in++;
                        ring = (ring + 1) & (N - 1);
                    } else {
                        const int position = in[0] | ((in[1] & 0xF0) << 4);
                        const int n = (in[1] & 0x0F) + kLzssMinMatch;
                        in += 2;
                        CopyBack(out + at, ((ring - position - 1) & (N - 1)) + 1, n);
                        at += n;
                        ring = (ring + n) & (N - 1);
                    }
                }
            }
        }
        if (in == end || at >= limit)
            break;
        if ((flags & 0x100) == 0) {
            flags = *in++ | 0xFF00u;
            continue;
        }
        if (at > room - F)
            break;
        if (flags & 1) {
            out[at++] = *in++;
            ring = (ring + 1) & (N - 1);
            flags >>= 1;
        } else if (pending < 0) {
            pending = *in++;
        } else {
            const int b2 = *in++;
            const int position = pending | ((b2 & 0xF0) << 4);
            const int n = int(qMin<qint64>((b2 & 0x0F) + kLzssMinMatch, limit - at));
            pending = -1;
            flags >>= 1;
            // Byte by byte: the copy may be cut by the limit, and the bytes
            // after it must stay as they are.
            const std::uint8_t* from = out + at - (((ring - position - 1) & (N - 1)) + 1);
            for (int k = 0; k < n; ++k)
                out[at + k] = from[k];
            at += n;
            ring = (ring + n) & (N - 1);
        }
    }
    state.flags = flags;
    state.pending = pending;
    state.ring = ring;
    return at;
}

} // namespace

LzssExpander::LzssExpander(Sink sink, qint64 maxSize)
    : m_sink(std::move(sink))
    , m_limit(maxSize >= 0 ? maxSize : std::numeric_limits<qint64>::max())
{
    static_assert(sizeof m_buffer >= N + kLzssExpandBlock + kCopySlack);
    FillFirstHistory(m_buffer.data());
}

void LzssExpander::Feed(QByteArrayView piece)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(piece.data());
    const auto* const end = in + piece.size();
    std::uint8_t* const buffer = m_buffer.data();
    ExpandState state{m_flags, m_pending, m_ring};
    while (in != end && m_produced < m_limit) {
        const qint64 at = N + m_blockLength;
        const qint64 left = m_limit - m_produced;
        const qint64 room = N + kLzssExpandBlock;
        const qint64 next = ExpandInto(in, end, buffer, at, at + qMin(left, room), room, state);
        m_produced += next - at;
        m_blockLength = int(next - N);
        // Stopped for room: the block goes to the sink, its last N bytes stay
        // as the history.
        if (in != end && m_produced < m_limit)
            Flush();
    }
    m_flags = state.flags;
    m_pending = state.pending;
    m_ring = state.ring;
}

void LzssExpander::Finish()
{
    Flush();
}

void LzssExpander::Flush()
{
    if (m_blockLength == 0)
        return;
    const int count = m_blockLength;
    std::uint8_t* const buffer = m_buffer.data();
    m_sink(QByteArrayView(reinterpret_cast<const char*>(buffer + N), count));
    std::memmove(buffer, buffer + count, N);
    m_blockLength = 0;
}

QByteArray LzssExpand(QByteArrayView input, qint64 maxSize)
{
    // The exact size first: counting the items is quick beside expanding
    // them, and never gives more than nine bytes per input byte (a reference
    // of two bytes gives 18). Then one buffer with the history in front, which
    // goes when the expansion is done.
    const qint64 cap = maxSize >= 0 ? maxSize : qint64(input.size()) * 9;
    const qint64 size = qMin(LzssExpandedSize(input, cap), cap);
    if (size <= 0)
        return QByteArray();
    QByteArray out(N + size + kCopySlack, Qt::Uninitialized);
    auto* const buffer = reinterpret_cast<std::uint8_t*>(out.data());
    FillFirstHistory(buffer);
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    ExpandState state;
    const qint64 end = ExpandInto(in, in + input.size(), buffer, N, N + size, N + size + F, state);
    Q_ASSERT(end == N + size);
    out.truncate(end);
    out.remove(0, N);
    return out;
}

QByteArrayView LzssExpandInto(QByteArrayView input, qint64 size, std::vector<char>& buffer)
{
    // No count first: the caller knows the size, and a stream that gives
    // less shows it in the answer.
    if (size <= 0)
        return {};
    const std::size_t need = std::size_t(N + size + F + kCopySlack);
    if (buffer.size() < need)
        buffer.resize(need);
    auto* const out = reinterpret_cast<std::uint8_t*>(buffer.data());
    FillFirstHistory(out);
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    ExpandState state;
    const qint64 end = ExpandInto(in, in + input.size(), out, N, N + size, N + size + F, state);
    return QByteArrayView(buffer.data() + N, qsizetype(end - N));
}

qint64 LzssExpandedSize(QByteArrayView input, qint64 cap)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype inSize = input.size();
    qint64 size = 0;
    qsizetype pos = 0;
    // Whole groups without a branch per item: a literal adds one byte and
    // takes one, a reference adds its length and takes two.
    while (inSize - pos >= 17 && size <= cap) {
        unsigned flags = in[pos++];
        for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
            const int literal = int(flags & 1);
            const int length = (in[pos + 1] & 0x0F) + kLzssMinMatch;
            size += literal ? 1 : length;
            pos += 2 - literal;
        }
    }
    while (pos < inSize && size <= cap) {
        const unsigned flags = in[pos++];
        for (int bit = 0; bit < 8; ++bit) {
            if (flags & (1u << bit)) {
                if (pos >= inSize)
                    return qMin(size, cap + 1);
                ++pos;
                ++size;
            } else {
                if (pos + 1 >= inSize)
                    return qMin(size, cap + 1);
                size += (in[pos + 1] & 0x0F) + kLzssMinMatch;
                pos += 2;
            }
        }
    }
    return qMin(size, cap + 1);
}

namespace {

QByteArray ReadWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::EInOutError(
            platform::FileOpenErrorText(path));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size())
        throw platform::EInOutError(
            platform::FileReadErrorText(path));
    return bytes;
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    constexpr qsizetype kBlock = 10000;
    for (qsizetype at = 0; ok && at < bytes.size(); at += kBlock) {
        const qsizetype n = qMin(kBlock, bytes.size() - at);
        ok = f.write(bytes.constData() + at, n) == n;
    }
    if (!ok || !f.commit())
        throw platform::EInOutError(
            platform::FileWriteErrorText(path));
}

void EraseFile(const QString& path)
{
    if (!QFile::remove(path))
        throw platform::EInOutError(
            platform::FileEraseErrorText(path));
}

} // namespace

void LzssCompressFile(const QString& source, const QString& target, bool eraseSource)
{
    WriteWholeFile(target, LzssCompress(ReadWholeFile(source)));
    if (eraseSource)
        EraseFile(source);
}

void LzssDecompressFile(const QString& source, const QString& target, bool eraseSource)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw platform::EInOutError(
            platform::FileOpenErrorText(source));
    QSaveFile out(target);
    const auto raiseWrite = [&target] {
        throw platform::EInOutError(
            platform::FileWriteErrorText(target));
    };
    if (!out.open(QIODevice::WriteOnly))
        raiseWrite();
    LzssExpander expander([&](QByteArrayView block) {
        if (out.write(block.data(), block.size()) != block.size())
            raiseWrite();
    });
    QByteArray buffer(kLzssExpandBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw platform::EInOutError(
                platform::FileReadErrorText(source));
        if (n == 0)
            break;
        expander.Feed(QByteArrayView(buffer.constData(), n));
    }
    expander.Finish();
    if (!out.commit())
        raiseWrite();
    in.close();
    if (eraseSource)
        EraseFile(source);
}

} // namespace model
