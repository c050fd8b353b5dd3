// The reader's result as data: per mesh its names, arrays, skin links and drawn range as the file
// gives them, and the top-level chunks of a skeletal model as byte ranges.
#include "io/byte_source.h"
#include "ogf/ogf_parse.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

namespace {

OgfModelData parseBytes(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes.data(), bytes.size());
    return parseOgf(source);
}

struct SkinCase {
    std::uint32_t Format;
    int Links;
    std::vector<std::uint32_t> Bones;  // the first vertex's, as written
    std::vector<float> Weights;        // as written
};

// One mesh of each skinned format, and a static one, in one file: every field lands where the
// record keeps it, V is not flipped, and the shader name is the texture chunk's second string.
TEST(OgfParse, EachMeshCarriesItsNamesArraysAndSkinLinks) {
    const std::vector<SkinCase> cases = {
        {kOgfFormat60, 1, {0x00010203u}, {}},
        {kOgfFormat64, 2, {3, 4}, {0.25f}},
        {3, 3, {5, 6, 7}, {0.5f, 0.125f}},
        {kOgfFormat76, 4, {8, 9, 10, 11}, {0.5f, 0.25f, 0.125f}},
        {kOgfStaticFormat, 0, {}, {}},
    };
    OgfFileSpec file;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        OgfMeshSpec mesh = makeTriangleMesh(cases[c].Format, "tex" + std::to_string(c));
        mesh.TextureField = "tex" + std::to_string(c) + std::string(1, '\0') + "models\\shader" +
                            std::to_string(c) + std::string(1, '\0');
        for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
            OgfVertex& vertex = mesh.Vertices[v];
            vertex.NX = 0.5f + static_cast<float>(v);
            vertex.NY = -0.5f;
            vertex.NZ = 0.25f;
            if (cases[c].Links > 0) {
                vertex.Bones = cases[c].Bones;
                vertex.Weights = cases[c].Weights;
                vertex.Bones[0] += static_cast<std::uint32_t>(v); // each vertex its own
            }
        }
        file.Meshes.push_back(mesh);
    }
    const OgfModelData model = parseBytes(buildOgf(file));
    EXPECT_TRUE(model.ModelHeader);
    ASSERT_EQ(model.Meshes.size(), cases.size());
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const OgfMesh& mesh = model.Meshes[c];
        const OgfMeshSpec& written = file.Meshes[c];
        EXPECT_EQ(mesh.TextureName, "tex" + std::to_string(c));
        EXPECT_EQ(mesh.ShaderName, "models\\shader" + std::to_string(c));
        EXPECT_EQ(mesh.Format, cases[c].Format);
        ASSERT_EQ(mesh.VertexCount, 3);
        ASSERT_EQ(mesh.Positions.size(), 9u);
        ASSERT_EQ(mesh.Uvs.size(), 6u);
        ASSERT_EQ(mesh.Normals.size(), 9u);
        for (std::size_t v = 0; v < 3; ++v) {
            EXPECT_EQ(mesh.Positions[3 * v], written.Vertices[v].X);
            EXPECT_EQ(mesh.Positions[3 * v + 1], written.Vertices[v].Y);
            EXPECT_EQ(mesh.Positions[3 * v + 2], written.Vertices[v].Z);
            EXPECT_EQ(mesh.Uvs[2 * v], written.Vertices[v].U);
            EXPECT_EQ(mesh.Uvs[2 * v + 1], written.Vertices[v].V) << "as stored, not flipped";
            EXPECT_EQ(mesh.Normals[3 * v], 0.5f + static_cast<float>(v));
            EXPECT_EQ(mesh.Normals[3 * v + 1], -0.5f);
            EXPECT_EQ(mesh.Normals[3 * v + 2], 0.25f);
        }
        const auto links = static_cast<std::size_t>(cases[c].Links);
        EXPECT_EQ(mesh.LinkCount, cases[c].Links);
        ASSERT_EQ(mesh.Bones.size(), 3 * links);
        ASSERT_EQ(mesh.Weights.size(), links > 0 ? 3 * (links - 1) : 0u);
        for (std::size_t v = 0; v < 3; ++v) {
            for (std::size_t k = 0; k < links; ++k) {
                EXPECT_EQ(mesh.Bones[links * v + k], cases[c].Bones[k] + (k == 0 ? v : 0));
            }
            for (std::size_t k = 0; k + 1 < links; ++k) {
                EXPECT_EQ(mesh.Weights[(links - 1) * v + k], cases[c].Weights[k]);
            }
        }
        EXPECT_EQ(std::vector<std::uint16_t>(mesh.Indices.begin(), mesh.Indices.end()),
                  (std::vector<std::uint16_t>{0, 1, 2}));
        EXPECT_EQ(mesh.StoredIndexCount, 3);
        EXPECT_EQ(mesh.DrawnFirst, 0u);
        EXPECT_EQ(mesh.DrawnCount, 3);
        EXPECT_EQ(mesh.IndexMax, 2u);
    }
}

