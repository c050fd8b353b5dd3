// Four .ogf files written by a third-party exporter's test suite (tests/data/realdata, with its
// README): each loads as that README says.
#include "scene/ogf_model.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the loader over real files from the test data folder and compares each resulting model with
// a row of expected values. A row names a file and lists its meshes in load order, so entry m of
// the row is held against both the model's material m and the fake provider's request m. The
// provider records what was asked for, which lets the texture folder and file name be checked
// without any image on disk.
struct RealMesh {
    std::string TextureFile;
    std::int32_t Vertices;
    std::int32_t Indices;
    std::int32_t LargestIndex = -1; // -1: not checked
    std::uint32_t Format = 0;       // 0: not checked
};

struct RealFile {
    std::string Name;
    std::vector<RealMesh> Meshes;
};

// GoogleTest finds this by argument-dependent lookup and shows the file name in failure output
// instead of the struct's raw bytes.
void PrintTo(const RealFile& file, std::ostream* os) {
    *os << file.Name;
}

class OgfRealFile : public testing::TestWithParam<RealFile> {};

TEST_P(OgfRealFile, LoadsAsItsExporterWroteIt) {
    const RealFile& want = GetParam();
    FakeTextureProvider textures;
    TOGFModel model;
    const LoadResult result =
        model.LoadFromFile(std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/" + want.Name,
                           "textures", textures);
    const MeshReports reports = MeshReports::of(model.Data.get());

    EXPECT_EQ(result.Status, ReadStatus::Ok);
    EXPECT_TRUE(toldOnOpening(model.Data).Messages.empty());
    EXPECT_TRUE(reports.Refused.empty());
    EXPECT_TRUE(reports.Warnings.empty());
    // These two stop the test on a mismatch, because the loop below indexes Materials and Requests
    // by the row's mesh count.
    ASSERT_EQ(model.MeshCount, static_cast<std::int32_t>(want.Meshes.size()));
    ASSERT_EQ(textures.Requests.size(), want.Meshes.size());
    for (std::size_t m = 0; m < want.Meshes.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const TMaterial& mesh = model.Materials[m];
        EXPECT_EQ(textures.Requests[m].first, "textures");
        EXPECT_EQ(textures.Requests[m].second, want.Meshes[m].TextureFile);
        EXPECT_EQ(mesh.Texture, 0u); // the game's textures are not there
        EXPECT_EQ(mesh.VertexCount, want.Meshes[m].Vertices);
        EXPECT_EQ(mesh.IndexCount, want.Meshes[m].Indices);
        // The progressive children's finest windows span their whole index blocks.
        EXPECT_EQ(mesh.StoredIndexCount, want.Meshes[m].Indices);
        // Three floats per vertex plus one extra vertex: 56 vertices give 57 * 3 = 171.
        EXPECT_EQ(mesh.Normals.size(), (static_cast<std::size_t>(mesh.VertexCount) + 1) * 3);
        if (want.Meshes[m].Format != 0) {
            EXPECT_EQ(mesh.Format, want.Meshes[m].Format);
        }
        ASSERT_EQ(mesh.Indices.size(), static_cast<std::size_t>(mesh.IndexCount) + 1);
        if (want.Meshes[m].LargestIndex >= 0) {
            EXPECT_EQ(*std::max_element(mesh.Indices.begin(), mesh.Indices.end()),
                      static_cast<std::uint32_t>(want.Meshes[m].LargestIndex));
        }
    }
}

// The second row leaves out the last two fields, so their defaults skip those checks. The last row
// has no meshes: the file must still load with status Ok, yet yield no mesh, refusal or texture
// request.
INSTANTIATE_TEST_SUITE_P(
    RealData, OgfRealFile,
    testing::Values(RealFile{"test_fmt_ogf_st.ogf", {{"$shadertest.dds", 56, 132, 55, 0x240E3300}}},
                    RealFile{"test_fmt_ogf_gl.ogf", {{"$shadertest.dds", 56, 132}}},
                    RealFile{"test_fmt_ogf_pm_act.ogf",
                             {{"$shadertest.dds", 48, 120, 47, 0x240E3300},
                              {"grnd\\grnd_asphalt1.dds", 8, 12, 7, 0x12071980}}},
                    RealFile{"test_fmt_ogf_v3.ogf", {}}),
    [](const testing::TestParamInfo<RealFile>& info) {
        // Test names may hold only letters, digits and underscores, so the four characters of
        // ".ogf" are cut off.
        std::string name = info.param.Name.substr(0, info.param.Name.size() - 4);
        return name;
    });

} // namespace
