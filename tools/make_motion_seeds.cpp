// Writes seed inputs of the motion fuzz target into a folder, made with the test writers: the
// generated arm's .omf and model, the .omf whose motion sub-chunk is empty (the input that
// once stopped the target under UBSan: a null pointer handed to memchr), and two .omf files of
// one motion of one key a stream that claims 4,294,967,295 and 50,000,000 frames (inputs that
// once made the export sample every claimed frame).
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
    const auto still = [](std::uint32_t frames) {
        MotionSetSpec set;
        set.Parts = {partOf({"shoulder", "elbow"})};
        set.Motions = {
            MotionSpec{"still", std::nullopt, frames, {MotionTrackSpec(), MotionTrackSpec()}}};
        return buildOmf(set);
    };
    const bool written =
        writeBytes((dir / "arm_moves.omf").string(), buildOmf(armMotions())) &&
        writeBytes((dir / "arm.ogf").string(), armModel()) &&
        writeBytes((dir / "crash-ubsan-null-memchr-empty-motion-subchunk").string(),
                   buildOmf(empty)) &&
        writeBytes((dir / "still_4294967295_frames.omf").string(), still(4294967295u)) &&
        writeBytes((dir / "still_50000000_frames.omf").string(), still(50000000u));
    if (!written) {
        std::fprintf(stderr, "make_motion_seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
