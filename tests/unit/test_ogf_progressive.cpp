// Progressive meshes: the slide-window chunk after the indices names the levels of detail, and
// the model draws the finest, window 0, alone. A window the index block cannot back, or a chunk
// that is broken, leaves the whole block drawn, with a warning.
#include "scene/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Six vertices and an index block of three levels: the finest, window 0, is the four triangles
// of indices 3 to 15; before and after it lie triangles of coarser levels (one of them naming a
// vertex past the mesh, which only a coarser level would draw).
OgfMeshSpec progressiveMesh(const std::string& name) {
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat64, name);
    mesh.Vertices.push_back({10.0f, 11.0f, 12.0f, 0.5f, 0.5f});
    mesh.Vertices.push_back({13.0f, 14.0f, 15.0f, 0.5f, 0.5f});
    mesh.Vertices.push_back({16.0f, 17.0f, 18.0f, 0.5f, 0.5f});
    mesh.Indices = {0, 1, 2,                            // a coarse level
                    0, 1, 3, 1, 4, 3, 3, 4, 5, 4, 2, 5, // the finest level
                    0, 2, 60};                          // the coarsest
    mesh.SlideWindows = {{3, 4, 6}, {0, 2, 4}, {15, 1, 3}};
    return mesh;
}

const std::vector<std::uint32_t> kFinest = {0, 1, 3, 1, 4, 3, 3, 4, 5, 4, 2, 5, 0};

// The finest window is drawn in every place a mesh can stand: the two children the file head
// locates, a child after them and a child of a group.
TEST(OgfProgressive, DrawsTheFinestWindowAlone) {
    const OgfMeshSpec pm = progressiveMesh("pm");
    OgfMeshSpec group;
    group.Children = {pm};
    OgfFileSpec file;
    file.Meshes = {pm, pm, pm, group};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));

    EXPECT_TRUE(loaded.Reports.Warnings.empty());
    EXPECT_TRUE(loaded.Reports.Refused.empty());
    ASSERT_EQ(loaded.Model->MeshCount, 4);
    expectDrawableModel(*loaded.Model);
    for (std::size_t m = 0; m < 4; ++m) {
        SCOPED_TRACE("entry " + std::to_string(m));
        const TMaterial& got = loaded.Model->Materials[m];
        EXPECT_EQ(got.StoredIndexCount, 18);
        EXPECT_EQ(got.IndexCount, 12);
        EXPECT_EQ(got.Indices, kFinest);
        EXPECT_EQ(got.VertexCount, 6);
    }
}

struct WindowCase {
    std::string Name;
    std::function<void(OgfMeshSpec&)> Change;
    std::vector<std::uint32_t> Drawn; // with the extra 0
    std::optional<ReadWarningKind> Warning;
    std::int64_t WarningValue = 0;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.Name;
}

std::vector<std::uint32_t> wholeBlock(const OgfMeshSpec& mesh) {
    std::vector<std::uint32_t> drawn(mesh.Indices.begin(), mesh.Indices.end());
    drawn.push_back(0);
    return drawn;
}

// A mesh whose every index names one of its vertices, so that the whole block can be drawn.
OgfMeshSpec drawableProgressiveMesh() {
    OgfMeshSpec mesh = progressiveMesh("pm");
    mesh.Indices.back() = 5;
    return mesh;
}

