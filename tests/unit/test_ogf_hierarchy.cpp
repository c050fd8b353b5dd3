// Every mesh of a file: the children after the first two, groups of children nested inside a
// child, and the limits on how many blocks and how deep a nesting the reader follows.
#include "scene/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

OgfMeshSpec mesh(std::uint32_t format, const std::string& name) {
    return makeTriangleMesh(format, name);
}

OgfMeshSpec group(std::vector<OgfMeshSpec> children) {
    OgfMeshSpec block;
    block.Children = std::move(children);
    return block;
}

// A group of one group of one group ... of a mesh named "deep", levels deep.
OgfMeshSpec nested(int levels) {
    OgfMeshSpec block = mesh(kOgfFormat60, "deep");
    for (int level = 0; level < levels; ++level) {
        block = group({block});
    }
    return block;
}

std::vector<std::string> namesInUse(const TOGFModel& model) {
    std::vector<std::string> names;
    for (std::int32_t m = 0; m < model.MeshCount; ++m) {
        names.push_back(model.Materials[static_cast<std::size_t>(m)].TextureName);
    }
    return names;
}

TEST(OgfChildren, SevenMeshesInMixedFormatsAllRead) {
    const std::vector<std::uint32_t> formats = {
        kOgfFormat64, kOgfFormat60, kOgfStaticFormat, 3, kOgfFormat76, 0x1C2, 2};
    OgfFileSpec file;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        names.push_back("m" + std::to_string(i));
        file.Meshes.push_back(mesh(formats[i], names.back()));
        file.Meshes.back().Vertices[2].X = static_cast<float>(i);
    }
    LoadedOgf loaded;
    loaded.load(buildOgf(file));

    EXPECT_TRUE(loaded.Messages.Messages.empty());
    ASSERT_EQ(loaded.Textures.Requests.size(), 7u);
    EXPECT_EQ(loaded.Textures.Requests[6].second, "m6.dds");
    const TOGFModel& model = *loaded.Model;
    expectDrawableModel(model);
    EXPECT_EQ(namesInUse(model), names);
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(model.Materials[i].Format, formats[i]) << i;
        EXPECT_EQ(model.Materials[i].Vertices[2].X, static_cast<float>(i)) << i;
        EXPECT_EQ(loaded.Reports.Accepted[i].Block, static_cast<int>(i) + 1);
        EXPECT_EQ(loaded.Reports.Accepted[i].Slot, static_cast<int>(i));
    }
}

// Groups are read depth first in file order, also in the first two children.
TEST(OgfChildren, NestedGroupsAreReadInFileOrder) {
    OgfFileSpec file;
    file.Meshes = {group({mesh(kOgfFormat64, "a"), mesh(kOgfStaticFormat, "b")}),
                   mesh(kOgfFormat60, "c"),
                   group({mesh(4, "d"), group({mesh(kOgfFormat70, "e")}), mesh(kOgfFormat64, "f")}),
                   mesh(1, "g")};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_TRUE(loaded.Messages.Messages.empty());
    EXPECT_TRUE(loaded.Reports.Refused.empty());
    EXPECT_TRUE(loaded.Reports.Warnings.empty());
    expectDrawableModel(*loaded.Model);
    EXPECT_EQ(namesInUse(*loaded.Model),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
}

// A mesh block may carry chunks of any id after its texture chunk, a children chunk's id too:
// it stays a mesh.
TEST(OgfChildren, ChildrenIdAfterTheTextureChunkKeepsAMesh) {
    OgfMeshSpec odd = mesh(kOgfFormat64, "odd");
    odd.Extra = {9, 0, 0, 0, 0, 0, 0, 0};
    OgfFileSpec file;
    file.Meshes = {odd, mesh(kOgfFormat60, "b"), odd};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_EQ(namesInUse(*loaded.Model), (std::vector<std::string>{"odd", "b", "odd"}));
}

struct DepthCase {
    int Levels;
    std::vector<std::string> Meshes;
    std::size_t Warnings;
};

class OgfGroupDepth : public testing::TestWithParam<DepthCase> {};

// Eight groups deep is read; a ninth is told once and left out, and the reading goes on after it.
TEST_P(OgfGroupDepth, DeepestGroupsAreLeftOutWithOneWarning) {
    const DepthCase& c = GetParam();
    OgfFileSpec file;
    file.Meshes = {mesh(kOgfFormat64, "a"), nested(c.Levels), nested(c.Levels),
                   mesh(kOgfFormat64, "after")};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    expectDrawableModel(*loaded.Model);
    EXPECT_EQ(namesInUse(*loaded.Model), c.Meshes);
    ASSERT_EQ(loaded.Reports.Warnings.size(), c.Warnings);
    if (c.Warnings > 0) {
        EXPECT_EQ(loaded.Reports.Warnings[0].Kind, ReadWarningKind::TooDeep);
        EXPECT_EQ(loaded.Reports.Warnings[0].Limit, kMaxOgfGroupDepth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, OgfGroupDepth,
    testing::Values(DepthCase{kMaxOgfGroupDepth, {"a", "deep", "deep", "after"}, 0},
                    DepthCase{kMaxOgfGroupDepth + 1, {"a", "after"}, 1},
                    DepthCase{200, {"a", "after"}, 1}));

// More blocks than the limit: the first kMaxOgfMeshBlocks are read, the rest left with one
// warning.
TEST(OgfChildren, BlocksPastTheLimitAreLeftWithOneWarning) {
    OgfMeshSpec tiny = mesh(kOgfFormat60, "t");
    tiny.Vertices.clear();
    tiny.Indices.clear();
    OgfFileSpec file;
    file.Meshes.assign(kMaxOgfMeshBlocks + 5, tiny);
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_EQ(loaded.Model->MeshCount, kMaxOgfMeshBlocks);
    EXPECT_EQ(loaded.Textures.Requests.size(), static_cast<std::size_t>(kMaxOgfMeshBlocks));
    expectDrawableModel(*loaded.Model);
    ASSERT_EQ(loaded.Reports.Warnings.size(), 1u);
    EXPECT_EQ(loaded.Reports.Warnings[0].Kind, ReadWarningKind::TooManyBlocks);
}

} // namespace
