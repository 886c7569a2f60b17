// What the statistics' passes share across their files: whether the lanes
// of AVX2 are there to use, four rounds of sets turned into them, and the
// saturation of stored counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The lanes of AVX2, chosen at run time: sets side by side, one a lane.
// GCC for Windows does not keep 32-byte variables that spill to the stack
// aligned (GCC bug 54412), so they stay off there.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !(defined(_WIN32) && !defined(__clang__))
#define TALLY_STATS_AVX2 1
#include <immintrin.h>
#endif

namespace tally::stats_lanes {

#if defined(TALLY_STATS_AVX2)
// The processor has AVX2 and the vectors are not turned off.
bool HasAvx2();

// Four rounds from k on of up to N sets (the lanes past N read as zero),
// turned from set-major to round-major: rounds[j] holds round k + j of
// set i in lane i, and byte 4 j + i of `flags` that round's flag byte.
struct FourRounds {
    __m256d rounds[4];
    __m128i flags;
};

template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline FourRounds LoadFourRounds(const double* const* values,
                                                                                const std::uint8_t* const* flags,
                                                                                std::size_t k) {
    __m256d a[4];
    std::int32_t w[4] = {0, 0, 0, 0};
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < N) {
            a[i] = _mm256_loadu_pd(values[i] + k);
            std::memcpy(&w[i], flags[i] + k, 4);
        } else {
            a[i] = _mm256_setzero_pd();
        }
    }
    const __m256d t0 = _mm256_unpacklo_pd(a[0], a[1]), t1 = _mm256_unpackhi_pd(a[0], a[1]);
    const __m256d t2 = _mm256_unpacklo_pd(a[2], a[3]), t3 = _mm256_unpackhi_pd(a[2], a[3]);
    // Byte j of set i's four flags (set-major) to byte 4 j + i (round-major).
    const __m128i toRounds = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return {{_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
             _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)},
            _mm_shuffle_epi8(_mm_setr_epi32(w[0], w[1], w[2], w[3]), toRounds)};
}
#endif

// Counts are held in 64 bits while computing; only the stored fields are
// 32-bit, so a set beyond two thousand million points saturates there
// instead of overflowing.
inline std::int32_t Saturated(std::int64_t n) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n > kMax ? kMax : n);
}

}  // namespace tally::stats_lanes
