// A file is untrusted input: broken lengths, counts, indices and positions, and files cut short
// at every byte. None may crash the loader or hand the draw a mesh it cannot draw safely.
#include "model/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

struct UntrustedCase {
    std::string Name;
    std::function<void(OgfFileSpec&)> Break;
    // The entries in use afterwards, by texture name ("a" the first mesh, "b" the second).
    std::vector<std::string> MeshesLeft;
    std::vector<std::string> TextureRequests;
};

OgfFileSpec twoMeshFile() {
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b")};
    return file;
}

std::vector<UntrustedCase> untrustedCases() {
    const std::vector<std::string> both = {"a.dds", "b.dds"};
    return {
        // The head's string is never used: a long one is moved past, a negative or missing one
        // leaves no position to find a mesh by.
        {"StringLongerThan1024IsSkipped",
         [](OgfFileSpec& f) { f.Description.assign(5000, 'x'); },
         {"a", "b"},
         both},
        {"NegativeStringLengthLeavesNoMesh", [](OgfFileSpec& f) { f.L = -1; }, {}, {}},
        {"StringLengthBeyondFileLeavesNoMesh", [](OgfFileSpec& f) { f.L = kInt32Max; }, {}, {}},
        // Texture-name lengths: a negative or missing field refuses the mesh before its texture.
        {"NegativeNameLengthRefusesMesh",
         [](OgfFileSpec& f) { f.Meshes[0].T = -1; },
         {"b"},
         {"b.dds"}},
        {"NameLengthBeyondFileRefusesMesh",
         [](OgfFileSpec& f) { f.Meshes[1].T = kInt32Max; },
         {"a"},
         {"a.dds"}},
        // Vertex and index counts that the file cannot back refuse the mesh after its texture
        // was asked for; the other mesh moves into the first entry.
        {"NegativeVertexCount", [](OgfFileSpec& f) { f.Meshes[0].NV = -1; }, {"b"}, both},
        {"HugeVertexCount", [](OgfFileSpec& f) { f.Meshes[0].NV = kInt32Max; }, {"b"}, both},
        {"VertexCountOneBeyondTheBytes", [](OgfFileSpec& f) { f.Meshes[1].NV = 4; }, {"a"}, both},
        {"NegativeIndexCount", [](OgfFileSpec& f) { f.Meshes[1].NI = -1; }, {"a"}, both},
        {"HugeIndexCount", [](OgfFileSpec& f) { f.Meshes[0].NI = kInt32Max; }, {"b"}, both},
        {"IndexCountBeyondTheBytes", [](OgfFileSpec& f) { f.Meshes[1].NI = 20; }, {"a"}, both},
        // Indices: VertexCount names the extra zero vertex and is allowed; beyond it refuses.
        {"IndexEqualToVertexCountIsKept",
         [](OgfFileSpec& f) {
             f.Meshes[0].Indices = {0, 3, 2};
         },
         {"a", "b"},
         both},
        {"IndexBeyondVertexCountRefusesMesh",
         [](OgfFileSpec& f) {
             f.Meshes[0].Indices = {0, 4, 2};
         },
         {"b"},
         both},
        {"LargestIndexRefusesMesh",
         [](OgfFileSpec& f) {
             f.Meshes[1].Indices = {0xFFFF, 1, 2};
         },
         {"a"},
         both},
        // Positions are 32-bit sums; one that wraps, or lands before the file or past its end,
        // finds nothing there.
        {"FirstPositionOverflows", [](OgfFileSpec& f) { f.S1 = kInt32Max; }, {"b"}, {"b.dds"}},
        {"FirstPositionNegative", [](OgfFileSpec& f) { f.S1 = -1000; }, {"b"}, {"b.dds"}},
        {"SecondPositionOverflows", [](OgfFileSpec& f) { f.S4 = kInt32Max - 4; }, {"a"}, {"a.dds"}},
        {"SecondPositionPastEnd", [](OgfFileSpec& f) { f.S4 = 100000; }, {"a"}, {"a.dds"}},
        {"SecondPositionAtEnd",
         [](OgfFileSpec& f) {
             f.Meshes.pop_back();
             f.S2 = 0; // a second mesh is looked for right where the file ends
             f.Trailer.assign(8, 0);
         },
         {"a"},
         {"a.dds"}},
    };
}

