// The byte searches of the load that look at every byte of a file, done as
// wide as the processor allows. The widest form the running processor
// supports is chosen once at run time, so the program runs on any x86-64
// (and builds for any other processor, with a portable form).
#pragma once

#include <cstddef>
#include <cstdint>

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
