// The bounding spheres and bounds a level is bound with, against one plain pass over every
// vertex: a visual's range cut anywhere across the reader's runs of positions, coordinates that
// are not finite, distances past the float range, zeros at the box's edges and trees.

#include "level/level_data.h"
#include "scene/level_scene.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The box starts inside out, so the first finite vertex sets both ends on each axis without a
// special case.
struct Fitted {
    float Sphere[4] = {0, 0, 0, 0};
    float Lo[3] = {INFINITY, INFINITY, INFINITY};
    float Hi[3] = {-INFINITY, -INFINITY, -INFINITY};
};

// The box of the placed vertices whose coordinates are all finite, its centre, and the farthest
// of them from it (a distance past the float range left out), a ten-thousandth wider.
Fitted onePass(const LevelDrawItem& item, std::uint32_t count) {
    Fitted fitted;
    // VertexOffset counts vertices and Positions holds three floats for each. The widening to
    // size_t keeps the product from being worked out in 32 bits.
    const float* stored = item.Buffer->Positions.data() + 3 * std::size_t{item.VertexOffset};
    const auto placed = [&](std::uint32_t v, float* p) {
        const float* s = stored + 3 * std::size_t{v};
        const float* m = item.Transform;
        for (int c = 0; c < 3; ++c) {
            // A null transform leaves the vertex as stored. Otherwise the point is a row vector
            // times the matrix, with the translation in elements 12 to 14. The result is compared
            // to the bit, so the order of these additions matters: float sums depend on it.
            p[c] = m ? s[0] * m[c] + s[1] * m[4 + c] + s[2] * m[8 + c] + m[12 + c] : s[c];
        }
    };
    for (std::uint32_t v = 0; v < count; ++v) {
        float p[3];
        placed(v, p);
        // One bad coordinate drops the whole vertex, so its finite ones do not widen the box
        // either.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            fitted.Lo[c] = std::min(fitted.Lo[c], p[c]);
            fitted.Hi[c] = std::max(fitted.Hi[c], p[c]);
        }
    }
    for (int c = 0; c < 3; ++c) {
        // Relies on at least one finite vertex, which each case has; an untouched box would give
        // infinity minus infinity here, a NaN.
        fitted.Sphere[c] = (fitted.Lo[c] + fitted.Hi[c]) * 0.5f;
    }
    float radius2 = 0;
    for (std::uint32_t v = 0; v < count; ++v) {
        float p[3];
        placed(v, p);
        const float dx = p[0] - fitted.Sphere[0], dy = p[1] - fitted.Sphere[1],
                    dz = p[2] - fitted.Sphere[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Also drops the vertices the first loop skipped, whose distance comes out as NaN or
        // infinity. With a z of 1e20 the centre lies near 5e19, and the square of that, 2.5e39, is
        // past the float limit of about 3.4e38 for each vertex of the visual, so the radius stays
        // 0.
        if (std::isfinite(d2)) {
            radius2 = std::max(radius2, d2);
        }
    }
    fitted.Sphere[3] = std::sqrt(radius2) * 1.0001f;
    return fitted;
}

struct Case {
    const char* Name;
    std::uint32_t Offset; // into the buffer of its layout
    std::uint32_t Count;
    bool Tree;
    std::function<void(std::vector<TestLevelVertex>&)> Change; // on the visual's own vertices
};

