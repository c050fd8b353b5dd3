// Reading the bones and motions of hostile sizes: a skeleton of 65,535 bones (the most a bone id
// names) with a motion of 60,000 streams, each stream bound to its bone by name; and an .omf of
// 65,535 motions. Both run in time that grows with the counts, not with their product.

#include "anim/model_animation.h"
#include "io/byte_source.h"
#include "tests/support/skeletal_writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kManyBones = 65535;
constexpr std::size_t kManyStreams = 60000;
constexpr std::size_t kManyMotions = 65535;

std::string boneName(std::size_t i) {
    return "bip01_bone_" + std::to_string(i);
}

// Bone names (each the child of the one before), their bind data, and one motion of one frame
// whose streams drive the bones from the last one down, by name.
const std::vector<std::uint8_t>& manyBonesModel() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<SkelBoneSpec> bones;
        bones.reserve(kManyBones);
        for (std::size_t i = 0; i < kManyBones; ++i)
            bones.push_back({boneName(i), i == 0 ? std::string() : boneName(i - 1), {}, {0, 0.01f, 0}});
        std::vector<std::string> streamBones;
        for (std::size_t s = 0; s < kManyStreams; ++s)
            streamBones.push_back(boneName(kManyBones - 1 - s));
        MotionSetSpec set;
        set.Parts = {partOf(streamBones)};
        set.Motions = {{"idle", std::nullopt, 1, std::vector<MotionTrackSpec>(kManyStreams)}};
        std::vector<std::uint8_t> out = boneNamesChunk(bones);
        for (const std::vector<std::uint8_t>& chunk :
             {ikChunk(bones), motionParamsChunk(set), motionsChunk(set)})
            out.insert(out.end(), chunk.begin(), chunk.end());
        return out;
    }();
    return bytes;
}

void BM_LoadManyBones(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = manyBonesModel();
    std::size_t bound = 0;
    for (auto _ : state) {
        MemoryByteSource source(bytes.data(), bytes.size());
        const ModelAnimation animation =
            loadModelAnimation(source, findSkeletalChunks(source), "/nowhere/model.ogf", "");
        bound = 0;
        for (const std::vector<int>& streams : animation.streamBones)
            for (int bone : streams)
                bound += bone >= 0 ? 1 : 0;
        benchmark::DoNotOptimize(bound);
    }
    if (bound != kManyStreams)
        state.SkipWithError("the streams were not all bound to their bones");
    state.counters["bones"] = double(kManyBones);
    state.counters["streams"] = double(kManyStreams);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_LoadManyBones)->Unit(benchmark::kMillisecond);

// An .omf of 65,535 motions of one stream and one frame each.
void BM_ReadManyMotions(benchmark::State& state) {
    static const std::vector<std::uint8_t> bytes = [] {
        MotionSetSpec set;
        set.Parts = {partOf({"root"})};
        set.Motions.reserve(kManyMotions);
        for (std::size_t m = 0; m < kManyMotions; ++m)
            set.Motions.push_back({"motion_" + std::to_string(m), std::nullopt, 1, {MotionTrackSpec{}}});
        return buildOmf(set);
    }();
    std::size_t read = 0;
    for (auto _ : state) {
        MemoryByteSource source(bytes.data(), bytes.size());
        read = readOmf(source).motions.size();
        benchmark::DoNotOptimize(read);
    }
    if (read != kManyMotions)
        state.SkipWithError("the motions were not all read");
    state.counters["motions"] = double(kManyMotions);
}
BENCHMARK(BM_ReadManyMotions)->Unit(benchmark::kMillisecond);

} // namespace
