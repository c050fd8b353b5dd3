// The .ogf layout as the loader reads it: one table of files built in the game's chunk shape,
// each checked against the resulting model field by field.
#include "scene/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Pairs an .ogf file spec with the model the loader should make of it. layoutCases supplies the
// table, and the parameterised test turns each spec into bytes with buildOgf, loads them through
// LoadedOgf, and compares texture requests, messages, counts and then single vertices and indices.
// The specs double as the expected data, so a change to a shared mesh changes both sides of the
// comparison. A separate test at the end covers indices above the signed 16-bit range.
struct ExpectedMesh {
    std::vector<OgfVertex> Vertices; // as the file stores them
    std::vector<std::uint16_t> Indices;
    std::uint32_t Texture = 0;
};

// TextureRequests can be longer than Meshes: a mesh with an unknown format is dropped only after
// its texture was requested.
struct LayoutCase {
    std::string Name;
    OgfFileSpec File;
    std::vector<std::string> TextureRequests; // file names asked for, in order
    std::vector<ExpectedMesh> Meshes;         // Materials[0 .. MeshCount)
    std::vector<RecordedMessage> Messages;
};

// Texture 0 is what a mesh gets when its file name is not among the available ones. The test body
// offers only act\a.dds, as 71, so meshes still using that name must pass 71 here.
ExpectedMesh expected(const OgfMeshSpec& mesh, std::uint32_t texture = 0) {
    return {mesh.Vertices, mesh.Indices, texture};
}

OgfFileSpec fileOf(std::vector<OgfMeshSpec> meshes) {
    OgfFileSpec file;
    file.Meshes = std::move(meshes);
    return file;
}

// The mesh comes in by value, so the shared kA and kB stay as they are for the other cases.
OgfMeshSpec withHeader(OgfMeshSpec mesh, std::int32_t h0, std::int32_t h1, std::int32_t h2) {
    mesh.H0 = h0;
    mesh.H1 = h1;
    mesh.H2 = h2;
    return mesh;
}

OgfMeshSpec withTextureField(OgfMeshSpec mesh, std::string field) {
    mesh.TextureField = std::move(field);
    return mesh;
}

OgfMeshSpec withFormat(OgfMeshSpec mesh, std::uint32_t format) {
    mesh.Format = format;
    return mesh;
}

const OgfMeshSpec kA = makeTriangleMesh(kOgfFormat64, "act\\a");
// Differs from kA in format, vertex count (4 against 3) and index count (6 against 3), so mixing
// up the two meshes shows. Index 3 names the vertex added here.
const OgfMeshSpec kB = [] {
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat60, "grnd\\b");
    mesh.Vertices.push_back({-10.0f, -20.0f, -30.0f, -0.5f, -0.125f});
    mesh.Indices = {3, 2, 1, 0, 3, 1};
    return mesh;
}();

