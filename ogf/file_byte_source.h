#pragma once

#include "ogf/byte_source.h"

#include <string>

// A regular file opened for reading only. Its size is taken once, when it is opened.
class FileByteSource : public ByteSource {
public:
    enum class OpenStatus {
        Opened,
        NotFound,  // no file of that name
        CannotOpen // it exists but cannot be read as a file: see error()
    };

    // Opens fileName. A directory, a device, a pipe or a socket is refused as CannotOpen
    // without ever blocking on it.
    explicit FileByteSource(const std::string& fileName);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    OpenStatus status() const { return m_status; }
    // Why the file could not be opened (the system's text), empty when it was opened.
    const std::string& error() const { return m_error; }

    std::uint64_t size() const override { return m_size; }
    // A failing system read counts as the end of the file.
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    OpenStatus m_status = OpenStatus::NotFound;
    std::string m_error;
};
