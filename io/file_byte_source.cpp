/*
 * Opens a file on construction, turns the outcome into a status and passes later reads on to the
 * open file. After a failed open the size stays 0, so a reader bounded by it has nothing to read.
 */
#include "io/file_byte_source.h"

#include <cerrno>
#include <cstring>

FileByteSource::FileByteSource(const std::string& fileName) {
    m_status.Path = fileName;
    switch (m_file.open(fileName)) {
    case OpenOutcome::Opened:
        m_size = m_file.size();
        return;
    case OpenOutcome::NotFound:
        setFailure(m_status, ReadStatus::NotFound, "no such file");
        return;
    case OpenOutcome::NotRegular:
    case OpenOutcome::Link:
        setFailure(m_status, ReadStatus::CannotOpen, "not a regular file");
        return;
    // Only these outcomes take their reason from the error number the file kept.
    case OpenOutcome::Directory:
    case OpenOutcome::Failed:
    case OpenOutcome::TooLarge:
        setFailure(m_status, ReadStatus::CannotOpen, std::strerror(m_file.error()));
        return;
    }
}

FileByteSource::~FileByteSource() = default;

std::size_t FileByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) {
    return m_file.readAt(offset, out, count);
}
