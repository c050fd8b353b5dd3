#pragma once

// What became of reading one file, the same shape for every reader: the model (.ogf), a texture
// (.dds), a motion file (.omf), the shader library (shaders.xr) and the settings file. A reader
// keeps its finer detail (a mesh refused, a DDS layout not taken) inside its own result and says
// here what a caller needs to tell the user.

#include <string>
#include <utility>
#include <vector>

struct ReadStatus {
    enum Code {
        Ok,         // read; Warnings may still say what was changed or passed over
        NotFound,   // no such file, or no such folder to look in
        CannotOpen, // it exists, but cannot be opened or read
        Refused,    // not read on purpose: a name leading out of its folder, no regular file
        Malformed,  // read, but its bytes are not what the reader takes
        TooLarge,   // larger than the reader takes
    };
    Code Status = Ok;
    std::string Reason;                // why it is not Ok, for a person; empty when Ok
    std::string Path;                  // the file read, or the one looked for
    std::vector<std::string> Warnings; // what the reader changed or left out on the way

    bool ok() const { return Status == Ok; }
};

// Why a file failed when reading it needed more memory than could be had.
inline const char* const kNoMemoryReason = "not enough memory to read it";

// A status with its code and reason set, the path and warnings left as they are.
inline void setFailure(ReadStatus& status, ReadStatus::Code code, std::string reason) {
    status.Status = code;
    status.Reason = std::move(reason);
}