// A vertex block larger than the pieces it is read in (tens of thousands of records of each
// kind, static ones with and without normals): every field of every record lands in its place,
// across the pieces' seams and at the block's last record.
TEST(OgfParse, LargeVertexBlockIsReadWhole) {
    for (const std::uint32_t format :
         {kOgfFormat60, kOgfFormat64, kOgfFormat70, kOgfFormat76, kOgfStaticFormat, 0x102u}) {
        SCOPED_TRACE(format);
        OgfMeshSpec mesh = makeTriangleMesh(format, "big");
        const std::size_t count = 40000;
        mesh.Vertices.clear();
        const auto value = [](std::size_t v, int field) {
            return static_cast<float>(v) * 0.5f + static_cast<float>(field) * 0.125f;
        };
        for (std::size_t v = 0; v < count; ++v) {
            OgfVertex vertex;
            vertex.X = value(v, 0);
            vertex.Y = value(v, 1);
            vertex.Z = -value(v, 2);
            vertex.U = value(v, 3);
            vertex.V = value(v, 4);
            vertex.NX = value(v, 5);
            vertex.NY = -value(v, 6);
            vertex.NZ = value(v, 7);
            vertex.Bones = {static_cast<std::uint32_t>(v % 60), static_cast<std::uint32_t>(v % 7),
                            2, static_cast<std::uint32_t>(v % 3)};
            vertex.Weights = {value(v, 8), 0.25f, value(v, 9)};
            mesh.Vertices.push_back(vertex);
        }
        OgfFileSpec file;
        file.Meshes = {mesh};
        const OgfModelData model = parseBytes(buildOgf(file));
        ASSERT_EQ(model.Meshes.size(), 1u);
        const OgfMesh& got = model.Meshes[0];
        ASSERT_EQ(got.VertexCount, static_cast<std::int32_t>(count));
        const bool normals = format != 0x102u;
        ASSERT_EQ(got.Normals.size(), normals ? 3 * count : 0);
        const std::size_t links = static_cast<std::size_t>(got.LinkCount);
        for (std::size_t v = 0; v < count; ++v) {
            const OgfVertex& w = mesh.Vertices[v];
            ASSERT_EQ(got.Positions[3 * v], w.X) << v;
            ASSERT_EQ(got.Positions[3 * v + 1], w.Y) << v;
            ASSERT_EQ(got.Positions[3 * v + 2], w.Z) << v;
            ASSERT_EQ(got.Uvs[2 * v], w.U) << v;
            ASSERT_EQ(got.Uvs[2 * v + 1], w.V) << v;
            if (normals) {
                ASSERT_EQ(got.Normals[3 * v], w.NX) << v;
                ASSERT_EQ(got.Normals[3 * v + 1], w.NY) << v;
                ASSERT_EQ(got.Normals[3 * v + 2], w.NZ) << v;
            }
            for (std::size_t k = 0; k < links; ++k)
                ASSERT_EQ(got.Bones[links * v + k], w.Bones[k]) << v << " link " << k;
            for (std::size_t k = 0; k + 1 < links; ++k)
                ASSERT_EQ(got.Weights[(links - 1) * v + k], w.Weights[k]) << v << " weight " << k;
        }
    }
}

// The texture chunk's strings: a missing second string, a chunk with no zero byte at all, and a
// shader name that runs to the chunk's end.
TEST(OgfParse, ShaderNameIsTheSecondStringOfTheTextureChunk) {
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {std::string("a\0", 2), {"a", ""}},
        {std::string("abc", 3), {"abc", ""}},
        {std::string("a\0sh", 4), {"a", "sh"}},
        {std::string("\0sh\0x", 5), {"", "sh"}},
    };
    for (const auto& [field, names] : cases) {
        SCOPED_TRACE(names.first + "/" + names.second);
        OgfFileSpec file;
        file.Meshes = {makeTriangleMesh(kOgfFormat64, "x")};
        file.Meshes[0].TextureField = field;
        const OgfModelData model = parseBytes(buildOgf(file));
        ASSERT_EQ(model.Meshes.size(), 1u);
        EXPECT_EQ(model.Meshes[0].TextureName, names.first);
        EXPECT_EQ(model.Meshes[0].ShaderName, names.second);
    }
}

