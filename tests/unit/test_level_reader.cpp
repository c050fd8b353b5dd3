/*
 * Checks the level reader by parsing level and level.geom bytes and comparing the result with
 * values known beforehand. Most tests build a TestLevel, change some of its fields, let the test
 * writer turn it into the bytes of both files and pass these through parseTest or parseBytes to
 * parseLevel. The coverage level is the usual starting point, so its buffer, visual and index
 * numbers are written into many expectations and have to change along with it. One test reads a
 * level folder from the test data instead, against constants. The damage tests expect a readable
 * level with warnings, while versions and counts the reader does not accept end in a status of
 * their own.
 */
#include "level/level_data.h"
#include "io/byte_source.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kRealLevel = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/level";

// A null geom stands for a level without its level.geom and reaches parseLevel as a null source.
// Both sources are locals over the caller's bytes, and the tests go on using the result after they
// are gone, so LevelData has to hold its own data.
LevelData parseBytes(const std::vector<std::uint8_t>& level, const std::vector<std::uint8_t>* geom) {
    MemoryByteSource levelSource(level.data(), level.size());
    if (!geom) {
        return parseLevel(levelSource, nullptr);
    }
    MemoryByteSource geomSource(geom->data(), geom->size());
    return parseLevel(levelSource, &geomSource);
}

// Writes both files from the one description, so a field changed in the TestLevel reaches the
// reader as bytes in the place the writer gives it.
LevelData parseTest(const TestLevel& level) {
    const auto levelBytes = writeTestLevelFile(level);
    const auto geomBytes = writeTestGeomFile(level);
    return parseBytes(levelBytes, &geomBytes);
}

