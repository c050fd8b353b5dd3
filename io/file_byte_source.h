#pragma once

#include "common/read_status.h"
#include "io/byte_source.h"
#include "io/safe_open.h"

#include <string>

// A regular file opened for reading only. Its size is taken once, when it is opened.
class FileByteSource : public ByteSource {
public:
    // Opens fileName: status() is then Ok, NotFound (no file of that name) or CannotOpen (it
    // exists but cannot be read as a file; Reason says why, in the system's words). A directory,
    // a device, a pipe or a socket is CannotOpen without ever blocking on it. Path is fileName.
    explicit FileByteSource(const std::string& fileName);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    const ReadStatus& status() const { return m_status; }

    std::uint64_t size() const override { return m_size; }
    // A failing system read counts as the end of the file.
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    UntrustedFile m_file;
    std::uint64_t m_size = 0;
    ReadStatus m_status;
};
