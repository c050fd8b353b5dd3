/*
 * Settles, for each visual of a level already read, which triangles it draws. The entry point at
 * the end walks the visuals, warns about shader and child numbers that lead nowhere, and passes
 * those with a header and a drawable type to a chain of checks. Each check makes the next lookup
 * possible: vertex buffer, vertex range, index buffer, index range, then the largest index in it.
 * The draw fields are written only once all have held, so a refused visual keeps them as they
 * were. The shader list, visuals, buffers and run maxima must be filled in beforehand.
 */
#include "level/level_reader_parts.h"

#include <algorithm>

namespace {

// Compares the stored byte with the enum's numbers, so a number the enum lacks, such as 3, is
// simply not drawn. Hierarchies and LODs are left out too; the visuals a hierarchy names are
// entries of the same list and are resolved in their own turn.
bool drawnType(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(LevelVisualType::Normal) ||
           type == static_cast<std::uint8_t>(LevelVisualType::Progressive) ||
           type == static_cast<std::uint8_t>(LevelVisualType::TreeStatic) ||
           type == static_cast<std::uint8_t>(LevelVisualType::TreeProgressive);
}

// The largest of indices [first, first + count) of index buffer b: the runs wholly inside
// from their maxima, the indices themselves at the two ends.
std::uint16_t largestIndex(const LevelData& level, const LevelIndexRuns& runs, std::size_t b,
                           std::uint64_t first, std::uint64_t count) {
    const std::uint16_t* indices = level.IndexBuffers[b].Indices.data();
    const RawVector<std::uint16_t>* maxima = b < runs.Largest.size() ? &runs.Largest[b] : nullptr;
    std::uint16_t largest = 0;
    const std::uint64_t end = first + count;
    std::uint64_t i = first;
    // The maxima serve only when they cover the whole buffer; otherwise every index of the range
    // is looked at below.
    if (maxima && maxima->size() * kIndexRun >= level.IndexBuffers[b].Indices.size()) {
        // The start is rounded up and the end down to a run boundary. If a run were 100 indices,
        // the range 250 to 620 would give 300 and 600: 50 indices singly, three maxima, then 20
        // indices singly. The range 310 to 390 would give 400 and 300, so no whole run, and the
        // last loop takes it all.
        const std::uint64_t runStart = (first + kIndexRun - 1) / kIndexRun * kIndexRun;
        const std::uint64_t runEnd = end / kIndexRun * kIndexRun;
        if (runStart < runEnd) {
            for (; i < runStart; ++i) {
                largest = std::max(largest, indices[i]);
            }
            for (std::uint64_t r = runStart / kIndexRun; r < runEnd / kIndexRun; ++r) {
                largest = std::max(largest, (*maxima)[r]);
            }
            i = runEnd;
        }
    }
    for (; i < end; ++i) {
        largest = std::max(largest, indices[i]);
    }
    return largest;
}

// The triangle range a visual draws, checked against its buffers: false (with a warning naming
// the visual) when any reference falls outside what the files hold.
bool resolveVisual(const LevelData& level, LevelVisual& visual, int index, LevelWarnings& warn,
                   const LevelIndexRuns& runs) {
    if (!visual.HasGeometry) {
        warn.add(index, "it has no geometry reference; it is not drawn");
        return false;
    }
    // No warning for each visual here: the cause concerns the whole level.
    if (!level.GeometryRead) {
        return false;
    }
    if (visual.VertexBuffer >= level.VertexBuffers.size()) {
        warn.add(index, "vertex buffer " + std::to_string(visual.VertexBuffer) +
                            " is not among the " + std::to_string(level.VertexBuffers.size()) +
                            " read from level.geom");
        return false;
    }
    const LevelVertexBuffer& vb = level.VertexBuffers[visual.VertexBuffer];
    if (!vb.Unreadable.empty()) {
        warn.add(index, "vertex buffer " + std::to_string(visual.VertexBuffer) +
                            " is not read: " + vb.Unreadable);
        return false;
    }
    // Added in 64 bits, because an offset near the 32-bit limit would wrap to a small sum and
    // pass.
    if (static_cast<std::uint64_t>(visual.VertexOffset) + visual.VertexCount > vb.VertexCount) {
        warn.add(index, "vertices " + std::to_string(visual.VertexOffset) + " to " +
                            std::to_string(static_cast<std::uint64_t>(visual.VertexOffset) +
                                           visual.VertexCount) +
                            " lie outside vertex buffer " + std::to_string(visual.VertexBuffer) +
                            " of " + std::to_string(vb.VertexCount));
        return false;
    }
    if (visual.IndexBuffer >= level.IndexBuffers.size()) {
        warn.add(index, "index buffer " + std::to_string(visual.IndexBuffer) +
                            " is not among the " + std::to_string(level.IndexBuffers.size()) +
                            " read from level.geom");
        return false;
    }
    const LevelIndexBuffer& ib = level.IndexBuffers[visual.IndexBuffer];
    std::uint64_t first = visual.IndexOffset;
    std::uint64_t count = visual.IndexCount;
    const std::vector<LevelSlideWindow>* windows = nullptr;
    if (visual.Type == static_cast<std::uint8_t>(LevelVisualType::Progressive)) {
        windows = &visual.Windows;
    } else if (visual.Type == static_cast<std::uint8_t>(LevelVisualType::TreeProgressive)) {
        // A missing record does not refuse the visual: windows stays null and the full IndexOffset
        // and IndexCount range is used.
        if (!visual.HasSwiRecord || visual.SwiRecord >= level.Swis.size()) {
            warn.add(index, visual.HasSwiRecord
                                ? "slide-window record " + std::to_string(visual.SwiRecord) +
                                      " does not exist (level.geom has " +
                                      std::to_string(level.Swis.size()) + "); all of it is drawn"
                                : "it has no slide-window record; all of it is drawn");
        } else {
            windows = &level.Swis[visual.SwiRecord].Windows;
        }
    }
    if (windows && !windows->empty()) {
        // Window 0 is the finest.
        const LevelSlideWindow& finest = windows->front();
        // A window's offset counts from the visual's own: IndexOffset 1000 with a window at 60 of
        // 20 triangles gives indices 1060 to 1120, the end not included.
        first = static_cast<std::uint64_t>(visual.IndexOffset) + finest.IndexOffset;
        count = static_cast<std::uint64_t>(finest.TriangleCount) * 3;
    }
    // Must come before largestIndex, which reads the buffer without checking bounds.
    if (first + count > ib.Indices.size()) {
        warn.add(index, "indices " + std::to_string(first) + " to " +
                            std::to_string(first + count) + " lie outside index buffer " +
                            std::to_string(visual.IndexBuffer) + " of " +
                            std::to_string(ib.Indices.size()));
        return false;
    }
    // Reached only with the visual's own IndexCount, as a window's count is a multiple of 3. Of
    // 100 indices 99 stay, and the dropped one is not checked below.
    if (count % 3 != 0) {
        warn.add(index, std::to_string(count) + " indices are not whole triangles; the last " +
                            std::to_string(count % 3) + " are left out");
        count -= count % 3;
    }
    const std::uint16_t largest =
        count == 0 ? 0 : largestIndex(level, runs, visual.IndexBuffer, first, count);
    // Indices count from VertexOffset, so this and the vertex range check together keep every
    // vertex inside the buffer: offset 500 with 100 vertices allows index 99, vertex 599.
    if (count > 0 && largest >= visual.VertexCount) {
        warn.add(index, "index " + std::to_string(largest) + " names a vertex outside its " +
                            std::to_string(visual.VertexCount) + " vertices");
        return false;
    }
    visual.DrawIndexOffset = static_cast<std::uint32_t>(first);
    visual.DrawIndexCount = static_cast<std::uint32_t>(count);
    // Can reach 65,536, one more than a 16-bit index holds. A visual left with no indices still
    // counts as drawn, with zero counts.
    visual.DrawVertexCount = count == 0 ? 0 : std::uint32_t{largest} + 1;
    return true;
}

} // namespace

void resolveLevelDraws(LevelData& level, LevelWarnings& warn, const LevelIndexRuns& runs) {
    const std::size_t visualCount = level.Visuals.size();
    for (std::size_t i = 0; i < visualCount; ++i) {
        LevelVisual& visual = level.Visuals[i];
        const int index = static_cast<int>(i);
        // Only a warning: the visual may still be drawn and keeps its number, so whoever looks up
        // the shader must check the range. The same goes for the children below.
        if (visual.Shader >= level.Shaders.size() && visual.HasHeader) {
            warn.add(index, "shader " + std::to_string(visual.Shader) +
                                " does not exist (the level has " +
                                std::to_string(level.Shaders.size()) + ")");
        }
        for (std::uint32_t child : visual.Children) {
            if (child >= visualCount) {
                warn.add(index, "child " + std::to_string(child) + " does not exist (the level has " +
                                    std::to_string(visualCount) + " visuals)");
            }
        }
        if (visual.HasHeader && drawnType(visual.Type)) {
            visual.Drawn = resolveVisual(level, visual, index, warn, runs);
        }
    }
}