// Matches a part of the text, so a test can leave out what varies, such as the number of bytes at
// the end of a message.
bool hasWarning(const LevelData& level, const std::string& part) {
    for (const std::string& warning : level.Warnings) {
        if (warning.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One warning a line, streamed into failed assertions so that the log shows what the reader said
// instead.
std::string allWarnings(const LevelData& level) {
    std::string text;
    for (const std::string& warning : level.Warnings) {
        text += warning + "\n";
    }
    return text;
}

TEST(LevelReader, RealLevelAgreesWithTheWorkedExample) {
    const LevelData level = readLevelFolder(kRealLevel);
    // Fatal, as are the size checks below: the lines after them index into the lists and would
    // read past their ends on a failed read.
    ASSERT_EQ(level.Status, ReadStatus::Ok) << level.Reason;
    EXPECT_TRUE(level.Warnings.empty()) << allWarnings(level);
    EXPECT_EQ(level.Version, 14);
    EXPECT_EQ(level.Quality, 1);

    ASSERT_EQ(level.Shaders.size(), 8u);
    EXPECT_EQ(level.Shaders[0].Name, "");
    EXPECT_EQ(level.Shaders[3].EngineShader, "levels\\agroprom_grass");
    EXPECT_EQ(level.Shaders[3].Textures,
              (std::vector<std::string>{"terrain\\terrain_dom", "terrain\\terrain_dom_lm"}));
    EXPECT_EQ(level.Shaders[4].EngineShader, "default");
    EXPECT_EQ(level.Shaders[4].Textures,
              (std::vector<std::string>{"crete\\crete_roof1", "lmap#1_1", "lmap#1_2"}));
    EXPECT_EQ(level.Shaders[7].Textures, (std::vector<std::string>{"level_lods"}));

    ASSERT_EQ(level.VertexBuffers.size(), 3u);
    // Vertex and element counts by buffer. The strides are the same, so the declarations tell the
    // buffers apart: the elements checked below are an SHORT4 base UV, a second UV set and a
    // colour.
    const std::uint32_t counts[] = {24, 53, 20};
    const std::size_t elements[] = {5, 6, 6};
    for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(level.VertexBuffers[b].VertexCount, counts[b]);
        EXPECT_EQ(level.VertexBuffers[b].Stride, 32u);
        EXPECT_EQ(level.VertexBuffers[b].Elements.size(), elements[b]);
    }
    EXPECT_EQ(vertexElementText(level.VertexBuffers[0].Elements[4]), "TEXCOORD0:SHORT4");
    EXPECT_EQ(vertexElementText(level.VertexBuffers[1].Elements[5]), "TEXCOORD1:SHORT2");
    EXPECT_EQ(vertexElementText(level.VertexBuffers[2].Elements[4]), "COLOR0:D3DCOLOR");
    ASSERT_EQ(level.IndexBuffers.size(), 1u);
    EXPECT_EQ(level.IndexBuffers[0].Indices.size(), 168u);
    EXPECT_TRUE(level.Swis.empty());

    // Decoded vertices of the worked example, to its printed precision.
    struct Expected {
        // Buffer and Vertex pick the vertex; P, N and Uv are its position, normal and base UV
        // after decoding.
        std::size_t Buffer, Vertex;
        float P[3], N[3], Uv[2];
    };
    const Expected expected[] = {
        {0, 0, {0.3702f, 1.0338f, 0.3279f}, {0.576f, -0.349f, -0.741f}, {0.49951f, 0.32422f}},
        {0, 2, {-0.0693f, 2.6106f, -0.7497f}, {0.576f, -0.349f, -0.741f}, {0.0f, 0.62549f}},
        {1, 0, {-0.8123f, 0.4201f, -1.0f}, {0.890f, 0.443f, -0.004f}, {-0.07482f, 0.62071f}},
        {1, 2, {-0.8123f, 0.8123f, 0.5564f}, {0.890f, -0.451f, -0.004f}, {0.88321f, 0.37929f}},
        {2, 1, {1.3443f, 0.1110f, 1.1092f}, {-1.0f, -0.004f, -0.004f}, {0.50013f, 0.80780f}},
    };
    for (const Expected& e : expected) {
        const LevelVertexBuffer& vb = level.VertexBuffers[e.Buffer];
        float normal[3];
        // Positions and UVs are plain arrays, while a normal is asked for one vertex at a time and
        // written to the caller's three floats.
        vb.normal(e.Vertex, normal);
        for (int c = 0; c < 3; ++c) {
            // Each tolerance leaves room for the rounding of the constants: four decimals are off
            // by up to 0.00005 against 0.0001 here, three decimals of a normal by 0.0005 against
            // 0.002, and five of a UV by 0.000005 against 0.00001.
            EXPECT_NEAR(vb.Positions[3 * e.Vertex + c], e.P[c], 1e-4) << e.Buffer << "/" << e.Vertex;
            EXPECT_NEAR(normal[c], e.N[c], 2e-3) << e.Buffer << "/" << e.Vertex;
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(vb.Uvs[2 * e.Vertex + c], e.Uv[c], 1e-5) << e.Buffer << "/" << e.Vertex;
        }
    }
    EXPECT_NEAR(level.VertexBuffers[1].LightmapUvs[0], 0.13525f, 1e-5);
    // Two floats a vertex, so element 5 = 2 * 2 + 1 is the second coordinate of vertex 2.
    EXPECT_NEAR(level.VertexBuffers[1].LightmapUvs[5], 0.00537f, 1e-5);
    // Vertex 2 of the vertex-coloured buffer: no baked colour, sky and sun 0.498 each.
    EXPECT_NEAR(level.VertexBuffers[2].Colors[8], 127, 1);

    ASSERT_EQ(level.Visuals.size(), 16u);
    EXPECT_EQ(level.Visuals[0].VertexBuffer, 2u);
    EXPECT_EQ(level.Visuals[0].VertexCount, 20u);
    EXPECT_EQ(level.Visuals[0].IndexOffset, 66u);
    EXPECT_EQ(level.Visuals[0].IndexCount, 30u);
    EXPECT_EQ(level.Visuals[5].Type, 6);
    // The braces make a list holding the single child 4; parentheses would make four zeros.
    EXPECT_EQ(level.Visuals[5].Children, std::vector<std::uint32_t>{4});
    EXPECT_EQ(level.Visuals[5].LodCorners.size(), 32u);
    EXPECT_EQ(level.Visuals[15].Children, (std::vector<std::uint32_t>{1, 14, 9, 11, 7}));
    ASSERT_TRUE(level.Visuals[6].HasTransform);
    // Elements 12 to 14 of a transform are its translation, so this is the tree's x.
    EXPECT_NEAR(level.Visuals[6].Transform[12], 3.5948f, 1e-4);
    // Drawn: the normal visuals and the five trees, never the LODs or hierarchies.
    int trees = 0;
    for (const LevelVisual& visual : level.Visuals) {
        const bool leaf = visual.Type == 0 || visual.Type == 7;
        // Compared for equality, so a leaf that is not drawn fails as well as a LOD or hierarchy
        // that is.
        EXPECT_EQ(visual.Drawn, leaf);
        trees += visual.Type == 7 ? 1 : 0;
        if (visual.Type == 7) {
            // Five trees of 36 indices come to 180, more than the 168 in the single index buffer,
            // so some of them draw from overlapping ranges.
            EXPECT_EQ(visual.DrawIndexCount, 36u);
        }
    }
    EXPECT_EQ(trees, 5);
}

// The light of vertex-coloured geometry, byte by byte: the baked colour plus half the sky and
// half the sun, held at 255, red first; nine vertices, so that both the four-at-a-time path and
// the one-by-one end carry it.
TEST(LevelReader, VertexLightAddsSkyAndSunHeldAtFullBright) {
    // No visuals are needed: the buffer is decoded whether or not something draws from it.
    TestLevel written;
    written.Shaders = {""};
    written.VertexBuffers.resize(1);
    written.VertexBuffers[0].Layout = TestLevelLayout::VertexColoured;
    for (int v = 0; v < 9; ++v) {
        TestLevelVertex vertex;
        // The sky share is written as a float, chosen so that it comes back as the whole byte 28 *
        // v: 224 at vertex 8, still within a byte.
        vertex.Hemi = static_cast<float>(28 * v) / 255.0f;
        vertex.Color[0] = static_cast<std::uint8_t>(10 + 25 * v);
        // Wraps past 255: vertex 7 gets 280 - 256 = 24. The expectation below reads the stored
        // byte, so the wrap is the same on both sides.
        vertex.Color[1] = static_cast<std::uint8_t>(40 * v);
        vertex.Color[2] = static_cast<std::uint8_t>(200 - 20 * v);
        // The fourth byte carries the sun's share, not an alpha.
        vertex.Color[3] = static_cast<std::uint8_t>(30 * v);
        written.VertexBuffers[0].Vertices.push_back(vertex);
    }
    const LevelData level = parseTest(written);
    ASSERT_EQ(level.VertexBuffers.size(), 1u) << allWarnings(level);
    const LevelVertexBuffer& out = level.VertexBuffers[0];
    ASSERT_EQ(out.Colors.size(), 36u);
    for (int v = 0; v < 9; ++v) {
        const TestLevelVertex& w = written.VertexBuffers[0].Vertices[v];
        // 28 * v + 30 * v halves to 29 * v without a remainder. Vertex 4 adds 116 to its 110, 160
        // and 120, which gives 226, 276 held at 255, and 236. Vertex 0 adds nothing, so its colour
        // has to come through as written.
        const unsigned added = (28u * v + w.Color[3]) / 2;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(out.Colors[4 * v + c], std::min(255u, w.Color[c] + added)) << v << "/" << c;
        }
        // The sun's byte has gone into the light and must not come out as alpha, which is full for
        // each vertex.
        EXPECT_EQ(out.Colors[4 * v + 3], 255) << v;
    }
}

TEST(LevelReader, CoverageLevelGivesBackWhatTheWriterPutIn) {
    const TestLevel written = makeCoverageTestLevel();
    const LevelData level = parseTest(written);
    // The coverage level is the baseline of the damage tests below, so it has to read without a
    // single warning; one here would blur what they look for.
    ASSERT_EQ(level.Status, ReadStatus::Ok) << level.Reason;
    EXPECT_TRUE(level.Warnings.empty()) << allWarnings(level);
    ASSERT_EQ(level.VertexBuffers.size(), written.VertexBuffers.size());
    ASSERT_EQ(level.IndexBuffers.size(), 2u);
    for (std::size_t b = 0; b < written.VertexBuffers.size(); ++b) {
        const TestLevelVertexBuffer& in = written.VertexBuffers[b];
        const LevelVertexBuffer& out = level.VertexBuffers[b];
        ASSERT_EQ(out.VertexCount, in.Vertices.size());
        const bool lightmapped = in.Layout == TestLevelLayout::Lightmapped;
        // An array the layout has no element for stays empty instead of being filled with
        // defaults, so emptiness is how a caller tells the layouts apart.
        EXPECT_EQ(out.LightmapUvs.empty(), !lightmapped) << b;
        EXPECT_EQ(out.Colors.empty(), lightmapped || in.Layout == TestLevelLayout::Float2Uv) << b;
        for (std::size_t v = 0; v < in.Vertices.size(); ++v) {
            const TestLevelVertex& w = in.Vertices[v];
            float normal[3];
            out.normal(v, normal);
            for (int c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(out.Positions[3 * v + c], w.Position[c]);
                // One step of an axis held in a byte: the range -1 to 1 over 255 steps is 2 / 255
                // = 1 / 127.5. Positions are stored as floats and need no such room.
                EXPECT_NEAR(normal[c], w.Normal[c], 1.0 / 127.5);
            }
            for (int c = 0; c < 2; ++c) {
                // The quantum of each layout's base UV: 1/2048 for trees, a 255th of 1/1024 for
                // the split SHORT2 form.
                const double step = in.Layout == TestLevelLayout::Tree ? 0.5 / 2048
                                    : in.Layout == TestLevelLayout::Float2Uv ? 1e-7
                                                                             : 0.5 / (1024 * 255.0);
                // Rounding to the nearest step moves a UV by half a step at most: about 0.00024
                // for trees and 0.0000019 for the split form. Losing the fine part of the split
                // form would be off by far more than that and fail.
                EXPECT_NEAR(out.Uvs[2 * v + c], w.Uv[c], step) << b << "/" << v;
                if (lightmapped) {
                    // One whole step of a signed 16-bit coordinate over the range 0 to 1.
                    EXPECT_NEAR(out.LightmapUvs[2 * v + c], w.LightmapUv[c], 1.0 / 32768);
                }
            }
            if (in.Layout == TestLevelLayout::VertexColoured) {
                const unsigned hemi = static_cast<unsigned>(std::round(w.Hemi * 255));
                // The two shares are added before the halving, and the order shows in the last
                // bit: 1 and 1 give 1, whereas halving each first would give 0.
                const unsigned added = (hemi + w.Color[3]) / 2;
                EXPECT_EQ(out.Colors[4 * v], std::min(255u, w.Color[0] + added));
                EXPECT_EQ(out.Colors[4 * v + 1], std::min(255u, w.Color[1] + added));
                EXPECT_EQ(out.Colors[4 * v + 2], std::min(255u, w.Color[2] + added));
                EXPECT_EQ(out.Colors[4 * v + 3], 255);
            }
        }
    }
    // The copy gives both sides the same type, whatever container the reader keeps its indices in.
    EXPECT_EQ(std::vector<std::uint16_t>(level.IndexBuffers[1].Indices.begin(),
                                         level.IndexBuffers[1].Indices.end()),
              written.IndexBuffers[1]);

    // What each visual draws.
    struct Draw {
        // First and Count are the range in the index buffer that is drawn, which for a progressive
        // visual is one window of the range it names.
        bool Drawn;
        std::uint32_t First, Count;
    };
    const Draw draws[] = {
        {true, 0, 24},           // normal: all of it
        {true, 24, 48},          // progressive: the finest window, 16 of its 32 triangles
        {true, 120, 54},         // tree
        {true, 126, 30},         // progressive tree: window 0 of its level.geom record
        {false, 0, 0},           // LOD
        {true, 6, 24},           // normal in the second buffers, after the padding patch
        {false, 0, 0},           // hierarchy
        {true, 30, 6},           // float UVs
    };
    ASSERT_EQ(level.Visuals.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const LevelVisual& visual = level.Visuals[i];
        EXPECT_EQ(visual.Drawn, draws[i].Drawn) << i;
        // The range is compared for drawn visuals alone; the zeros in the LOD and hierarchy rows
        // are not checked.
        if (draws[i].Drawn) {
            EXPECT_EQ(visual.DrawIndexOffset, draws[i].First) << i;
            EXPECT_EQ(visual.DrawIndexCount, draws[i].Count) << i;
        }
    }
    EXPECT_EQ(level.Visuals[1].Windows.size(), 3u);
    EXPECT_EQ(level.Visuals[4].Children, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(level.Visuals[2].Transform, written.Visuals[2].Transform);
    // The counts of the table above again: 186 indices, or 62 triangles. A LOD or a coarser window
    // counted by mistake would change the sum.
    EXPECT_EQ(level.drawnTriangles(), (24u + 48 + 54 + 30 + 24 + 6) / 3);
    EXPECT_EQ(level.Visuals[2].Shader, 3);
    EXPECT_EQ(level.Shaders[5].lightmaps(), std::vector<std::string>{"terrain\\terrain_dom_lm"});
}

TEST(LevelReader, OtherVersionsAreRefusedByName) {
    // Both neighbours of the accepted 14 are here, so a check for a range of versions would not
    // pass.
    for (std::uint16_t version : {0, 12, 13, 15}) {
        TestLevel written = makeCoverageTestLevel();
        written.Version = version;
        const LevelData level = parseTest(written);
        EXPECT_EQ(level.Status, ReadStatus::Refused) << version;
        // The space after the number closes it: looking for 13 must not be satisfied by 130.
        EXPECT_NE(level.Reason.find("level version " + std::to_string(version) + " "),
                  std::string::npos)
            << level.Reason;
        EXPECT_TRUE(level.Visuals.empty());
    }
    // A chunk of id 9 with two bytes holding 14. The number is right but the file does not start
    // with the header chunk, id 1, so it is malformed and not a refused version.
    const std::vector<std::uint8_t> notALevel = {9, 0, 0, 0, 2, 0, 0, 0, 14, 0};
    EXPECT_EQ(parseBytes(notALevel, nullptr).Status, ReadStatus::Malformed);

    // An empty folder: nothing to read is a different status from a file that cannot be
    // understood.
    TempDir dir;
    EXPECT_EQ(readLevelFolder(dir.path().string()).Status, ReadStatus::NotFound);
}

// The body offset of the first top-level chunk id of a file's bytes.
std::size_t chunkBody(const std::vector<std::uint8_t>& bytes, std::uint32_t id) {
    std::size_t at = 0;
    // A chunk is an id and a byte length of four bytes each, then the body. The walk needs the
    // eight header bytes inside the buffer before it copies them.
    while (at + 8 <= bytes.size()) {
        std::uint32_t head[2];
        std::memcpy(head, bytes.data() + at, 8);
        if (head[0] == id) {
            return at + 8;
        }
        // Steps over header and body together. A length running past the end makes the loop stop
        // at its condition.
        at += 8 + head[1];
    }
    // Marks the test failed without ending it, so the caller goes on with offset 0 and further
    // failures after this one may only follow from it.
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

void putUint32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    // Copies in the byte order of the machine, which matches the files on a little-endian one. The
    // four bytes at the offset must already exist; nothing is grown here.
    std::memcpy(bytes.data() + at, &value, 4);
}

void appendUint32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    // Grown first, since putUint32 writes into existing bytes; the new value then takes the last
    // four.
    bytes.resize(bytes.size() + 4);
    putUint32(bytes, bytes.size() - 4, value);
}

// A list that names more records than a level can use is refused by name before any is read,
// and nothing read before it is kept; a list at the limit, of empty records, is read.
TEST(LevelReader, CountsPastWhatALevelCanUseAreRefusedByName) {
    const TestLevel written = makeCoverageTestLevel();
    const auto levelBytes = writeTestLevelFile(written);
    const auto geomBytes = writeTestGeomFile(written);
    // A level of its header and a visual list of count empty visuals.
    const auto emptyVisuals = [](std::uint32_t count) {
        std::vector<std::uint8_t> bytes;
        // The header chunk (id 1, 4 bytes, version 14), then the header of chunk 3, the visual
        // list. Its length is 8 * count because each visual is nothing but its own chunk header.
        for (std::uint32_t value : {1u, 4u, 14u, 3u, 8 * count}) {
            appendUint32(bytes, value);
        }
        for (std::uint32_t v = 0; v < count; ++v) {
            // The visual's number as its chunk id, with a length of 0.
            appendUint32(bytes, v);
            appendUint32(bytes, 0);
        }
        return bytes;
    };
    // A level.geom whose list chunk id names count records, holding the empty ones first.
    const auto namedCount = [&](std::uint32_t id, std::uint32_t count) {
        std::vector<std::uint8_t> bytes = geomBytes;
        // The count is the first number in the list's body, and it alone is changed. The records
        // behind it stay as they were, so the refusal has to come from the number itself and not
        // from running out of bytes.
        putUint32(bytes, chunkBody(bytes, id), count);
        return bytes;
    };
    // A level.geom put together by hand: the header chunk with version 14, then chunk 10, the
    // index buffer list. The list's body is its count and one zero per buffer, the index count of
    // an empty one, hence 4 * (1 + 65536) = 262148 bytes.
    std::vector<std::uint8_t> emptyIndexBuffers = {1, 0, 0, 0, 4, 0, 0, 0, 14, 0, 0, 0};
    appendUint32(emptyIndexBuffers, 10);
    appendUint32(emptyIndexBuffers, 4 * (1 + 65536));
    appendUint32(emptyIndexBuffers, 65536);
    emptyIndexBuffers.resize(emptyIndexBuffers.size() + 4 * 65536, 0);

    TestLevel manyShaders = written;
    // One past the limit, with 65536 as its partner below: a 16-bit number can tell 65536 shaders
    // apart, 0 to 65535.
    manyShaders.Shaders.resize(65537);
    TestLevel allShaders = written;
    allShaders.Shaders.resize(65536);
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Level, Geom;
        std::string Reason; // empty: read
    };
    // Limits come in pairs, one list just refused and one just read, so a limit moved by one
    // fails. 4000000000 index buffers of four bytes each would overflow a size worked out in 32
    // bits and could pass as a small list. The two lists of empty visuals both give eight bytes to
    // a visual, so it is the length of the list that separates 5000 from 100.
    const Case cases[] = {
        {"shaders", writeTestLevelFile(manyShaders), geomBytes,
         "65537 shaders: more than a visual can refer to"},
        {"shaders at the limit", writeTestLevelFile(allShaders), geomBytes, ""},
        {"vertex buffers", levelBytes, namedCount(9, 65537),
         "65537 vertex buffers: more than a level can use"},
        {"index buffers", levelBytes, namedCount(10, 4000000000u),
         "4000000000 index buffers: more than a level can use"},
        {"empty index buffers at the limit", levelBytes, emptyIndexBuffers, ""},
        {"empty visuals", emptyVisuals(5000), geomBytes,
         "5000 visuals in 40000 bytes: too few bytes for each to have its header"},
        {"a few empty visuals", emptyVisuals(100), geomBytes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LevelData level = parseBytes(c.Level, &c.Geom);
        if (c.Reason.empty()) {
            EXPECT_EQ(level.Status, ReadStatus::Ok) << level.Reason;
            continue;
        }
        // In the level.geom cases the level file itself is intact, so its shaders and visuals
        // could have been kept; the empty lists below show that a refusal drops them too.
        EXPECT_EQ(level.Status, ReadStatus::TooLarge);
        EXPECT_EQ(level.Reason, c.Reason);
        EXPECT_TRUE(level.Shaders.empty());
        EXPECT_TRUE(level.Visuals.empty());
        EXPECT_TRUE(level.VertexBuffers.empty());
        EXPECT_TRUE(level.IndexBuffers.empty());
    }
    // Being accepted is not enough: the list at the limit must also arrive in full, empty buffers
    // included.
    EXPECT_EQ(parseBytes(levelBytes, &emptyIndexBuffers).IndexBuffers.size(), 65536u);
}

// Elements that share bytes would be decoded into more arrays than the vertices hold bytes: the
// buffer is not read, and the visuals on it are not drawn.
TEST(LevelReader, ADeclarationWhoseElementsShareBytesIsNotRead) {
    // The coverage level supplies a visual on buffer 0, whose loss is checked at the end.
    TestLevel written = makeCoverageTestLevel();
    TestLevelVertexBuffer& shared = written.VertexBuffers[0];
    // Position, normal, base UV and colour, all at byte 0 of a 12-byte vertex.
    shared.UseRawElements = true;
    shared.RawElements = {{0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 3, 0},
                          {0, 0, 0, 0, 1, 0, 5, 0}, {0, 0, 0, 0, 4, 0, 10, 0}};
    // The written 32-byte vertices' bytes, read as 12-byte ones.
    shared.Vertices.resize((shared.Vertices.size() + 2) / 3 * 3);
    // The vertex count was rounded up to a multiple of 3 because 3 * 32 = 96 bytes are 8 vertices
    // of 12 bytes. Ten vertices become 12, or 384 bytes, which read as 32 vertices with none left
    // over. CountField is the number written into the file, so the buffer still ends where the
    // next one starts.
    shared.CountField = static_cast<std::uint32_t>(shared.Vertices.size() * 32 / 12);
    const LevelData level = parseTest(written);
    ASSERT_EQ(level.Status, ReadStatus::Ok) << level.Reason;
    ASSERT_FALSE(level.VertexBuffers.empty());
    // The buffer keeps its place in the list with the reason in Unreadable, so the numbers by
    // which visuals refer to the buffers after it stay right.
    EXPECT_NE(level.VertexBuffers[0].Unreadable.find("POSITION0:FLOAT3 and NORMAL0:FLOAT3 share bytes"),
              std::string::npos)
        << level.VertexBuffers[0].Unreadable;
    EXPECT_TRUE(level.VertexBuffers[0].Positions.empty());
    EXPECT_FALSE(level.Visuals[0].Drawn);
    EXPECT_TRUE(hasWarning(level, "visual 0: vertex buffer 0 is not read")) << allWarnings(level);
}

// A ByteSource that counts its reads.
class CountingSource : public ByteSource {
public:
    // The source keeps its own copy of the bytes, so a temporary may be given.
    explicit CountingSource(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes)), m_memory(m_bytes.data(), m_bytes.size()) {}
    std::uint64_t size() const override { return m_memory.size(); }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) override {
        // Counts calls and not bytes: one large block costs as much as one tiny record, which is
        // the difference the test below measures.
        ++Reads;
        return m_memory.readAt(offset, out, count);
    }
    std::size_t Reads = 0;

