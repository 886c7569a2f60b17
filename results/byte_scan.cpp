/*
 * Finds commas and line breaks in 64-byte blocks, and the length of a plain ASCII prefix, in steps
 * of 8, 16 or 32 bytes. The public scans go through Current(), which reads the level in gLevel,
 * asks BestScanLevel() when none is set yet, and gets the matching pair of functions from
 * FormsOf(). Each form gives the same result, so the level changes only the speed.
 */
#include "results/byte_scan.h"

#include <atomic>

#include "common/text/plain_decimal.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#define TALLY_X86 1
#include <immintrin.h>
#endif
#if defined(TALLY_SCAN_AVX2)
#define TALLY_AVX2 1
#endif

namespace tally {
namespace {

// --- Portable: eight bytes at a time in a 64-bit word ------------------------

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// Byte k of a block lands in bits 8k..8k+7, whatever the machine's order.
using plain_decimal::Load8;

// High bit set in every byte of v that equals c; exact, no false hits.
std::uint64_t EqualBytes(std::uint64_t v, char c) {
    // A byte equal to c becomes 0 in t. Adding 0x7F to its low seven bits sets bit 7 when one of
    // them is set, and the sum is at most 0xFE, so nothing carries into the next byte. For ','
    // (0x2C) a comma gives 0x7F and is marked after the inversion; '-' (0x2D) gives 0x80 and is
    // not.
    const std::uint64_t t = v ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((t & kLow7) + kLow7) | t) & kHigh;
}

// The high bits of the eight bytes gathered into bits 0..7.
unsigned Gather(std::uint64_t highBits) { return static_cast<unsigned>((highBits >> 7) * 0x0102040810204080ull >> 56); }

BlockMasks ScanBlockPortable(const char* p) {
    BlockMasks m;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t v = Load8(p + 8 * i);
        // Widened before the shift, as word 7 moves up by 56 bits. A comma at byte 19 is byte 3 of
        // word 2: bit 3 shifted by 16 is bit 19.
        m.comma |= static_cast<std::uint64_t>(Gather(EqualBytes(v, ','))) << (8 * i);
        m.lineBreak |= static_cast<std::uint64_t>(Gather(EqualBytes(v, '\r') | EqualBytes(v, '\n'))) << (8 * i);
    }
    return m;
}

// Whole words are passed while plain; the byte loop then finds the exact stop, or finishes the
// last few bytes. There 0 - 1u wraps to the largest unsigned value, so the one comparison refuses
// NUL as well as 128 and above.
std::size_t PlainAsciiPortable(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = Load8(p + i);
        if (((v | EqualBytes(v, 0)) & kHigh) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) - 1u < 127u) ++i;
    return i;
}

#if defined(TALLY_X86)
// --- SSE2: part of every x86-64 ----------------------------------------------

__attribute__((target("sse2"))) BlockMasks ScanBlockSse2(const char* p) {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    BlockMasks m;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // One bit per byte, in the low 16 bits; the four groups fill bits 0, 16, 32 and 48
        // onwards.
        const auto c = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        const auto b =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        m.comma |= static_cast<std::uint64_t>(c) << (16 * i);
        m.lineBreak |= static_cast<std::uint64_t>(b) << (16 * i);
    }
    return m;
}

// Bytes 1..127 are those that, taken as signed, are above 0.
__attribute__((target("sse2"))) std::size_t PlainAsciiSse2(const char* p, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Fewer than 16 set bits means a byte in this block ends the prefix; the portable scan
        // starts again at the block and finds which.
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(v, zero)) != 0xFFFF) break;
    }
    return i + PlainAsciiPortable(p + i, n - i);
}
#endif

#if defined(TALLY_AVX2)
// --- AVX2: where the processor has it ------------------------------------------

__attribute__((target("avx2"))) BlockMasks ScanBlockAvx2(const char* p) { return ScanBlockAvx2Inline(p); }

__attribute__((target("avx2"))) std::size_t PlainAsciiAvx2(const char* p, std::size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        if (static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, zero))) != 0xFFFFFFFFu) break;
    }
    // Also covers the tail shorter than 32 bytes, which must not be loaded as a full register.
    return i + PlainAsciiPortable(p + i, n - i);
}
#endif

// --- Choice ----------------------------------------------------------------------

struct Forms {
    BlockMasks (*scanBlock)(const char*);
    std::size_t (*plainAscii)(const char*, std::size_t);
};

Forms FormsOf(ScanLevel level) {
    switch (level) {
#if defined(TALLY_AVX2)
        case ScanLevel::Avx2:
            return {ScanBlockAvx2, PlainAsciiAvx2};
#endif
#if defined(TALLY_X86)
        case ScanLevel::Sse2:
            return {ScanBlockSse2, PlainAsciiSse2};
#endif
        // A level this build has no code for ends up here too.
        default:
            return {ScanBlockPortable, PlainAsciiPortable};
    }
}

// Chosen at the first scan (and again only by tests); -1 until then.
std::atomic<int> gLevel{-1};

Forms Current() {
    // Relaxed order is enough: the number guards no other data, and threads that meet here at the
    // first scan work out the same level.
    int level = gLevel.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(BestScanLevel());
        gLevel.store(level, std::memory_order_relaxed);
    }
    return FormsOf(static_cast<ScanLevel>(level));
}

}  // namespace

ScanLevel BestScanLevel() {
#if defined(TALLY_X86)
    __builtin_cpu_init();
#endif
#if defined(TALLY_AVX2)
    if (__builtin_cpu_supports("avx2")) return ScanLevel::Avx2;
#endif
#if defined(TALLY_X86)
    if (__builtin_cpu_supports("sse2")) return ScanLevel::Sse2;
#endif
    return ScanLevel::Portable;
}

void UseScanLevel(ScanLevel level) {
    const ScanLevel best = BestScanLevel();
    // The comparison relies on ScanLevel listing its forms from narrowest to widest. Asking for
    // Avx2 where Sse2 is the best stores Sse2.
    gLevel.store(static_cast<int>(level <= best ? level : best), std::memory_order_relaxed);
}

BlockMasks ScanBlock(const char* p) { return Current().scanBlock(p); }

// The pointer is a snapshot: a later UseScanLevel() does not change what a caller already holds.
ScanBlockFunction CurrentScanBlock() { return Current().scanBlock; }

bool WideLineScan() {
#if defined(TALLY_AVX2)
    // The processor bits are tested once, but the level is read at each call, so lowering it with
    // UseScanLevel() turns the answer to false.
    static const bool kBits = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
    }();
    return kBits && Current().scanBlock == ScanBlockAvx2;
#else
    return false;
#endif
}

std::size_t PlainAsciiPrefix(const char* p, std::size_t n) { return Current().plainAscii(p, n); }

}  // namespace tally
