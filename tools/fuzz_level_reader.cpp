// Runs the level reader on arbitrary bytes: the first four bytes (little-endian) are the length of
// the `level` file's part, the rest is level.geom (none when the input ends there). Beyond the
// sanitizers' own checks, it stops at once when a visual the reader marks drawn could send the
// draw past its arrays, or when an array is not the size its count says.
//
// The seed tests/data/fuzz/level/real_level.bin is the real test level in this shape:
//   printf '%08x' $(stat -c %s level) | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/' | xxd -r -p;
//   cat level level.geom
#include "level/level_data.h"
#include "io/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void requireConsistent(const LevelData& level) {
    for (const LevelVertexBuffer& vb : level.VertexBuffers) {
        const std::size_t n = vb.VertexCount;
        if (vb.Positions.size() != 3 * n || (!vb.Normals.empty() && vb.Normals.size() != 3 * n) ||
            (!vb.NormalBytes.empty() && vb.NormalBytes.size() != 4 * n) ||
            (!vb.PositionRuns.empty() &&
             vb.PositionRuns.size() != 8 * ((n + kLevelPositionRun - 1) / kLevelPositionRun)) ||
            (!vb.Uvs.empty() && vb.Uvs.size() != 2 * n) ||
            (!vb.LightmapUvs.empty() && vb.LightmapUvs.size() != 2 * n) ||
            (!vb.Colors.empty() && vb.Colors.size() != 4 * n)) {
            std::abort();
        }
    }
    for (const LevelVisual& visual : level.Visuals) {
        if (!visual.Drawn) {
            continue;
        }
        if (visual.VertexBuffer >= level.VertexBuffers.size() ||
            visual.IndexBuffer >= level.IndexBuffers.size()) {
            std::abort();
        }
        const LevelVertexBuffer& vb = level.VertexBuffers[visual.VertexBuffer];
        const auto& indices = level.IndexBuffers[visual.IndexBuffer].Indices;
        if (static_cast<std::uint64_t>(visual.VertexOffset) + visual.VertexCount > vb.VertexCount ||
            static_cast<std::uint64_t>(visual.DrawIndexOffset) + visual.DrawIndexCount >
                indices.size() ||
            visual.DrawIndexCount % 3 != 0 || vb.Positions.empty()) {
            std::abort();
        }
        for (std::uint32_t i = 0; i < visual.DrawIndexCount; ++i) {
            if (indices[visual.DrawIndexOffset + i] >= visual.VertexCount) {
                std::abort();
            }
        }
    }
    if (level.Warnings.size() > kMaxLevelWarnings + 1) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::size_t levelSize = decodeUint32(data);
    if (levelSize > size - 4) {
        levelSize = size - 4;
    }
    MemoryByteSource level(data + 4, levelSize);
    MemoryByteSource geom(data + 4 + levelSize, size - 4 - levelSize);
    const bool hasGeom = size - 4 - levelSize > 0;
    LevelData parsed = parseLevel(level, hasGeom ? &geom : nullptr);
    requireConsistent(parsed);
    return 0;
}
