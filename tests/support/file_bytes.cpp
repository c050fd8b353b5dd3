/*
 * Creates the parent folder, then writes the file in binary; a folder that could not be made shows
 * up as a failed open.
 */
#include "tests/support/file_bytes.h"

#include <filesystem>
#include <fstream>

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}
