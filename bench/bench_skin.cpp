// One frame of a motion on the CPU: the pose of a 32-bone skeleton at a fractional frame and the
// skinning of a 4-link mesh of 60,000 vertices, timed beside a plain copy of the same 76-byte
// vertex records; skin_per_copy is the first time over the second (goal: at most 4).

#include "anim/motion.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "anim/skinning.h"
#include "bench/alloc_counter.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"
#include "tests/support/skeletal_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a skeleton and a motion as file bytes, reads them back through the readers, binds the
// motion's streams to the bones and lays out one set of vertices twice: as file records and as a
// mesh to skin. Each pass of the loop then poses the skeleton, skins the mesh into buffers made
// beforehand and copies the records, reading the clock between the two halves. The sums over all
// passes become the counters, so the setup must be finished before the loop starts.
constexpr int kBones = 32;
constexpr std::size_t kVertices = 60000;
constexpr std::size_t kRecordSize = 76;
constexpr std::uint32_t kFrames = 60;

void BM_SkinFrame(benchmark::State& state) {
    std::vector<SkelBoneSpec> bones;
    std::vector<std::string> names;
    for (int b = 0; b < kBones; ++b) {
        const std::string name = "bone" + std::to_string(b);
        // The parent index (b - 1) / 2 makes a binary tree: bone 31 hangs from 15, then 7, 3, 1
        // and the root 0, and a parent comes before its children.
        bones.push_back({name, b == 0 ? "" : "bone" + std::to_string((b - 1) / 2),
                         {0.1f * b, -0.05f * b, 0.02f * b}, {0.0f, 0.1f, 0.05f}});
        names.push_back(name);
    }
    MotionSetSpec motionSet;
    motionSet.Parts = {partOf(names)};
    MotionSpec motion;
    motion.Name = "wave";
    motion.Frames = kFrames;
    for (int b = 0; b < kBones; ++b) {
        MotionTrackSpec track;
        // Cleared so that the track ends with exactly kFrames rotations, one for each translation
        // key, whatever a new track starts with.
        track.Rotations.clear();
        for (std::uint32_t k = 0; k < kFrames; ++k) {
            track.Rotations.push_back(storedRotation(b % 3, 0.02 * k + 0.1 * b));
            track.TranslationKeys.push_back({static_cast<std::int16_t>(k), 100, -50});
        }
        track.Size = {0.001f, 0.001f, 0.001f};
        track.Init = {0.0f, 0.1f, 0.05f};
        motion.Tracks.push_back(track);
    }
    motionSet.Motions = {motion};
    std::vector<std::uint8_t> file = boneNamesChunk(bones);
    for (const auto& chunk : {ikChunk(bones), buildOmf(motionSet)}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    MemoryByteSource source(file.data(), file.size());
    ChunkCursor top(source);
    const Skeleton skeleton = readSkeleton(source, top.find(13), top.find(16));
    const MotionSet set = readMotionSet(source, top.find(14), top.find(15));
    if (set.motions.size() != 1 || !skeleton.hasBindPose) {
        state.SkipWithError("the benchmark's skeleton or motion did not read");
        return;
    }
    const std::vector<int> streams = bindStreams(set, skeleton);

    // The 4-link records as a file stores them, and the same vertices ready to skin.
    std::vector<std::uint8_t> records(kVertices * kRecordSize);
    std::vector<float> positions(kVertices * 3);
    std::vector<float> normals(kVertices * 3);
    std::vector<std::uint16_t> ids(kVertices * 4);
    std::vector<float> weights(kVertices * 4);
    for (std::size_t i = 0; i < kVertices; ++i) {
        for (int c = 0; c < 3; ++c) {
            positions[3 * i + c] = std::sin(0.001f * i + c);
            normals[3 * i + c] = std::cos(0.003f * i + c);
        }
        const float w[3] = {0.4f, 0.3f, 0.2f};
        for (int k = 0; k < 4; ++k) {
            // Seven vertices in a row share their four bones, and the steps of 5 keep the four
            // distinct: vertex 217 gets 31, 4, 9 and 14.
            ids[4 * i + k] = static_cast<std::uint16_t>((i / 7 + 5 * k) % kBones);
            weights[4 * i + k] = k < 3 ? w[k] : 0.1f;
        }
        // Ids fill bytes 0 to 7, the position 8 to 19, the normal 20 to 31 and three weights 56 to
        // 67; the rest stays zero. The fourth weight, 0.1, is what the three leave of 1, so the
        // record omits it.
        std::uint8_t* record = records.data() + i * kRecordSize;
        std::memcpy(record, &ids[4 * i], 8);
        std::memcpy(record + 8, &positions[3 * i], 12);
        std::memcpy(record + 20, &normals[3 * i], 12);
        std::memcpy(record + 56, &weights[4 * i], 12);
    }
    const SkinMesh mesh = makeSkinMesh(4, kVertices, positions.data(), normals.data(), ids.data(),
                                       weights.data(), skeleton.bones.size());
    // Sized before the loop, so that these buffers add nothing to the allocations counted per
    // frame.
    std::vector<TRenderVertex> out(kVertices);
    std::vector<float> outNormals(kVertices * 3);
    std::vector<std::uint8_t> copy(records.size());
    Pose pose;
    preparePose(skeleton, pose);

    using Clock = std::chrono::steady_clock;
    Clock::duration skinTime{};
    Clock::duration copyTime{};
    std::uint64_t allocations = 0;
    double frame = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        const auto start = Clock::now();
        evaluatePose(skeleton, &set.motions[0], streams, frame, true, pose);
        skinMesh(mesh, pose, out.data(), outNormals.data());
        // This and the clobber make the compiler complete the skinning's writes before the clock
        // is read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto skinned = Clock::now();
        std::memcpy(copy.data(), records.data(), records.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        allocations += allocationCount() - before;
        skinTime += skinned - start;
        copyTime += copied - skinned;
        // The step lands between whole frames (0.37, 0.74, 1.11). It is not wrapped here: after
        // 163 passes evaluatePose gets a frame beyond 60.
        frame += 0.37;
    }
    // A ratio of summed times; the benchmark's own time per pass covers the skinning and the copy
    // together.
    state.counters["skin_per_copy"] =
        copyTime.count() > 0 ? double(skinTime.count()) / double(copyTime.count()) : 0.0;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["vertices"] = double(kVertices);
}
BENCHMARK(BM_SkinFrame)->Unit(benchmark::kMillisecond);

} // namespace