std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"OneMesh", fileOf({kA}), {"act\\a.dds"}, {expected(kA, 71)}, {}});
    cases.push_back({"TwoMeshesInFileOrder",
                     fileOf({kA, kB}),
                     {"act\\a.dds", "grnd\\b.dds"},
                     {expected(kA, 71), expected(kB)},
                     {}});
    // With the order reversed, each format is read both first and second, so a vertex layout
    // carried over from the previous mesh would be noticed.
    cases.push_back({"FormatsMixedTheOtherWay",
                     fileOf({kB, kA}),
                     {"grnd\\b.dds", "act\\a.dds"},
                     {expected(kB), expected(kA, 71)},
                     {}});
    {
        OgfFileSpec file = fileOf({kA, kB});
        file.FirstMeshPadding = 4; // S1 = 13; the second mesh is still found from S4
        cases.push_back({"ChildrenIdOtherThanNine",
                         file,
                         {"act\\a.dds", "grnd\\b.dds"},
                         {expected(kA, 71), expected(kB)},
                         {}});
    }
    {
        OgfFileSpec file = fileOf({kA, kB});
        // The spec still lists kB, but neither its mesh nor a request for grnd\b.dds may appear.
        file.ChildrenEndAfterFirst = true;
        cases.push_back(
            {"OneMeshWhenChildrenEndAfterFirst", file, {"act\\a.dds"}, {expected(kA, 71)}, {}});
    }
    {
        OgfFileSpec file = fileOf({kA});
        // These bytes must have no effect on the result: the expectations equal those of OneMesh.
        // The description holds no zero byte either.
        file.Head.assign(52, 0xFF);
        file.DescriptionId = -1;
        file.Description.assign(1024, 0xFF);
        cases.push_back({"AnyHeadAndLongestString", file, {"act\\a.dds"}, {expected(kA, 71)}, {}});
    }
    {
        OgfFileSpec file = fileOf({kA});
        file.Description.clear();
        cases.push_back({"EmptyString", file, {"act\\a.dds"}, {expected(kA, 71)}, {}});
    }
    {
        // The explicit length 6 keeps the bytes after the first zero; built from the literal
        // alone, the string would stop at "ab". The renamed texture is not available, so the mesh
        // expects texture 0.
        const OgfMeshSpec mesh = withTextureField(kA, std::string("ab\0cd\0", 6));
        cases.push_back({"NameEndsAtInnerZero", fileOf({mesh}), {"ab.dds"}, {expected(mesh)}, {}});
    }
    {
        const OgfMeshSpec mesh = withTextureField(kA, "no_zero");
        cases.push_back({"NameWithoutZeroTakesAllBytes",
                         fileOf({mesh}),
                         {"no_zero.dds"},
                         {expected(mesh)},
                         {}});
    }
    {
        // The extension is added to an empty name too, so a request for ".dds" is still made.
        const OgfMeshSpec mesh = withTextureField(kA, "");
        cases.push_back({"EmptyName", fileOf({mesh}), {".dds"}, {expected(mesh)}, {}});
    }
    {
        OgfMeshSpec mesh = kB;
        // The expected VertexCount becomes 0, so the extra vertex is not counted.
        mesh.Vertices.clear();
        mesh.Indices = {0, 0, 0}; // only the extra zero vertex exists, and it may be named
        cases.push_back({"NoVertices", fileOf({mesh}), {"grnd\\b.dds"}, {expected(mesh)}, {}});
    }
    {
        OgfMeshSpec mesh = kA;
        // A mesh without indices still takes its entry and loads its texture, which leaves kB at
        // Materials[1].
        mesh.Indices.clear();
        cases.push_back({"NoIndices",
                         fileOf({mesh, kB}),
                         {"act\\a.dds", "grnd\\b.dds"},
                         {expected(mesh, 71), expected(kB)},
                         {}});
    }
    // The mesh test: H0 = 1 or H1 = 44, whatever H2 holds.
    cases.push_back({"MeshTestBothMatch",
                     fileOf({withHeader(kA, 1, 44, 0)}),
                     {"act\\a.dds"},
                     {expected(kA, 71)},
                     {}});
    cases.push_back({"MeshTestFirstMatches",
                     fileOf({withHeader(kA, 1, 7, 7)}),
                     {"act\\a.dds"},
                     {expected(kA, 71)},
                     {}});
    cases.push_back({"MeshTestSecondMatches",
                     fileOf({withHeader(kA, 7, 44, 7)}),
                     {"act\\a.dds"},
                     {expected(kA, 71)},
                     {}});
    // The empty request list matters as much as the empty mesh list: a skipped mesh must not ask
    // for its texture.
    cases.push_back({"MeshTestNeitherSkipsMeshAndItsTexture",
                     fileOf({withHeader(kA, 7, 7, 1284), withHeader(kB, 0, 0, 1028)}),
                     {},
                     {},
                     {}});
    // 2 and 45 lie one above the matching values, so a test written as "at least" would wrongly
    // accept this mesh. The skipped mesh leaves no gap: kB lands in Materials[0].
    cases.push_back({"SkippedFirstMeshLeavesFirstEntryToSecond",
                     fileOf({withHeader(kA, 2, 45, 1284), kB}),
                     {"grnd\\b.dds"},
                     {expected(kB)},
                     {}});
    // An unrecognised vertex format empties the model, after its texture was asked for.
    cases.push_back({"UnknownFormatInFirstMeshKeepsSecondOnly",
                     fileOf({withFormat(kA, 0xFFFFFFFFu), kB}),
                     {"act\\a.dds", "grnd\\b.dds"},
                     {expected(kB)},
                     {{false, "ident", "-1", ""}}});
    // The failure also discards kA, which was already read, whereas a good mesh after the failure
    // is kept, as in the case above. The message gives the format as signed decimal: 0x10 reads
    // "16" and 0xFFFFFFFF reads "-1".
    cases.push_back({"UnknownFormatInSecondMeshDropsBoth",
                     fileOf({kA, withFormat(kB, 0x10)}),
                     {"act\\a.dds", "grnd\\b.dds"},
                     {},
                     {{false, "ident", "16", ""}}});
    // One above a known format must be refused, so formats are matched exactly and not by range.
    cases.push_back({"UnknownFormatNeighbouringKnownOne",
                     fileOf({withFormat(kA, kOgfFormat60 + 1)}),
                     {"act\\a.dds"},
                     {},
                     {{false, "ident", std::to_string(kOgfFormat60 + 1), ""}}});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.Name;
}

class OgfLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(OgfLayout, ReadsTheModelFieldByField) {
    const LayoutCase& c = GetParam();
    LoadedOgf loaded;
    loaded.Textures.Available = {{"act\\a.dds", 71}};
    loaded.load(buildOgf(c.File), "C:\\game\\textures");

    // Each request is recorded as folder and file name. Comparing the whole list checks order and
    // number as well, so an unexpected extra request fails.
    std::vector<std::pair<std::string, std::string>> requests;
    for (const std::string& name : c.TextureRequests) {
        requests.emplace_back("C:\\game\\textures", name);
    }
    EXPECT_EQ(loaded.Textures.Requests, requests);
    EXPECT_EQ(loaded.Messages.Messages, c.Messages);

    const TOGFModel& model = *loaded.Model;
    // A wrong count ends the test here, before the loop reads entries the model never filled. The
    // vertex and index counts below are asserted for the same reason.
    ASSERT_EQ(model.MeshCount, static_cast<std::int32_t>(c.Meshes.size()));
    expectDrawableModel(model);
    for (std::size_t m = 0; m < c.Meshes.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const ExpectedMesh& want = c.Meshes[m];
        const TMaterial& got = model.Materials[m];
        EXPECT_EQ(got.Texture, want.Texture);
        ASSERT_EQ(got.VertexCount, static_cast<std::int32_t>(want.Vertices.size()));
        for (std::size_t i = 0; i < want.Vertices.size(); ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i));
            EXPECT_EQ(got.Vertices[i].X, want.Vertices[i].X);
            EXPECT_EQ(got.Vertices[i].Y, want.Vertices[i].Y);
            EXPECT_EQ(got.Vertices[i].Z, want.Vertices[i].Z);
            EXPECT_EQ(got.Vertices[i].U, want.Vertices[i].U);
            // The loader negates V: a stored 0.25 must arrive as -0.25.
            EXPECT_EQ(got.Vertices[i].V, -want.Vertices[i].V);
        }
        ASSERT_EQ(got.IndexCount, static_cast<std::int32_t>(want.Indices.size()));
        for (std::size_t i = 0; i < want.Indices.size(); ++i) {
            EXPECT_EQ(got.Indices[i], want.Indices[i]) << "index " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OgfLayout, testing::ValuesIn(layoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, which binds every Name in the table.
                             return info.param.Name;
                         });

// Indices wider than 15 bits are widened without sign.
TEST(OgfLayoutIndices, WidenWithoutSign) {
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat60, "t");
    // 40000 vertices make the large indices valid; index 40000 names the extra zero vertex after
    // the last stored one. Read as signed 16-bit, 32768 would become -32768 and widen to
    // 4294934528.
    mesh.Vertices.assign(40000, OgfVertex{});
    mesh.Indices = {39999, 32768, 40000};
    LoadedOgf loaded;
    loaded.load(buildOgf(fileOf({mesh})));
    ASSERT_EQ(loaded.Model->MeshCount, 1);
    const TMaterial& got = loaded.Model->Materials[0];
    // The whole array is compared, so the single 0 kept after the three stored indices shows too.
    EXPECT_EQ(got.Indices, (std::vector<std::uint32_t>{39999, 32768, 40000, 0}));
}

} // namespace