private:
    // Must stay declared before m_memory: members are built in this order, and m_memory is given
    // the address of these bytes.
    std::vector<std::uint8_t> m_bytes;
    MemoryByteSource m_memory;
};

// The index buffer list's counts and the slide windows are read a block at a time: a record of
// a few bytes is no read of its own.
TEST(LevelReader, SmallRecordsAreReadInBlocks) {
    TestLevel written = makeCoverageTestLevel();
    // Adds 3000 empty index buffers to the two of the coverage level, 3002 in all.
    written.IndexBuffers.resize(written.IndexBuffers.size() + 3000);
    // One record with many windows, then 3000 records with none, so both long and empty records
    // cross the borders of the blocks.
    written.Swis.push_back(std::vector<TestLevelWindow>(3000, TestLevelWindow{0, 1, 3}));
    written.Swis.resize(written.Swis.size() + 3000);
    const auto levelBytes = writeTestLevelFile(written);
    MemoryByteSource levelSource(levelBytes.data(), levelBytes.size());
    CountingSource geom(writeTestGeomFile(written));
    const LevelData level = parseLevel(levelSource, &geom);
    ASSERT_EQ(level.Status, ReadStatus::Ok) << level.Reason;
    EXPECT_EQ(level.IndexBuffers.size(), 3002u);
    ASSERT_EQ(level.Swis.size(), written.Swis.size());
    // The long record was followed by 3000 empty ones, which puts it at size - 3001. Finding its
    // 3000 windows there shows that no record was skipped or split on the way.
    EXPECT_EQ(level.Swis[written.Swis.size() - 3001].Windows.size(), 3000u);
    // A read for each record would take more than 6000 calls: 3000 for the empty index buffers and
    // 3000 for the empty window records.
    EXPECT_LT(geom.Reads, 100u);
}

