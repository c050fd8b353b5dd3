#pragma once

// A compiled game level as plain data: the `level` file's header, shader list and visuals, and
// the vertex, index and slide-window buffers of `level.geom`, decoded to float arrays. No texture
// is looked up and no GL array is made here; the front ends bind it afterwards.

#include "common/basics.h"
#include "common/read_status.h"
#include "gamedata/game_tree.h"
#include "io/byte_source.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The only version of the level format the reader takes.
constexpr std::uint16_t kLevelVersion = 14;
// The vertices a box of LevelVertexBuffer::PositionRuns spans.
constexpr std::size_t kLevelPositionRun = 32;
// The most shaders, vertex buffers and index buffers a level is read with; a level naming more
// is refused with the reason. A visual names its shader by a 16-bit number; the compiler fills
// each buffer up to 65,535 vertices or about a million indices, so a real level holds dozens of
// buffers and a count past this is no level's.
constexpr std::uint32_t kMaxLevelRecords = 65536;
// Past this many visuals, a visual list is refused when its bytes cannot give each visual its
// header (a 44-byte chunk): memory for the visuals then follows the list's bytes.
constexpr std::size_t kFewLevelVisuals = 4096;
// Warnings kept in one result; past it one last line tells how many were left out.
constexpr std::size_t kMaxLevelWarnings = 200;


// The word the front ends use for a reading status: "ok", "not found", "cannot open", "refused",
// "malformed", "too large".
const char* levelStatusWord(ReadStatus::Code status);

// The visual types a level holds, by their stored number.
enum class LevelVisualType : std::uint8_t {
    Normal = 0,
    Hierarchy = 1,
    Progressive = 2,
    Lod = 6,
    TreeStatic = 7,
    TreeProgressive = 11,
};
// "normal", "hierarchy", "progressive", "lod", "tree", "tree-progressive", and for the types a
// level does not use: "skeleton", "particles", "fluid", "unknown".
const char* levelVisualTypeWord(std::uint8_t type);

// One entry of the shader list: "engine_shader/texture,texture,...". Entry 0 is empty.
struct LevelShader {
    std::string Name;                  // as stored
    std::string EngineShader;          // before the first '/'
    std::vector<std::string> Textures; // the comma-separated names after it
    // The base texture; the lightmap textures: none (vertex-lit), one `_lm` texture or the pair
    // `lmap#N_1`, `lmap#N_2`.
    std::string base() const { return Textures.empty() ? std::string() : Textures[0]; }
    std::vector<std::string> lightmaps() const {
        return Textures.size() > 1 ? std::vector<std::string>(Textures.begin() + 1, Textures.end())
                                   : std::vector<std::string>();
    }
};

// Splits one stored shader entry.
LevelShader splitLevelShader(const std::string& name);

// One element of a Direct3D 9 vertex declaration (the end marker not included).
struct LevelVertexElement {
    std::uint16_t Stream = 0;
    std::uint16_t Offset = 0;
    std::uint8_t Type = 0;
    std::uint8_t Method = 0;
    std::uint8_t Usage = 0;
    std::uint8_t UsageIndex = 0;
};

// The size of a declaration type (0 FLOAT1 … 16 FLOAT16_4), 0 for any other number.
unsigned vertexElementSize(std::uint8_t type);
// "FLOAT3", "D3DCOLOR", … ; "TYPE42" for a number that is none.
std::string vertexElementTypeName(std::uint8_t type);
// "POSITION", "NORMAL", "TEXCOORD", … ; "USAGE42" for a number that is none.
std::string vertexElementUsageName(std::uint8_t usage);
// "POSITION0:FLOAT3".
std::string vertexElementText(const LevelVertexElement& element);

// One vertex buffer of level.geom, decoded by its own declaration. Vertex i's values are at
// [3i, 3i + 3) of Positions, [2i, 2i + 2) of Uvs and LightmapUvs and [4i, 4i + 4) of Colors; its
// normal is normal(i). An attribute the declaration lacks leaves its array empty. UVs keep the
// file's direction (V grows downwards).
struct LevelVertexBuffer {
    std::vector<LevelVertexElement> Elements;
    std::uint32_t Stride = 0;
    std::uint32_t VertexCount = 0; // the vertices decoded (a count the file cannot back is cut)
    // Why the buffer holds no vertices though the file names some (an element type the viewer
    // does not know, no FLOAT3 position, bytes cut short); empty when it was read.
    std::string Unreadable;
    RawVector<float> Positions;
    // The normals: a D3DCOLOR normal's four bytes as stored (B, G, R, A: z, y, x and the sky
    // light), or a FLOAT3 normal's three floats. One of the two is filled when the declaration
    // has a normal.
    RawVector<std::uint8_t> NormalBytes;
    RawVector<float> Normals;
    RawVector<float> Uvs;
    RawVector<float> LightmapUvs;
    // The stored light to modulate by, R, G, B, 255 as bytes: for a vertex-coloured layout the
    // baked colour plus half of the sky (normal alpha) and half of the sun (colour alpha),
    // clamped; for a tree layout 128 + sky / 2 as grey. Empty for lightmapped layouts.
    RawVector<std::uint8_t> Colors;
    // The box around each run of kLevelPositionRun vertices, from vertex 0 on (the last run may
    // be shorter), eight floats a run: lowest x, y, z, 0, highest x, y, z, 0. A run holding a
    // coordinate that is not finite has a NaN for its lowest x. A visual's box and sphere are
    // fitted from these and from its few vertices at either end that do not fill a run.
    RawVector<float> PositionRuns;

