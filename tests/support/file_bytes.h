#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to path, replacing what was there, its folder made when missing; false when it
// could not.
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