void PrintTo(const UntrustedCase& c, std::ostream* os) {
    *os << c.Name;
}

class OgfUntrusted : public testing::TestWithParam<UntrustedCase> {};

TEST_P(OgfUntrusted, RefusesWhatIsBrokenAndKeepsTheRest) {
    const UntrustedCase& c = GetParam();
    OgfFileSpec file = twoMeshFile();
    c.Break(file);
    LoadedOgf loaded;
    loaded.Textures.Available = {{"a.dds", 1}, {"b.dds", 2}};
    loaded.load(buildOgf(file));

    std::vector<std::string> requested;
    for (const auto& request : loaded.Textures.Requests) {
        requested.push_back(request.second);
    }
    EXPECT_EQ(requested, c.TextureRequests);
    EXPECT_TRUE(loaded.Messages.Messages.empty());
    expectDrawableModel(*loaded.Model);
    ASSERT_EQ(loaded.Model->MeshCount, static_cast<std::int32_t>(c.MeshesLeft.size()));
    for (std::size_t m = 0; m < c.MeshesLeft.size(); ++m) {
        EXPECT_EQ(loaded.Model->Materials[m].Texture, c.MeshesLeft[m] == "a" ? 1u : 2u)
            << "entry " << m;
        EXPECT_EQ(loaded.Model->Materials[m].VertexCount, 3) << "entry " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OgfUntrusted, testing::ValuesIn(untrustedCases()),
                         [](const testing::TestParamInfo<UntrustedCase>& info) {
                             return info.param.Name;
                         });

// A texture name longer than the 1024-byte name buffer is cut there, and the mesh is read on
// from after all its bytes.
TEST(OgfUntrustedName, LongNameIsCutTo1024BytesAndSkippedWhole) {
    OgfFileSpec file = twoMeshFile();
    file.Meshes[0].TextureField = std::string(3000, 'n');
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    ASSERT_EQ(loaded.Textures.Requests.size(), 2u);
    EXPECT_EQ(loaded.Textures.Requests[0].second, std::string(1024, 'n') + ".dds");
    ASSERT_EQ(loaded.Model->MeshCount, 2);
    EXPECT_EQ(loaded.Model->Materials[0].VertexCount, 3);
    EXPECT_EQ(loaded.Model->Materials[0].Vertices[2].X, 7.0f);
}

// Every prefix of a valid two-mesh file: a mesh is kept exactly when all its bytes arrived,
// and nothing in between may crash, be shown or reach the draw broken.
TEST(OgfTruncated, EveryPrefixLoadsSafely) {
    OgfFileSpec file = twoMeshFile();
    file.Meshes[1].Extra.clear();
    const std::vector<std::uint8_t> whole = buildOgf(file);
    // The second mesh's data ends where the trailer (a 20-byte chunk) begins.
    const std::size_t trailerSize = 20;
    const std::size_t secondEnd = whole.size() - trailerSize;

    std::int32_t previousCount = 0;
    std::size_t firstKeptAt = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + length);
        LoadedOgf loaded;
        loaded.load(prefix);
        expectDrawableModel(*loaded.Model);
        EXPECT_TRUE(loaded.Messages.Messages.empty());
        EXPECT_LE(loaded.Textures.Requests.size(), 2u);
        const std::int32_t count = loaded.Model->MeshCount;
        ASSERT_GE(count, previousCount) << "a longer prefix lost a mesh";
        if (count == 1 && previousCount == 0) {
            firstKeptAt = length;
        }
        if (length < secondEnd) {
            EXPECT_LE(count, 1);
        } else {
            EXPECT_EQ(count, 2);
        }
        previousCount = count;
    }
    EXPECT_GT(firstKeptAt, 0u);
    EXPECT_LT(firstKeptAt, secondEnd);
}

} // namespace