// A progressive mesh keeps its whole index block; the drawn range is the finest window's.
TEST(OgfParse, ProgressiveMeshKeepsEveryIndexAndNamesTheDrawnRange) {
    OgfFileSpec file;
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat64, "p");
    mesh.Indices = {2, 1, 0, 0, 1, 2};
    mesh.SlideWindows = {{3, 1, 3}, {0, 1, 3}};
    file.Meshes = {mesh};
    const OgfModelData model = parseBytes(buildOgf(file));
    ASSERT_EQ(model.Meshes.size(), 1u);
    EXPECT_EQ(model.Meshes[0].Indices.size(), 6u);
    EXPECT_EQ(model.Meshes[0].Indices[0], 2u);
    EXPECT_EQ(model.Meshes[0].StoredIndexCount, 6);
    EXPECT_EQ(model.Meshes[0].DrawnFirst, 3u);
    EXPECT_EQ(model.Meshes[0].DrawnCount, 3);
    EXPECT_EQ(model.Meshes[0].IndexMax, 2u);
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The top-level chunks a skeletal model carries after its children, found by id (the first of an
// id wins, the compressed bit is masked), kept whole (header and body) so that nothing reads the
// file again, and absent from a file without them.
TEST(OgfParse, SkeletalChunksAreKeptWhole) {
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat60, "s")};
    putU32(file.Trailer, 17); // user data only
    putU32(file.Trailer, 2);
    file.Trailer.insert(file.Trailer.end(), {'u', 0});
    const std::vector<std::uint8_t> plain = buildOgf(file);
    const OgfModelData without = parseBytes(plain);
    ASSERT_EQ(without.Meshes.size(), 1u);
    EXPECT_FALSE(without.Skeleton.BoneNames || without.Skeleton.IkData ||
                 without.Skeleton.Motions || without.Skeleton.MotionParams ||
                 without.Skeleton.MotionRefs || without.Skeleton.MotionRefs2);

    const std::vector<std::uint32_t> ids = {13, 16, 0x8000000Eu, 15, 19, 24, 13};
    file.Trailer.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        putU32(file.Trailer, ids[i]);
        putU32(file.Trailer, static_cast<std::uint32_t>(i + 1));
        file.Trailer.insert(file.Trailer.end(), i + 1, static_cast<std::uint8_t>(i));
    }
    const std::vector<std::uint8_t> bytes = buildOgf(file);
    const OgfModelData model = parseBytes(bytes);
    ASSERT_EQ(model.Meshes.size(), 1u);
    // The trailer is the file's last bytes: chunk i's body of i + 1 bytes follows its header.
    std::vector<std::uint64_t> bodies;
    std::uint64_t at = bytes.size() - file.Trailer.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        bodies.push_back(at + 8);
        at += 8 + i + 1;
    }
    const std::vector<std::uint8_t>& kept = model.Skeleton.Bytes;
    const auto expectChunk = [&](const std::optional<Chunk>& chunk, std::size_t i) {
        ASSERT_TRUE(chunk) << i;
        EXPECT_EQ(chunk->bodySize, i + 1) << i;
        ASSERT_GE(chunk->bodyOffset, 8u) << i;
        ASSERT_LE(chunk->bodyOffset + chunk->bodySize, kept.size()) << i;
        // The file's header before the body, and the body, byte for byte.
        EXPECT_TRUE(std::equal(kept.begin() + std::ptrdiff_t(chunk->bodyOffset - 8),
                               kept.begin() + std::ptrdiff_t(chunk->bodyOffset + chunk->bodySize),
                               bytes.begin() + std::ptrdiff_t(bodies[i] - 8)))
            << i;
    };
    expectChunk(model.Skeleton.BoneNames, 0);
    expectChunk(model.Skeleton.IkData, 1);
    expectChunk(model.Skeleton.Motions, 2);
    EXPECT_TRUE(model.Skeleton.Motions->compressed);
    expectChunk(model.Skeleton.MotionParams, 3);
    expectChunk(model.Skeleton.MotionRefs, 4);
    expectChunk(model.Skeleton.MotionRefs2, 5);
    // The six kept, the second chunk 13 not.
    EXPECT_EQ(kept.size(), 6u * 8u + 1u + 2u + 3u + 4u + 5u + 6u);
    EXPECT_TRUE(without.Skeleton.Bytes.empty());
}

} // namespace
