// Writes seed inputs of the motion fuzz target into a folder, made with the test writers: the
// generated arm's .omf and model, and the .omf whose motion sub-chunk is empty (the input that
// once stopped the target under UBSan: a null pointer handed to memchr).
#include "tests/support/file_bytes.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/skeletal_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_motion_seeds DIR\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    MotionSetSpec empty = armMotions();
    empty.Motions[0].EmptyBody = true;
    const bool written =
        writeBytes((dir / "arm_moves.omf").string(), buildOmf(armMotions())) &&
        writeBytes((dir / "arm.ogf").string(), armModel()) &&
        writeBytes((dir / "crash-ubsan-null-memchr-empty-motion-subchunk").string(),
                   buildOmf(empty));
    if (!written) {
        std::fprintf(stderr, "make_motion_seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
