#pragma once

#include <cstdint>

// How many times the global operator new (every form) has been called in this process so far.
// The benchmark binary replaces the global operator new and delete to count them; allocations
// made with malloc (C libraries, the GL driver) are not counted.
std::uint64_t allocationCount();