// Each damage leaves the rest of the level drawn and names the visual it concerns.
TEST(LevelReader, BadReferencesAreWarningsWithTheVisualsIndex) {
    struct Case {
        const char* Name;
        // Changes the description before it is written, so the damage is in the bytes and the
        // reader meets it as it would in a file.
        std::function<void(TestLevel&)> Damage;
        std::vector<int> NotDrawn; // the visuals no longer drawn
        const char* Warning;
    };
    // The Geometry numbers are, in order, vertex buffer, first vertex, vertex count, index buffer,
    // first index and index count. The messages follow from them: visual 7 has 4 vertices, so a
    // start of 3 gives 3 to 7. The window's 500 is added to the visual's own start of 24, and its
    // 48 indices end at 572. A start of 4294967280 plus 24 is 4294967304, which in 32 bits would
    // wrap to 8 and look valid.
    const Case cases[] = {
        {"vertex buffer", [](TestLevel& l) { l.Visuals[0].Geometry[0] = 9; }, {0},
         "visual 0: vertex buffer 9 is not among the 5"},
        {"vertex range", [](TestLevel& l) { l.Visuals[7].Geometry[1] = 3; }, {7},
         "visual 7: vertices 3 to 7 lie outside vertex buffer 4 of 4"},
        {"index buffer", [](TestLevel& l) { l.Visuals[5].Geometry[3] = 2; }, {5},
         "visual 5: index buffer 2 is not among the 2"},
        {"index range", [](TestLevel& l) { l.Visuals[0].Geometry[4] = 0xFFFFFFF0u; }, {0},
         "visual 0: indices 4294967280 to 4294967304 lie outside index buffer 0"},
        {"index value", [](TestLevel& l) { l.IndexBuffers[0][3] = 60000; }, {0},
         "visual 0: index 60000 names a vertex outside its 9 vertices"},
        {"window", [](TestLevel& l) { l.Visuals[1].Windows[0].IndexOffset = 500; }, {1},
         "visual 1: indices 524 to 572 lie outside index buffer 0"},
        {"unknown element type",
         [](TestLevel& l) {
             // The losses reach beyond the visuals on buffer 2: visual 7 draws from buffer 4 and
             // is lost too. An element of unknown size leaves the vertex size unknown, and with it
             // the place where the next buffer starts.
             TestLevelVertexBuffer& vb = l.VertexBuffers[2];
             vb.UseRawElements = true;
             vb.RawElements = {{0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 12, 0, 42, 0, 3, 0}};
         },
         {2, 3, 5, 7}, "visual 2: vertex buffer 2 is not read: its declaration has an element type the "
            "viewer does not know (NORMAL0:TYPE42)"},
        {"vertex count past the file",
         [](TestLevel& l) { l.VertexBuffers[4].CountField = 1000000; }, {7},
         "vertex buffer 4: it names 1000000 vertices, the file holds"},
        {"child", [](TestLevel& l) { l.Visuals[6].Children.push_back(77); }, {},
         "visual 6: child 77 does not exist"},
        {"slide-window record", [](TestLevel& l) { l.Visuals[3].SwiRecord = 5; }, {},
         "visual 3: slide-window record 5 does not exist"},
    };
    // The baseline for Drawn: the LOD and the hierarchy are not drawn here either, so they need no
    // mention in NotDrawn.
    const LevelData intact = parseTest(makeCoverageTestLevel());
    for (const Case& c : cases) {
        // A new level for each case, since Damage changes it in place and would otherwise add to
        // the damage before it.
        TestLevel written = makeCoverageTestLevel();
        c.Damage(written);
        const LevelData level = parseTest(written);
        ASSERT_EQ(level.Status, ReadStatus::Ok) << c.Name;
        EXPECT_TRUE(hasWarning(level, c.Warning)) << c.Name << ":\n" << allWarnings(level);
        for (std::size_t i = 0; i < level.Visuals.size(); ++i) {
            bool expected = intact.Visuals[i].Drawn;
            for (int lost : c.NotDrawn) {
                // Drawn is expected where the intact level draws and the case does not list the
                // visual, so a visual lost without being listed fails as well. The last two cases
                // list none: a bad child or window record costs a warning and no drawing.
                expected = expected && lost != static_cast<int>(i);
            }
            EXPECT_EQ(level.Visuals[i].Drawn, expected) << c.Name << " visual " << i;
        }
    }
}

