#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One way to open a file that came from outside (a model, a texture, the shader library, the
// settings file) for reading, with one set of rules for what "not found" means. The path is
// looked at before it is opened and the open file again after, so a named pipe, a device or a
// folder is refused without ever being opened for real: nothing blocks, and no device acts on
// an open. The caller turns the outcome into its own words.
enum class OpenOutcome {
    Opened,     // a regular file, open; fd() and size() hold it
    NotFound,   // no such file, or a part of the path that should be a folder is not one
    Failed,     // it may exist but the system refused (error() says why: EACCES, ELOOP ...)
    Directory,  // a folder
    NotRegular, // a pipe, a device, a socket
    Link,       // a symbolic link as the last part while links are not followed
    TooLarge,   // larger than the rules allow
};

struct OpenRules {
    bool FollowLinks = true;
    std::uint64_t MaxSize = UINT64_MAX; // larger is TooLarge
};

// A read-only descriptor opened with O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK (and
// O_NOFOLLOW when links are not followed). Closed when the value goes.
class UntrustedFile {
public:
    UntrustedFile() = default;
    ~UntrustedFile();
    UntrustedFile(const UntrustedFile&) = delete;
    UntrustedFile& operator=(const UntrustedFile&) = delete;
    UntrustedFile(UntrustedFile&& other) noexcept;
    UntrustedFile& operator=(UntrustedFile&& other) noexcept;

    // Closes what was open and opens path. error() is the errno behind NotFound and Failed
    // (ENOENT or ENOTDIR for NotFound), EISDIR for Directory, 0 otherwise.
    OpenOutcome open(const std::string& path, const OpenRules& rules = {});

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_error; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }

    // The next count bytes from the current position: how many came (fewer only at the end of
    // the file), or -1 with errno set when reading failed.
    long long read(void* into, std::size_t count);
    // count bytes at offset: how many came; a failing read counts as the end of the file.
    std::size_t readAt(std::uint64_t offset, void* into, std::size_t count);
    // The rest of the file, up to what was its size when opened (less if it shrank since). 0,
    // or the errno of the failing read.
    int readAll(std::vector<std::uint8_t>& bytes);
    // Hands the descriptor over; the value is closed afterwards.
    int release();
    void close();

private:
    int m_fd = -1;
    int m_error = 0;
    std::uint64_t m_size = 0;
};
