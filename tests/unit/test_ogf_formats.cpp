// Vertex formats: every skinned format by its long and its short identifier, and the static
// vertex declarations, each read field by field; and values no format has, told once each.
#include "scene/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    std::string Name;
    std::uint32_t Format;
    std::size_t RecordSize; // as the format's description gives it
    bool HasNormal;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.Name;
}

// Seven vertices (more than one group of four the reader converts at once, and a rest) whose
// every field differs from every other and from the writer's filler.
OgfMeshSpec distinctMesh(std::uint32_t format, const std::string& name) {
    OgfMeshSpec mesh = makeTriangleMesh(format, name);
    for (std::size_t i = 0; i < 7; ++i) {
        const float base = 100.0f * static_cast<float>(i + 1);
        if (i >= mesh.Vertices.size()) {
            mesh.Vertices.push_back(
                {base + 1.0f, base + 2.0f, base + 3.0f, base + 4.0f, base + 5.0f});
        }
        mesh.Vertices[i].NX = base + 0.125f;
        mesh.Vertices[i].NY = base + 0.25f;
        mesh.Vertices[i].NZ = -base - 0.5f;
    }
    return mesh;
}

class OgfVertexFormat : public testing::TestWithParam<FormatCase> {};

// Each format in the first mesh and again in a mesh past the first two, with a mesh of another
// format between and after them: a record size read wrong would also break the meshes after.
TEST_P(OgfVertexFormat, ReadsEveryFieldOfTheRecord) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(vertexRecordSize(c.Format), c.RecordSize);
    EXPECT_EQ(ogfRecordLayout(c.Format).Size, c.RecordSize) << "the writer's own layout";

    const OgfMeshSpec mesh = distinctMesh(c.Format, "fmt");
    const OgfMeshSpec other = makeTriangleMesh(kOgfFormat60, "other");
    OgfFileSpec file;
    file.Meshes = {mesh, other, mesh, other};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));

    EXPECT_TRUE(loaded.Messages.Messages.empty());
    EXPECT_TRUE(loaded.Reports.Refused.empty());
    const TOGFModel& model = *loaded.Model;
    ASSERT_EQ(model.MeshCount, 4);
    expectDrawableModel(model);
    for (std::size_t slot : {0u, 2u}) {
        SCOPED_TRACE("entry " + std::to_string(slot));
        const TMaterial& got = model.Materials[slot];
        EXPECT_EQ(got.Format, c.Format);
        EXPECT_EQ(got.TextureName, "fmt");
        EXPECT_EQ(got.StoredIndexCount, 3);
        EXPECT_EQ(got.IndexCount, 3);
        ASSERT_EQ(got.VertexCount, 7);
        ASSERT_EQ(got.Normals.size(), c.HasNormal ? 24u : 0u);
        for (std::size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i));
            const OgfVertex& want = mesh.Vertices[i];
            EXPECT_EQ(got.Vertices[i].X, want.X);
            EXPECT_EQ(got.Vertices[i].Y, want.Y);
            EXPECT_EQ(got.Vertices[i].Z, want.Z);
            EXPECT_EQ(got.Vertices[i].U, want.U);
            EXPECT_EQ(got.Vertices[i].V, -want.V);
            if (c.HasNormal) {
                EXPECT_EQ(got.Normals[3 * i], want.NX);
                EXPECT_EQ(got.Normals[3 * i + 1], want.NY);
                EXPECT_EQ(got.Normals[3 * i + 2], want.NZ);
            }
        }
    }
    EXPECT_EQ(model.Materials[3].Vertices[2].X, 7.0f) << "the mesh after it";
}

INSTANTIATE_TEST_SUITE_P(Formats, OgfVertexFormat,
                         testing::Values(FormatCase{"OneLink", 0x12071980, 60, true},
                                         FormatCase{"OneLinkShortId", 1, 60, true},
                                         FormatCase{"TwoLinks", 0x240E3300, 64, true},
                                         FormatCase{"TwoLinksShortId", 2, 64, true},
                                         FormatCase{"ThreeLinks", 0x481C6600, 70, true},
                                         FormatCase{"ThreeLinksShortId", 3, 70, true},
                                         FormatCase{"FourLinks", 0x5A237F80, 76, true},
                                         FormatCase{"FourLinksShortId", 4, 76, true},
                                         FormatCase{"StaticPositionNormalUv", 0x112, 32, true},
                                         FormatCase{"StaticEveryField", 0x1D2, 40, true},
                                         FormatCase{"StaticColoursNoNormal", 0x1C2, 28, false},
                                         FormatCase{"StaticPositionUvOnly", 0x102, 20, false}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return info.param.Name;
                         });

