#pragma once

// Builds compiled game levels (`level` and `level.geom`) in the chunk shape the level compiler
// writes, from plain values, for the level tests and the level generator.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The vertex layouts the compiler writes: lightmapped (position, normal, tangent, binormal, base
// UV SHORT2, lightmap UV SHORT2), vertex-coloured (… COLOR0, base UV SHORT2) and tree (… base UV
// SHORT4); Float2Uv is a declaration of position FLOAT3, normal FLOAT3 and base UV FLOAT2.
enum class TestLevelLayout { Lightmapped, VertexColoured, Tree, Float2Uv };

struct TestLevelVertex {
    float Position[3] = {0, 0, 0};
    float Normal[3] = {0, 1, 0}; // unit length; stored as bytes
    float Hemi = 1.0f;           // sky light, 0..1, in the normal's alpha
    float Uv[2] = {0, 0};        // base UV: -32..32 (lightmapped, vertex-coloured), -16..16 tree
    float LightmapUv[2] = {0, 0}; // 0..1
    std::uint8_t Color[4] = {255, 255, 255, 255}; // baked light R, G, B and sun
    float Wind = 0.0f;           // tree wind factor
};

struct TestLevelVertexBuffer {
    TestLevelLayout Layout = TestLevelLayout::Lightmapped;
    std::vector<TestLevelVertex> Vertices;
    // Replaces the declaration's element list (the end marker is added); for damaged buffers.
    std::vector<std::array<std::uint8_t, 8>> RawElements;
    bool UseRawElements = false;
    // Written as the vertex count instead of the vertices' number when not 0xFFFFFFFF.
    std::uint32_t CountField = 0xFFFFFFFFu;
};

struct TestLevelWindow {
    std::uint32_t IndexOffset = 0;
    std::uint16_t Triangles = 0;
    std::uint16_t Vertices = 0;
};

struct TestLevelVisual {
    std::uint8_t Type = 0;
    std::uint16_t Shader = 0;
    float BoxMin[3] = {0, 0, 0};
    float BoxMax[3] = {0, 0, 0};
    float SphereCenter[3] = {0, 0, 0};
    float SphereRadius = 0;
    bool HasGeometry = false;
    std::uint32_t Geometry[6] = {0, 0, 0, 0, 0, 0}; // vb, vertex offset/count, ib, index offset/count
    std::vector<TestLevelWindow> Windows; // progressive: chunk 6
    bool HasSwiRecord = false;
    std::uint32_t SwiRecord = 0;         // progressive tree: chunk 20
    bool HasTransform = false;
    std::array<float, 16> Transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    std::vector<std::uint32_t> Children;
    bool HasLod = false; // a LOD's 896-byte billboard
};

struct TestLevel {
    std::uint16_t Version = 14;
    std::uint16_t GeomVersion = 14;
    std::vector<std::string> Shaders{""};
    std::vector<TestLevelVisual> Visuals;
    std::vector<TestLevelVertexBuffer> VertexBuffers;
    std::vector<std::vector<std::uint16_t>> IndexBuffers;
    std::vector<std::vector<TestLevelWindow>> Swis;
};

std::vector<std::uint8_t> writeTestLevelFile(const TestLevel& level);
std::vector<std::uint8_t> writeTestGeomFile(const TestLevel& level);
// Writes folder/level and folder/level.geom (the folder must exist); false when it could not.
bool writeTestLevelFolder(const std::string& folder, const TestLevel& level);

// Sets a visual's box and sphere to enclose its vertices (placed by its matrix for a tree).
void fitTestVisualBounds(const TestLevel& level, TestLevelVisual& visual);

// A level that holds every visual type and vertex layout the compiler writes, two vertex buffers
// of one layout, two index buffers, progressive windows (own and in level.geom), trees placed by
// matrices and LODs over them, hierarchies above. Its visuals, in order:
//   0 normal, lightmapped (vb 0), shader 1 (base + lmap pair)
//   1 progressive, vertex-coloured (vb 1), shader 2 (base only), three windows, the finest half
//     of the stored triangles
//   2 tree (vb 2), shader 3, a matrix that scales by 2, turns and moves
//   3 progressive tree (vb 2, SWI record 0 of two windows), shader 3
//   4 LOD over 2 and 3, shader 4
//   5 normal, lightmapped in a second lightmapped buffer (vb 3) and index buffer 1, shader 5
//     (base + `_lm`)
//   6 hierarchy over 0, 1, 4 and 5
//   7 normal with base UVs as FLOAT2 (vb 4), shader 2
TestLevel makeCoverageTestLevel();

// A square patch of quads in the plane y = height: (cells + 1)^2 vertices, 2·cells^2 triangles,
// appended to buffer and indices (indices relative to the patch's first vertex).
void appendTestPatch(TestLevelVertexBuffer& buffer, std::vector<std::uint16_t>& indices,
                     float x0, float z0, float size, float height, int cells);

// A level the size of a real one, for the benchmarks and the manual's picture: a rolling terrain
// of 1,300 static patches of 28 x 28 cells (every other one progressive, lightmapped `_lm`
// terrain, lightmapped `lmap#1` concrete and vertex-coloured ground by turns) in vertex buffers of
// at most 65,535 vertices and index buffers of under 1,048,576 indices, 100 trees (half of them
// progressive, through level.geom's slide windows) on two tree meshes of 1,000 triangles, 50 LODs
// over two trees each and 50 hierarchies over 26 patches each: 1,500 visuals, 2,138,400 triangles
// drawn, over a square of side kLargeLevelSide units centred on the origin.
constexpr float kLargeLevelSide = 592.0f;
TestLevel makeLargeTestLevel();
