#pragma once

#include <cstdint>

// How many times the global operator new (every form) has been called in this process so far.
// The benchmark binary replaces the global operator new and delete to count them; allocations
// made with malloc (C libraries, the GL driver) are not counted.
std::uint64_t allocationCount();

// The bytes that blocks from the global operator new take now (malloc_usable_size), and the
// most they took since the last resetPeakHeapBytes (or the start).
std::uint64_t liveHeapBytes();
std::uint64_t peakHeapBytes();
// Starts a new peak from what is live now.
void resetPeakHeapBytes();