TEST(LevelSpheres, EachSphereIsTheOnePlainPassOverTheVisualsVerticesGives) {
    // A fixed seed, so that a failure comes back with the same vertices on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    const float huge = 1e20f; // its square is past the float range
    // Ranges within one buffer must not overlap, or the change of one case would land in the
    // vertices of another. They have to end within the 2400 vertices of the lightmapped buffer and
    // the 400 of the tree buffer, with five to spare for the second round: the last ones reach
    // 2315 and 345.
    const Case cases[] = {
        {"cut across runs at both ends", 5, 300, false, nullptr},
        {"inside one run", 310, 20, false, nullptr},
        {"on run edges", 352, 320, false, nullptr},
        {"one vertex", 680, 1, false, nullptr},
        {"a NaN inside a run", 700, 200,
         false, [](auto& v) { v[100].Position[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"an infinity at its head", 901, 100, false,
         [](auto& v) { v[0].Position[1] = INFINITY; }},
        {"flat at height zero", 1003, 200, false,
         [](auto& v) {
             for (TestLevelVertex& vertex : v) {
                 vertex.Position[1] = 0.0f;
             }
         }},
        {"a distance past the float range", 1210, 150, false,
         [&](auto& v) { v[70].Position[2] = huge; }},
        {"the farthest vertex alone in a middle run", 1400, 256, false,
         [](auto& v) { v[131].Position[0] = 400.0f; }},
        {"the farthest vertex before its first whole run", 1705, 200, false,
         [](auto& v) { v[3].Position[2] = 280.0f; }},
        {"the farthest vertex after its last whole run", 1905, 200, false,
         [](auto& v) { v[199].Position[1] = -300.0f; }},
        {"an edge of its box after its last whole run", 2110, 200, false,
         [](auto& v) { v[195].Position[0] = -70.0f; }},
        {"a tree", 3, 230, true, nullptr},
        {"a tree with a NaN", 240, 100, true,
         [](auto& v) { v[50].Position[2] = std::numeric_limits<float>::quiet_NaN(); }},
    };

    TestLevel level;
    level.Shaders = {"", "default/tex\\ground", "flora\\leaf_wave/tex\\tree"};
    level.VertexBuffers.resize(2);
    level.VertexBuffers[0].Layout = TestLevelLayout::Lightmapped;
    level.VertexBuffers[1].Layout = TestLevelLayout::Tree;
    for (TestLevelVertexBuffer& buffer : level.VertexBuffers) {
        buffer.Vertices.resize(buffer.Layout == TestLevelLayout::Tree ? 400 : 2400);
        for (TestLevelVertex& vertex : buffer.Vertices) {
            for (float& value : vertex.Position) {
                value = spread(random);
            }
        }
    }
    level.IndexBuffers.resize(1);
    for (const Case& c : cases) {
        std::vector<TestLevelVertex>& all = level.VertexBuffers[c.Tree ? 1 : 0].Vertices;
        // An empty function means the random vertices are used as they are.
        if (c.Change) {
            std::vector<TestLevelVertex> own(all.begin() + c.Offset,
                                             all.begin() + c.Offset + c.Count);
            // Works on a copy of the range, so v[0] is the visual's first vertex and not the
            // buffer's.
            c.Change(own);
            std::copy(own.begin(), own.end(), all.begin() + c.Offset);
        }
    }
    // Each case twice: its range exactly, then with five more vertices at its end that its
    // indices do not reach (the sphere then comes from the vertices the indices reach alone).
    std::vector<const Case*> caseOf;
    const std::size_t kinds = std::size(cases);
    // The first half of the visuals are the cases as listed, the second half the same ranges with
    // the unused vertices.
    for (std::size_t k = 0; k < 2 * kinds; ++k) {
        const Case& c = cases[k % kinds];
        const std::uint32_t unused = k < kinds ? 0 : 5;
        // One entry for each visual, pushed in the same order, so a visual's number finds its
        // case.
        caseOf.push_back(&c);
        TestLevelVisual visual;
        visual.Type = c.Tree ? 7 : 0;
        visual.Shader = c.Tree ? 2 : 1;
        visual.HasGeometry = true;
        std::vector<std::uint16_t>& indices = level.IndexBuffers[0];
        // Every vertex of the range used, the last one among them.
        const std::uint32_t triangles = (c.Count + 2) / 3;
        visual.Geometry[0] = c.Tree ? 1 : 0;
        visual.Geometry[1] = c.Offset;
        visual.Geometry[2] = c.Count + unused;
        visual.Geometry[3] = 0;
        // Taken before the loop below adds this visual's indices, so it is where they will start.
        visual.Geometry[4] = static_cast<std::uint32_t>(indices.size());
        visual.Geometry[5] = 3 * triangles;
        // Indices count from the visual's first vertex. The count is rounded up to whole triangles
        // and the last vertex repeated to fill them: 200 vertices give 67 triangles, with indices
        // 0 to 199 and 199 once more; a single vertex gives 0, 0, 0.
        for (std::uint32_t i = 0; i < 3 * triangles; ++i) {
            indices.push_back(static_cast<std::uint16_t>(std::min(i, c.Count - 1)));
        }
        if (c.Tree) {
            visual.HasTransform = true;
            // A turn about the y axis, a scale and a shift, so a sphere fitted before the
            // transform, or one that leaves out the scale, would not match.
            const float a = 0.7f, scale = 1.3f;
            visual.Transform = {{scale * std::cos(a), 0, -scale * std::sin(a), 0, 0, scale, 0, 0,
                                 scale * std::sin(a), 0, scale * std::cos(a), 0, 12.5f, -3.0f,
                                 7.25f, 1}};
        }
        level.Visuals.push_back(visual);
    }
    TempDir dir;
    ASSERT_TRUE(writeTestLevelFolder(dir.path().string(), level));
    const LevelScene scene =
        bindLevelScene(readLevelFolder(dir.path().string()), dir.path().string(), nullptr, nullptr);
    // Each visual must give an item, odd coordinates or not; a dropped one would go untested in
    // the loop below.
    ASSERT_EQ(scene.Items.size(), caseOf.size());

    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const LevelDrawItem& item : scene.Items) {
        // Looked up by the item's visual number, so the order of the items does not matter.
        const Case& c = *caseOf[item.Visual];
        const LevelVisual& visual = scene.Data.Visuals[item.Visual];
        // Count without the five unused vertices, also in the second half, where the file names
        // five more.
        ASSERT_EQ(visual.DrawVertexCount, c.Count) << c.Name;
        const Fitted want = onePass(item, visual.DrawVertexCount);
        // To the bit: the sign of a zero included.
        EXPECT_EQ(std::memcmp(item.Sphere, want.Sphere, sizeof want.Sphere), 0)
            << c.Name << ": centre " << item.Sphere[0] << " " << item.Sphere[1] << " "
            << item.Sphere[2] << " radius " << item.Sphere[3] << ", one pass gives "
            << want.Sphere[0] << " " << want.Sphere[1] << " " << want.Sphere[2] << " radius "
            << want.Sphere[3];
        // The level's bounds are the union of the boxes. The vertex at 1e20 counts here although
        // it was left out of its sphere's radius.
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], want.Lo[k]);
            hi[k] = std::max(hi[k], want.Hi[k]);
        }
    }
    ASSERT_TRUE(scene.HasBounds);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(scene.BoundsMin[k], lo[k]) << k;
        EXPECT_EQ(scene.BoundsMax[k], hi[k]) << k;
    }
}

} // namespace