std::vector<WindowCase> windowCases() {
    const std::vector<std::uint32_t> whole = wholeBlock(drawableProgressiveMesh());
    return {
        {"WindowEndingAtTheLastIndex",
         [](OgfMeshSpec& m) {
             m.SlideWindows[0] = {6, 4, 6};
         },
         {1, 4, 3, 3, 4, 5, 4, 2, 5, 0, 2, 5, 0},
         std::nullopt},
        {"WindowOfNoTriangles",
         [](OgfMeshSpec& m) {
             m.SlideWindows[0] = {18, 0, 0};
         },
         {0},
         std::nullopt},
        {"OneWindowOnly", [](OgfMeshSpec& m) { m.SlideWindows.resize(1); }, kFinest, std::nullopt},
        {"WindowOneIndexPastTheBlock",
         [](OgfMeshSpec& m) {
             m.SlideWindows[0] = {7, 4, 6};
         },
         whole, ReadWarningKind::SlideWindowOutside, 19},
        {"WindowOffsetAtTheTopOfItsRange",
         [](OgfMeshSpec& m) {
             m.SlideWindows[0] = {0xFFFFFFFF, 0xFFFF, 6};
         },
         whole, ReadWarningKind::SlideWindowOutside, 0xFFFFFFFFll + 3 * 0xFFFFll},
        {"NoWindows",
         [](OgfMeshSpec& m) {
             m.SlideWindows.clear();
             m.SlideWindowCount = 0;
         },
         whole, ReadWarningKind::SlideWindowBroken, 0},
        {"MoreWindowsThanTheChunkHolds", [](OgfMeshSpec& m) { m.SlideWindowCount = 4; }, whole,
         ReadWarningKind::SlideWindowBroken, 4},
        {"ChunkTooShortForItsCount", [](OgfMeshSpec& m) { m.SlideWindowSize = 19; }, whole,
         ReadWarningKind::SlideWindowBroken, -1},
        {"ChunkPastItsMesh", [](OgfMeshSpec& m) { m.SlideWindowSize = 4000; }, whole,
         ReadWarningKind::SlideWindowBroken, -1},
    };
}

class OgfSlideWindow : public testing::TestWithParam<WindowCase> {};

// The mesh stands first, and again past the first two children where its block bounds it.
TEST_P(OgfSlideWindow, DrawsTheFinestWindowOrTheWholeBlock) {
    const WindowCase& c = GetParam();
    OgfMeshSpec mesh = drawableProgressiveMesh();
    c.Change(mesh);
    OgfFileSpec file;
    file.Meshes = {mesh, makeTriangleMesh(kOgfFormat60, "b"), mesh};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));

    ASSERT_EQ(loaded.Model->MeshCount, 3);
    expectDrawableModel(*loaded.Model);
    for (std::size_t m : {0u, 2u}) {
        SCOPED_TRACE("entry " + std::to_string(m));
        const TMaterial& got = loaded.Model->Materials[m];
        EXPECT_EQ(got.Indices, c.Drawn);
        EXPECT_EQ(got.IndexCount, static_cast<std::int32_t>(c.Drawn.size()) - 1);
        EXPECT_EQ(got.StoredIndexCount, 18);
    }
    if (!c.Warning) {
        EXPECT_TRUE(loaded.Reports.Warnings.empty());
        return;
    }
    ASSERT_EQ(loaded.Reports.Warnings.size(), 2u);
    for (std::size_t w = 0; w < 2; ++w) {
        const MeshReadWarning& warning = loaded.Reports.Warnings[w];
        EXPECT_EQ(warning.Kind, *c.Warning);
        EXPECT_EQ(warning.Value, c.WarningValue);
        EXPECT_EQ(warning.Block, w == 0 ? 1 : 3);
        EXPECT_EQ(warning.Position, loaded.Reports.Accepted[w == 0 ? 0 : 2].Position);
        if (warning.Kind == ReadWarningKind::SlideWindowOutside) {
            EXPECT_EQ(warning.Limit, 18);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, OgfSlideWindow, testing::ValuesIn(windowCases()),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return info.param.Name;
                         });

// Only the indices drawn must name a vertex: a window over a coarser level's bad index, or a
// whole block drawn for want of a good window, refuses the mesh.
TEST(OgfProgressiveIndices, AnIndexPastTheVerticesRefusesOnlyWhenDrawn) {
    OgfMeshSpec mesh = progressiveMesh("pm");
    mesh.SlideWindows[0] = {15, 1, 3}; // the coarsest level, whose 60 names no vertex
    OgfMeshSpec noWindow = progressiveMesh("whole");
    noWindow.SlideWindows.clear();
    OgfFileSpec file;
    file.Meshes = {mesh, noWindow, progressiveMesh("fine")};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    ASSERT_EQ(loaded.Model->MeshCount, 1);
    EXPECT_EQ(loaded.Model->Materials[0].TextureName, "fine");
    ASSERT_EQ(loaded.Reports.Refused.size(), 2u);
    for (const MeshReadEvent& refused : loaded.Reports.Refused) {
        EXPECT_EQ(refused.Refusal, MeshRefusal::IndexOutOfRange);
        EXPECT_EQ(refused.Value, 60);
    }
}

} // namespace