// A visual of 2,400 indices that starts 100 indices into its buffer: an index past its vertices
// is found wherever it lies, at either end of its range or inside it, on either side of the
// boundaries of the runs of 32 indices the reader sums up as it reads; the largest index of an
// intact range is kept as the vertices the draw reaches.
TEST(LevelReader, AnIndexPastTheVerticesIsFoundAnywhereInALongRange) {
    TestLevel written;
    written.Shaders = {"", "default/stone"};
    written.VertexBuffers.resize(1);
    written.IndexBuffers.resize(1);
    written.IndexBuffers[0].assign(100, 0); // not drawn: the visual's range starts after them
    TestLevelVisual visual;
    visual.Shader = 1;
    visual.HasGeometry = true;
    // The first index comes after the 100 unused ones. As 100 is not a multiple of 32, the range
    // begins inside a run and not at its edge.
    visual.Geometry[4] = 100;
    appendTestPatch(written.VertexBuffers[0], written.IndexBuffers[0], 0, 0, 20, 0, 20);
    // A patch of 20 by 20 cells has 21 * 21 = 441 vertices and 20 * 20 * 6 = 2400 indices; both
    // numbers have to follow if the patch is resized.
    visual.Geometry[2] = 441;
    visual.Geometry[5] = 2400;
    written.Visuals.push_back(visual);
    const LevelData intact = parseTest(written);
    ASSERT_TRUE(intact.Visuals[0].Drawn) << allWarnings(intact);
    // The largest index used is 440, so the draw reaches 441 vertices.
    EXPECT_EQ(intact.Visuals[0].DrawVertexCount, 441u);
    // Positions within the visual, 100 less than in the buffer. 27 and 28 are buffer indices 127
    // and 128, the end of one run and the start of the next; 155 and 156 are 255 and 256; 2395 and
    // 2396 are 2495 and 2496, where the last, partial run begins. 0 and 2399 are the ends of the
    // range, and 1000 lies inside a run.
    for (std::size_t at : {0, 27, 28, 155, 156, 1000, 2395, 2396, 2399}) {
        TestLevel damaged = written;
        // The smallest value that is wrong: vertices are numbered 0 to 440, so a comparison off by
        // one would let 441 through.
        damaged.IndexBuffers[0][100 + at] = 441;
        const LevelData level = parseTest(damaged);
        EXPECT_FALSE(level.Visuals[0].Drawn) << at;
        EXPECT_TRUE(hasWarning(level, "visual 0: index 441 names a vertex outside its 441 vertices"))
            << at << ":\n" << allWarnings(level);
    }
}