    bool hasNormals() const { return !NormalBytes.empty() || !Normals.empty(); }
    // Vertex i's normal, x, y, z into out: a D3DCOLOR byte b is 2b/255 - 1.
    void normal(std::size_t i, float* out) const;
    // Every vertex's normal, 3 * VertexCount floats into out.
    void decodeNormals(float* out) const;
};

struct LevelIndexBuffer {
    RawVector<std::uint16_t> Indices;
};

// One slide window of a progressive mesh: window 0 is the finest.
struct LevelSlideWindow {
    std::uint32_t IndexOffset = 0;
    std::uint16_t TriangleCount = 0;
    std::uint16_t VertexCount = 0;
};

struct LevelSwi {
    std::vector<LevelSlideWindow> Windows;
};

// One of the eight facets of a LOD billboard's corners.
struct LevelLodCorner {
    float Position[3] = {0, 0, 0};
    float Uv[2] = {0, 0};
    std::uint32_t Color = 0; // D3DCOLOR: baked RGB, hemisphere in the alpha
    std::uint8_t Sun = 0;
};

struct LevelVisual {
    std::uint8_t FormatVersion = 0;
    std::uint8_t Type = 0;
    std::uint16_t Shader = 0; // into the shader list; 0 is none
    float BoxMin[3] = {0, 0, 0};
    float BoxMax[3] = {0, 0, 0};
    float SphereCenter[3] = {0, 0, 0};
    float SphereRadius = 0;
    bool HasHeader = false;

    // The geometry container (chunk 21), indices relative to VertexOffset.
    bool HasGeometry = false;
    std::uint32_t VertexBuffer = 0;
    std::uint32_t VertexOffset = 0;
    std::uint32_t VertexCount = 0;
    std::uint32_t IndexBuffer = 0;
    std::uint32_t IndexOffset = 0;
    std::uint32_t IndexCount = 0;

    std::vector<LevelSlideWindow> Windows; // a progressive visual's own (chunk 6)
    bool HasSwiRecord = false;             // a progressive tree's record of level.geom (chunk 20)
    std::uint32_t SwiRecord = 0;

    // A tree's placement (chunk 12): a point is the row vector [x y z 1] times this matrix, stored
    // row by row (so it is also OpenGL's column-major layout). Identity for anything else.
    bool HasTransform = false;
    std::array<float, 16> Transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    std::array<float, 5> ColorScale{{0, 0, 0, 0, 0}}; // r, g, b, hemi, sun as stored
    std::array<float, 5> ColorBias{{0, 0, 0, 0, 0}};

    std::vector<std::uint32_t> Children; // hierarchies and LODs (chunk 10)
    std::vector<LevelLodCorner> LodCorners; // a LOD's billboard, 32 corners (chunk 11)

    // What is drawn: the triangle list Indices[DrawIndexOffset, +DrawIndexCount) of IndexBuffer,
    // each index added to VertexOffset, all inside the vertex buffer; set only for the types that
    // are drawn (normal, progressive at its finest window, trees) whose references all hold.
    bool Drawn = false;
    std::uint32_t DrawIndexOffset = 0;
    std::uint32_t DrawIndexCount = 0;
    std::uint32_t DrawVertexCount = 0; // the vertices those indices reach: the largest + 1
};

// The reading status (ReadStatus: Path is the `level` file read; Refused for another version,
// Malformed without a header chunk, TooLarge past the size a level file is read up to) and the
// level's content.
struct LevelData : ReadStatus {
    std::uint16_t Version = 0;
    std::uint16_t Quality = 0;
    std::vector<LevelShader> Shaders;
    std::vector<LevelVisual> Visuals;

    bool GeometryRead = false; // level.geom was there and began with its header
    bool GeometryMissing = false; // there was no level.geom at all: nothing can be drawn
    std::vector<LevelVertexBuffer> VertexBuffers;
    std::vector<LevelIndexBuffer> IndexBuffers;
    std::vector<LevelSwi> Swis;

    // The visuals drawn and their triangles.
    std::size_t drawnVisuals() const;
    std::uint64_t drawnTriangles() const;
};

// Why a level read without its level.geom draws nothing: its warning, and the reason every front
// end gives for refusing to draw or write it.
constexpr const char* kLevelGeometryMissing = "level.geom is missing: nothing to draw";

// Reads a level from its two files' bytes; geom may be null (missing level.geom). Bad bytes
// never throw nor assert: what cannot be read is left out with a warning (naming the visual's
// index where one is concerned), and memory follows the bytes there are, never a count they
// claim. Status is Refused for a version other than 14 and Malformed without a header chunk.
LevelData parseLevel(ByteSource& level, ByteSource* geom);

// Whether the file starts with a level file's header chunk: id 1, four bytes long (a model's
// header chunk has the same id but is longer).
bool startsLikeLevelFile(const std::string& path);

// The folder of a level given as its folder, its `level` file or its `level.geom` file (trailing
// slashes dropped); empty when path is none of these. A folder is a level's when it holds a
// `level` file and either `level.geom` or a `level` file that starts like one
// (startsLikeLevelFile).
std::string levelFolderOf(const std::string& path);

// Reads the level in folder (its `level` and `level.geom`). NotFound when folder has no `level`,
// CannotOpen (with the system's reason) when it cannot be read; a missing or unreadable
// level.geom is a warning.
LevelData readLevelFolder(const std::string& folder);

// The game tree a level folder lies in: the nearest folder named "levels" (any letter case)
// above it, whose parent is the tree's root. Its "textures" folder and "shaders.xr" file (any
// letter case) are given when the root holds them; empty strings otherwise.
// Meshes is left empty.
GameTree findLevelGameTree(const std::string& levelFolder);
