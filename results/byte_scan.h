// The byte searches of the load that look at every byte of a file, done as
// wide as the processor allows. The widest form the running processor
// supports is chosen once at run time, so the program runs on any x86-64
// (and builds for any other processor, with a portable form).
#pragma once

#include <cstddef>
#include <cstdint>

// GCC for Windows does not keep 32-byte variables that spill to the stack
// aligned (GCC bug 54412), so wider registers stay off there.
#if (defined(__x86_64__) || defined(_M_X64) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !(defined(_WIN32) && !defined(__clang__))
#define TALLY_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace tally {

// One bit per byte of 64 bytes, bit i for byte i.
struct BlockMasks {
    std::uint64_t comma = 0;      // ','
    std::uint64_t lineBreak = 0;  // CR or LF
};

// The masks of the 64 bytes at `p`, all of which must be readable.
BlockMasks ScanBlock(const char* p);
// The form of ScanBlock chosen for this processor, for loops that call it
// for every block.
using ScanBlockFunction = BlockMasks (*)(const char*);
ScanBlockFunction CurrentScanBlock();

#if defined(TALLY_SCAN_AVX2)
// ScanBlock's AVX2 form, for code of that target that inlines it.
__attribute__((target("avx2"))) inline BlockMasks ScanBlockAvx2Inline(const char* p) {
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto commaLo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, comma)));
    const auto commaHi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, comma)));
    const auto breakLo = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(lo, lf))));
    const auto breakHi = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(hi, cr), _mm256_cmpeq_epi8(hi, lf))));
    BlockMasks m;
    m.comma = commaLo | static_cast<std::uint64_t>(commaHi) << 32;
    m.lineBreak = breakLo | static_cast<std::uint64_t>(breakHi) << 32;
    return m;
}
#endif

// Whether the scans run at the AVX2 level on a processor that also has
// BMI1 and POPCNT (every AVX2 processor made so far), so that the line scan
// may take its form for them.
bool WideLineScan();

// How many bytes at the start of `p` are ASCII other than NUL (1 to 127):
// such text is UTF-8 that needs no look at its characters.
std::size_t PlainAsciiPrefix(const char* p, std::size_t n);

// The forms there are, for tests that compare them.
enum class ScanLevel { Portable, Sse2, Avx2 };
// The widest form this processor and build support.
ScanLevel BestScanLevel();
// Runs the scans at `level` from now on (at most BestScanLevel()).
void UseScanLevel(ScanLevel level);

}  // namespace tally