TEST(LevelReader, MissingOrDamagedGeometryLeavesTheLevelReadable) {
    const TestLevel written = makeCoverageTestLevel();
    const auto levelBytes = writeTestLevelFile(written);
    const LevelData missing = parseBytes(levelBytes, nullptr);
    EXPECT_EQ(missing.Status, ReadStatus::Ok);
    EXPECT_EQ(missing.Visuals.size(), 8u);
    // The visuals are still listed, but none has buffers to draw from.
    EXPECT_EQ(missing.drawnVisuals(), 0u);
    EXPECT_TRUE(hasWarning(missing, "level.geom is missing"));

    // Taken as a chunk header, these bytes give a length of about 2.9 billion in a file of 100
    // bytes.
    const std::vector<std::uint8_t> garbage(100, 0xAB);
    const LevelData damaged = parseBytes(levelBytes, &garbage);
    EXPECT_EQ(damaged.Status, ReadStatus::Ok);
    EXPECT_TRUE(hasWarning(damaged, "level.geom is damaged")) << allWarnings(damaged);

    TestLevel oldGeom = written;
    // The two files carry separate version numbers. Here level stays at 14, so a wrong level.geom
    // costs a warning, where a wrong level is refused.
    oldGeom.GeomVersion = 13;
    EXPECT_TRUE(hasWarning(parseTest(oldGeom), "level.geom is of version 13"));

    // Every prefix of level.geom: never more memory than its bytes back, the buffers read in
    // whole kept.
    const auto geomBytes = writeTestGeomFile(written);
    // Seven shares no factor with four, so the cuts fall at each offset within a 4-byte number in
    // turn, with a seventh of the parses.
    for (std::size_t size = 0; size < geomBytes.size(); size += 7) {
        const std::vector<std::uint8_t> cut(geomBytes.begin(), geomBytes.begin() + size);
        const LevelData level = parseBytes(levelBytes, &cut);
        ASSERT_EQ(level.Status, ReadStatus::Ok);
        std::size_t decoded = 0;
        for (const LevelVertexBuffer& vb : level.VertexBuffers) {
            // Counted as the bytes each vertex takes in the file, 32, and 2 for an index below.
            // The sum can then be held against the size of the cut: a count believed without its
            // bytes would exceed it.
            decoded += vb.VertexCount * 32u;
        }
        for (const LevelIndexBuffer& ib : level.IndexBuffers) {
            decoded += ib.Indices.size() * 2;
        }
        EXPECT_LE(decoded, size);
        // The last prefix is left out, since it lacks no more than seven bytes and is not required
        // to give a warning.
        if (size + 7 < geomBytes.size()) {
            EXPECT_FALSE(level.Warnings.empty()) << size;
        }
    }
    // Every prefix of `level` too.
    const auto geom = writeTestGeomFile(written);
    // Cut at each byte this time. The status is left open, because a cut may hit the header or a
    // later list; what is required is that the parse returns and makes up no visuals.
    for (std::size_t size = 0; size < levelBytes.size(); ++size) {
        const std::vector<std::uint8_t> cut(levelBytes.begin(), levelBytes.begin() + size);
        const LevelData level = parseBytes(cut, &geom);
        EXPECT_LE(level.Visuals.size(), 8u);
    }
}

TEST(LevelReader, LevelPathsNameTheFolder) {
    TempDir dir;
    ASSERT_TRUE(writeTestLevelFolder(dir.path().string(), makeCoverageTestLevel()));
    const std::string folder = dir.path().string();
    // The folder, with or without a slash at its end, and either of the two files all lead to the
    // same text, without the slash.
    EXPECT_EQ(levelFolderOf(folder), folder);
    EXPECT_EQ(levelFolderOf(folder + "/"), folder);
    EXPECT_EQ(levelFolderOf(folder + "/level.geom"), folder);
    EXPECT_EQ(levelFolderOf(folder + "/level"), folder);
    // Lying in a level folder is not enough: a file of another name gives the empty string, as
    // does the parent, which is a folder without a level in it.
    EXPECT_EQ(levelFolderOf(folder + "/other.geom"), "");
    EXPECT_EQ(levelFolderOf(dir.path().parent_path().string()), "");
    const LevelData level = readLevelFolder(folder);
    EXPECT_EQ(level.Status, ReadStatus::Ok);
    // Path names the level file, not the folder that was asked for.
    EXPECT_EQ(level.Path, folder + "/level");
}

} // namespace