// Values next to the ones taken: a missing position or texture set, a bit no static record
// has, a second texture set, a short id past four.
TEST(OgfUnknownFormat, EachValueNoFormatHasIsAnIdentBox) {
    for (const std::uint32_t format :
         {0x0u, 0x5u, 0x012u, 0x110u, 0x116u, 0x113u, 0x212u, 0x1112u, 0x12071981u}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(vertexRecordSize(format), 0u);
        OgfFileSpec file;
        file.Meshes = {makeTriangleMesh(format, "a")};
        LoadedOgf loaded;
        loaded.load(buildOgf(file));
        EXPECT_EQ(loaded.Model->MeshCount, 0);
        EXPECT_EQ(loaded.Messages.texts(),
                  std::vector<std::string>{std::to_string(static_cast<std::int32_t>(format))});
        ASSERT_EQ(loaded.Reports.Refused.size(), 1u);
        EXPECT_EQ(loaded.Reports.Refused[0].Refusal, MeshRefusal::UnknownFormat);
    }
}

// One box for each distinct value, however often it comes; every such mesh is still refused
// as an unknown format. Past the first two meshes an unknown format drops only its own mesh.
TEST(OgfUnknownFormat, OneBoxPerDistinctValue) {
    const OgfMeshSpec good = makeTriangleMesh(kOgfStaticFormat, "good");
    const auto bad = [](std::uint32_t format) { return makeTriangleMesh(format, "bad"); };
    OgfFileSpec file;
    file.Meshes = {bad(0x10), good, bad(0x10), bad(0xFFFFFFFF), bad(0x10), good, bad(0xFFFFFFFF)};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));

    EXPECT_EQ(loaded.Messages.texts(), (std::vector<std::string>{"16", "-1"}));
    ASSERT_EQ(loaded.Reports.Refused.size(), 5u);
    for (const MeshReadEvent& refused : loaded.Reports.Refused) {
        EXPECT_EQ(refused.Refusal, MeshRefusal::UnknownFormat);
    }
    EXPECT_EQ(loaded.Textures.Requests.size(), 7u);
    ASSERT_EQ(loaded.Model->MeshCount, 2);
    expectDrawableModel(*loaded.Model);
    EXPECT_EQ(loaded.Model->Materials[0].TextureName, "good");
    EXPECT_EQ(loaded.Model->Materials[1].TextureName, "good");
}

// Many distinct values still give only a few boxes; the meshes are refused all the same.
TEST(OgfUnknownFormat, BoxesStopAfterTheirLimit) {
    OgfFileSpec file;
    for (std::uint32_t format = 0x10; format < 0x10 + kMaxOgfFormatMessages + 5; ++format) {
        file.Meshes.push_back(makeTriangleMesh(format, "bad"));
    }
    file.Meshes.push_back(makeTriangleMesh(kOgfFormat60, "good"));
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_EQ(loaded.Messages.Messages.size(), kMaxOgfFormatMessages);
    EXPECT_EQ(loaded.Reports.Refused.size(), kMaxOgfFormatMessages + 5);
    ASSERT_EQ(loaded.Model->MeshCount, 1);
    EXPECT_EQ(loaded.Model->Materials[0].TextureName, "good");
}

// The first two meshes keep their old rule: an unknown format in the second empties the model,
// also when its box was shown already (here by a mesh inside the first, a group).
TEST(OgfUnknownFormat, RepeatInTheSecondMeshStillEmptiesTheModel) {
    OgfMeshSpec group;
    group.Children = {makeTriangleMesh(0x10, "nested bad"), makeTriangleMesh(kOgfFormat64, "x")};
    OgfFileSpec file;
    file.Meshes = {group, makeTriangleMesh(0x10, "b"), makeTriangleMesh(kOgfFormat64, "c")};
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_EQ(loaded.Messages.texts(), std::vector<std::string>{"16"});
    EXPECT_EQ(loaded.Reports.Refused.size(), 2u);
    ASSERT_EQ(loaded.Model->MeshCount, 1);
    EXPECT_EQ(loaded.Model->Materials[0].TextureName, "c");
}

} // namespace
