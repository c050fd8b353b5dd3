/*
 * Opens texture files under one shared set of rules and turns each outcome into a ReadStatus with
 * a reason a person can read. The whole-file, piecewise and header-only readers go through
 * openTextureFile first and hand its refusal back unchanged, so a path is judged alike whichever
 * is used.
 */
#include "dds/texture_file.h"

#include <algorithm>

namespace {

ReadStatus failed(const std::string& path, ReadStatus::Code code, std::string reason) {
    ReadStatus status;
    status.Path = path;
    setFailure(status, code, std::move(reason));
    return status;
}

ReadStatus opened(const std::string& path) {
    ReadStatus status;
    status.Path = path;
    return status;
}

// Opens the regular file at path as readTextureFile describes; on Ok, file holds it.
ReadStatus openTextureFile(const std::string& path, bool followLinks, UntrustedFile& file) {
    OpenRules rules;
    rules.FollowLinks = followLinks;
    rules.MaxSize = kMaxTextureFileSize;
    // Each outcome but Failed returns from inside the switch; Failed drops out of it to the
    // CannotOpen below.
    switch (file.open(path, rules)) {
    case OpenOutcome::Opened:
        return opened(path);
    case OpenOutcome::NotFound:
        return failed(path, ReadStatus::NotFound, "not found");
    case OpenOutcome::Directory:
    case OpenOutcome::NotRegular:
    case OpenOutcome::Link:
        return failed(path, ReadStatus::Refused, "not a regular file");
    case OpenOutcome::TooLarge:
        return failed(path, ReadStatus::TooLarge,
                      "larger than " + std::to_string(kMaxTextureFileSize / (1024 * 1024)) +
                          " MiB");
    case OpenOutcome::Failed:
        break;
    }
    return failed(path, ReadStatus::CannotOpen, "cannot be opened");
}

} // namespace

ReadStatus readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes) {
    UntrustedFile file;
    const ReadStatus open = openTextureFile(path, followLinks, file);
    if (!open.ok()) {
        return open;
    }
    if (file.readAll(bytes) != 0) {
        return failed(path, ReadStatus::CannotOpen, "cannot be read");
    }
    return open;
}

TextureFileReader::~TextureFileReader() = default;

// A failed open leaves m_file and m_size as they were. The size is taken before the move, while
// file still owns the opened file.
ReadStatus TextureFileReader::open(const std::string& path, bool followLinks) {
    UntrustedFile file;
    const ReadStatus open = openTextureFile(path, followLinks, file);
    if (open.ok()) {
        m_size = file.size();
        m_file = std::move(file);
    }
    return open;
}

// Gives -1 when no file is open too, so a caller needs one test for both cases.
long long TextureFileReader::read(std::uint8_t* into, std::size_t count) {
    return m_file.isOpen() ? m_file.read(into, count) : -1;
}

ReadStatus readTextureHeader(const std::string& path, bool followLinks,
                                  std::vector<std::uint8_t>& header, std::uint64_t& fileSize,
                                  std::size_t headerSize) {
    UntrustedFile file;
    const ReadStatus open = openTextureFile(path, followLinks, file);
    if (!open.ok()) {
        return open;
    }
    std::uint64_t size = file.size();
    // A file shorter than headerSize gives a shorter buffer: 100 bytes on disk with a headerSize
    // of 128 give 100.
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, headerSize)));
    const long long got = file.read(data.data(), data.size());
    if (got < 0) {
        return failed(path, ReadStatus::CannotOpen, "cannot be read");
    }
    // With a size of 5000, a headerSize of 128 and only 90 bytes read, both the header and the
    // reported size become 90.
    if (std::size_t(got) < data.size()) {
        size = std::uint64_t(got); // the file shrank: it is as long as what was read
        data.resize(std::size_t(got));
    }
    // The caller's variables are touched only from here on, past the last failure return.
    header.swap(data);
    fileSize = size;
    return open;
}
