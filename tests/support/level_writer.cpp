/*
 * Turns a TestLevel description into the bytes of a level file and its geometry file, and builds
 * two such descriptions: a small one covering the kinds of visual and vertex layout, and a large
 * one for volume. Byte helpers append little-endian values to a vector, and each chunk's body is
 * finished before its header is written, because the header holds the size. Visuals refer to
 * shaders, buffers, window records and each other by position, so the order in which the builders
 * append things is part of the data. Geometry comes first, bounds are fitted to it next, and
 * parents are fitted around their children last.
 */
#include "tests/support/level_writer.h"

#include "tests/support/file_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

void u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
// Writes the low byte first: 0x1234 becomes 34 12.
void u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void s16(Bytes& out, int v) {
    // Values out of range stick at the ends and do not wrap: 40000 is stored as 32767, not as a
    // negative number.
    v = std::max(-32768, std::min(32767, v));
    u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
}
void u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
void f32(Bytes& out, float v) {
    // Copies the bit pattern; a cast would convert the number to an integer.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(out, bits);
}
// The size counts the body alone, without the eight bytes of id and size before it. Nested chunks
// come from passing a finished body that holds chunks itself.
void chunk(Bytes& out, std::uint32_t id, const Bytes& body) {
    u32(out, id);
    u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Maps -1..1 to 0..255, rounding down: -1 gives 0, 0 gives 127 and 1 gives 255. Values beyond are
// clamped.
std::uint8_t unitToByte(float n) {
    const float v = std::floor((n + 1.0f) * 127.5f);
    return static_cast<std::uint8_t>(std::max(0.0f, std::min(255.0f, v)));
}
// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 128. Values beyond are clamped.
std::uint8_t fractionByte(float f) {
    return static_cast<std::uint8_t>(std::max(0.0f, std::min(255.0f, std::round(f * 255.0f))));
}
// A direction as a D3DCOLOR (bytes B, G, R, A).
void d3dDirection(Bytes& out, const float* n, std::uint8_t alpha) {
    // The components go in reverse, z, y, x, because a D3DCOLOR stores blue first; the alpha byte
    // is free for another value.
    u8(out, unitToByte(n[2]));
    u8(out, unitToByte(n[1]));
    u8(out, unitToByte(n[0]));
    u8(out, alpha);
}

// Element (stream 0, offset, type, method 0, usage, index).
void element(Bytes& out, std::uint16_t offset, std::uint8_t type, std::uint8_t usage,
             std::uint8_t index) {
    // Eight bytes an element, the same size as the end marker that closes the list.
    u16(out, 0);
    u16(out, offset);
    u8(out, type);
    u8(out, 0);
    u8(out, usage);
    u8(out, index);
}

// Writes what a reader needs to find each field in a vertex. Raw elements go out as given, which
// allows declarations that none of the layouts has; the end marker follows in both cases.
void declaration(Bytes& out, const TestLevelVertexBuffer& buffer) {
    if (buffer.UseRawElements) {
        for (const auto& raw : buffer.RawElements) {
            out.insert(out.end(), raw.begin(), raw.end());
        }
    } else {
        // The offsets must follow the order and sizes that vertex() writes. Lightmapped, for
        // example, is 12 bytes of position, three 4-byte directions up to 24, the base UV at 24
        // and the lightmap UV at 28, 32 in all.
        switch (buffer.Layout) {
        case TestLevelLayout::Lightmapped:
            element(out, 0, 2, 0, 0);
            element(out, 12, 4, 3, 0);
            element(out, 16, 4, 6, 0);
            element(out, 20, 4, 7, 0);
            element(out, 24, 6, 5, 0);
            element(out, 28, 6, 5, 1);
            break;
        case TestLevelLayout::VertexColoured:
            element(out, 0, 2, 0, 0);
            element(out, 12, 4, 3, 0);
            element(out, 16, 4, 6, 0);
            element(out, 20, 4, 7, 0);
            element(out, 24, 4, 10, 0);
            element(out, 28, 6, 5, 0);
            break;
        case TestLevelLayout::Tree:
            element(out, 0, 2, 0, 0);
            element(out, 12, 4, 3, 0);
            element(out, 16, 4, 6, 0);
            element(out, 20, 4, 7, 0);
            element(out, 24, 7, 5, 0);
            break;
        case TestLevelLayout::Float2Uv:
            element(out, 0, 2, 0, 0);
            element(out, 12, 2, 3, 0);
            element(out, 24, 1, 5, 0);
            break;
        }
    }
    // The end marker: stream 0xFF, type UNUSED.
    u16(out, 0xFF);
    u16(out, 0);
    u8(out, 17);
    u8(out, 0);
    u8(out, 0);
    u8(out, 0);
}

// Base UV of the SHORT2 layouts: the integer part of uv·1024, the fraction in a byte.
void splitBaseUv(float value, int& whole, std::uint8_t& fraction) {
    // Works in steps of 1/1024. A value of 1.5 steps gives whole 1 and fraction 128; -0.5 steps
    // gives whole -1 and the same 128, since floor keeps the fraction from going negative.
    const float scaled = value * 1024.0f;
    whole = static_cast<int>(std::floor(scaled));
    fraction = fractionByte(scaled - static_cast<float>(whole));
    // Rounding lifts fractions from about 0.998 to 255; those still below 0.999 are put back to
    // 254, so 0.9985 gives 254 and 0.9995 keeps 255.
    if (fraction == 255 && scaled - whole < 0.999f) {
        fraction = 254;
    }
}

// Writes one vertex in the layout that declaration() describes. A change to a field's size or
// place has to be made in both.
void vertex(Bytes& out, TestLevelLayout layout, const TestLevelVertex& v) {
    for (float p : v.Position) {
        f32(out, p);
    }
    // This layout stores plain floats for normal and UV and has no room for the packed fields, so
    // it ends here.
    if (layout == TestLevelLayout::Float2Uv) {
        for (float n : v.Normal) {
            f32(out, n);
        }
        f32(out, v.Uv[0]);
        f32(out, v.Uv[1]);
        return;
    }
    // The hemi value travels in the spare alpha byte of the normal.
    const std::uint8_t hemi = fractionByte(v.Hemi);
    d3dDirection(out, v.Normal, hemi);
    // Each vertex gets the same tangent along +X and binormal along +Z, whatever its normal is.
    const float tangent[3] = {1, 0, 0};
    const float binormal[3] = {0, 0, 1};
    if (layout == TestLevelLayout::Tree) {
        d3dDirection(out, tangent, 0);
        d3dDirection(out, binormal, 0);
        // Trees store UV in steps of 1/2048 with no fraction byte: 0.5 becomes 1024, and values
        // from 16 up are clamped by s16.
        s16(out, static_cast<int>(std::lround(v.Uv[0] * 2048.0f)));
        s16(out, static_cast<int>(std::lround(v.Uv[1] * 2048.0f)));
        s16(out, static_cast<int>(std::lround(v.Wind * 2048.0f)));
        // Fills the fourth short, which completes the 32 bytes.
        s16(out, 0);
        return;
    }
    int wholeU, wholeV;
    std::uint8_t fracU, fracV;
    splitBaseUv(v.Uv[0], wholeU, fracU);
    splitBaseUv(v.Uv[1], wholeV, fracV);
    // The fraction of U goes in the tangent's alpha and that of V in the binormal's; the whole
    // parts follow as shorts.
    d3dDirection(out, tangent, fracU);
    d3dDirection(out, binormal, fracV);
    // The colour has to come before the UV, as the declaration puts it at 24 and the UV at 28.
    if (layout == TestLevelLayout::VertexColoured) {
        u8(out, v.Color[2]);
        u8(out, v.Color[1]);
        u8(out, v.Color[0]);
        u8(out, v.Color[3]);
    }
    s16(out, wholeU);
    s16(out, wholeV);
    if (layout == TestLevelLayout::Lightmapped) {
        // A lightmap UV of 0.5 becomes 16384, while 1.0 would be 32768 and is clamped to 32767.
        s16(out, static_cast<int>(std::lround(v.LightmapUv[0] * 32768.0f)));
        s16(out, static_cast<int>(std::lround(v.LightmapUv[1] * 32768.0f)));
    }
}

// Each layout takes 32 bytes a vertex. The figure only sizes a reserve, so it does not affect the
// bytes written.
std::uint32_t strideOf(TestLevelLayout layout) {
    return layout == TestLevelLayout::Float2Uv ? 32 : 32;
}

// Builds a visual's body from a fixed header and the optional chunks its fields ask for. The flags
// alone decide: Type is written as given and not checked against them, so a visual with mismatched
// parts can be made.
Bytes visualBody(const TestLevelVisual& visual) {
    Bytes body;
    Bytes header;
    u8(header, 4);
    u8(header, visual.Type);
    u16(header, visual.Shader);
    for (float v : visual.BoxMin) f32(header, v);
    for (float v : visual.BoxMax) f32(header, v);
    for (float v : visual.SphereCenter) f32(header, v);
    f32(header, visual.SphereRadius);
    chunk(body, 1, header);
    if (!visual.Children.empty()) {
        Bytes children;
        u32(children, static_cast<std::uint32_t>(visual.Children.size()));
        for (std::uint32_t c : visual.Children) u32(children, c);
        chunk(body, 10, children);
    }
    if (visual.HasLod) {
        Bytes lod;
        // Eight facets of four corners, 28 bytes each. The corners go top left, top right, bottom
        // right, bottom left around the sphere's centre, so the bounds must be set before writing.
        for (int corner = 0; corner < 32; ++corner) {
            const int facet = corner / 4;
            const float x = visual.SphereCenter[0] + ((corner % 4 == 1 || corner % 4 == 2) ? 1.f : -1.f);
            const float y = visual.SphereCenter[1] + (corner % 4 < 2 ? 1.f : -1.f);
            f32(lod, x);
            f32(lod, y);
            f32(lod, visual.SphereCenter[2]);
            // The facets stand in the same place and differ in U alone, from 0 for the first to
            // 0.875 for the eighth.
            f32(lod, facet * 0.125f);
            f32(lod, corner % 4 < 2 ? 0.f : 1.f);
            u32(lod, 0x80404040u);
            u8(lod, 200);
            u8(lod, 0);
            u8(lod, 0);
            u8(lod, 0);
        }
        chunk(body, 11, lod);
    }
    if (visual.HasTransform) {
        Bytes tree;
        for (float v : visual.Transform) f32(tree, v);
        for (int i = 0; i < 10; ++i) f32(tree, 0.5f);
        chunk(body, 12, tree);
    }
    if (!visual.Windows.empty()) {
        Bytes swi;
        // The same record as in the geometry file: four zero words, the number of windows, then
        // eight bytes a window.
        for (int i = 0; i < 4; ++i) u32(swi, 0);
        u32(swi, static_cast<std::uint32_t>(visual.Windows.size()));
        for (const TestLevelWindow& w : visual.Windows) {
            u32(swi, w.IndexOffset);
            u16(swi, w.Triangles);
            u16(swi, w.Vertices);
        }
        chunk(body, 6, swi);
    }
    if (visual.HasSwiRecord) {
        Bytes record;
        // A position in the level's Swis, so several visuals can share one set of windows.
        u32(record, visual.SwiRecord);
        chunk(body, 20, record);
    }
    if (visual.HasGeometry) {
        Bytes geometry;
        // Six numbers in order: vertex buffer, first vertex, vertex count, index buffer, first
        // index, index count.
        for (std::uint32_t v : visual.Geometry) u32(geometry, v);
        chunk(body, 21, geometry);
    }
    return body;
}

// Multiplies a row vector by the matrix, so the translation sits in elements 12 to 14.
void transformPoint(const std::array<float, 16>& m, const float* p, float* out) {
    for (int c = 0; c < 3; ++c) {
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    }
}

} // namespace

std::vector<std::uint8_t> writeTestLevelFile(const TestLevel& level) {
    Bytes out;
    Bytes header;
    u16(header, level.Version);
    u16(header, 1);
    chunk(out, 1, header);
    // The compiler's order: visuals before the shader list.
    Bytes visuals;
    for (std::size_t i = 0; i < level.Visuals.size(); ++i) {
        // The chunk id is the visual's position in the list, the number by which Children name it.
        chunk(visuals, static_cast<std::uint32_t>(i), visualBody(level.Visuals[i]));
    }
    chunk(out, 3, visuals);
    Bytes shaders;
    // The count comes first, then the names, each ended by a zero byte. Visuals name a shader by
    // its position here.
    u32(shaders, static_cast<std::uint32_t>(level.Shaders.size()));
    for (const std::string& name : level.Shaders) {
        shaders.insert(shaders.end(), name.begin(), name.end());
        shaders.push_back(0);
    }
    chunk(out, 2, shaders);
    return out;
}

std::vector<std::uint8_t> writeTestGeomFile(const TestLevel& level) {
    Bytes out;
    Bytes header;
    u16(header, level.GeomVersion);
    u16(header, 0);
    chunk(out, 1, header);
    Bytes vbs;
    u32(vbs, static_cast<std::uint32_t>(level.VertexBuffers.size()));
    for (const TestLevelVertexBuffer& buffer : level.VertexBuffers) {
        declaration(vbs, buffer);
        // 0xFFFFFFFF means the true count. Another value is written as it stands, while the
        // vertices below still all follow, so the count can be made to disagree with the data.
        u32(vbs, buffer.CountField != 0xFFFFFFFFu
                     ? buffer.CountField
                     : static_cast<std::uint32_t>(buffer.Vertices.size()));
        vbs.reserve(vbs.size() + buffer.Vertices.size() * strideOf(buffer.Layout));
        for (const TestLevelVertex& v : buffer.Vertices) {
            vertex(vbs, buffer.Layout, v);
        }
    }
    chunk(out, 9, vbs);
    Bytes ibs;
    u32(ibs, static_cast<std::uint32_t>(level.IndexBuffers.size()));
    for (const auto& indices : level.IndexBuffers) {
        // Counts indices, not triangles.
        u32(ibs, static_cast<std::uint32_t>(indices.size()));
        for (std::uint16_t i : indices) u16(ibs, i);
    }
    chunk(out, 10, ibs);
    Bytes swis;
    u32(swis, static_cast<std::uint32_t>(level.Swis.size()));
    for (const auto& windows : level.Swis) {
        for (int i = 0; i < 4; ++i) u32(swis, 0);
        u32(swis, static_cast<std::uint32_t>(windows.size()));
        for (const TestLevelWindow& w : windows) {
            u32(swis, w.IndexOffset);
            u16(swis, w.Triangles);
            u16(swis, w.Vertices);
        }
    }
    chunk(out, 11, swis);
    return out;
}

bool writeTestLevelFolder(const std::string& folder, const TestLevel& level) {
    // The geometry file is written only when the level file succeeded; writeBytes makes the
    // folder.
    return writeBytes(folder + "/level", writeTestLevelFile(level)) &&
           writeBytes(folder + "/level.geom", writeTestGeomFile(level));
}

// Fits a visual's box and sphere to the vertices it draws. Geometry must already be filled in, and
// the vertices must be in their final places, or the bounds go stale.
void fitTestVisualBounds(const TestLevel& level, TestLevelVisual& visual) {
    // LOD and hierarchy visuals without geometry keep their bounds; the builders fit those to the
    // children.
    if (!visual.HasGeometry) {
        return;
    }
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    const TestLevelVertexBuffer& vb = level.VertexBuffers[visual.Geometry[0]];
    for (std::uint32_t v = 0; v < visual.Geometry[2]; ++v) {
        float p[3];
        // The transform is applied whether or not HasTransform is set, so the bounds are in the
        // level's coordinates for trees too.
        transformPoint(visual.Transform, vb.Vertices[visual.Geometry[1] + v].Position, p);
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    }
    float radius = 0;
    for (int c = 0; c < 3; ++c) {
        visual.BoxMin[c] = lo[c];
        visual.BoxMax[c] = hi[c];
        visual.SphereCenter[c] = (lo[c] + hi[c]) * 0.5f;
        radius += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    }
    // Half the box's diagonal, so the sphere passes through the box's corners: a flat 8 x 8 patch
    // gives sqrt(128) / 2, about 5.66.
    visual.SphereRadius = std::sqrt(radius) * 0.5f;
}

// Appends a flat square grid of (cells + 1)² vertices and 6·cells² indices: 2 cells give 9 and 24.
// The vertices go after those in the buffer, but the indices count from the patch's own first
// vertex, so a visual must store that vertex as its offset. cells must be above 0 and at most 255
// for 16-bit indices.
void appendTestPatch(TestLevelVertexBuffer& buffer, std::vector<std::uint16_t>& indices, float x0,
                     float z0, float size, float height, int cells) {
    const int side = cells + 1;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            TestLevelVertex v;
            const float fx = static_cast<float>(i) / cells;
            const float fz = static_cast<float>(j) / cells;
            v.Position[0] = x0 + fx * size;
            v.Position[1] = height;
            v.Position[2] = z0 + fz * size;
            // The base UV runs 0..4 over the patch, so it repeats and has whole parts, while the
            // lightmap UV covers 0..1 once.
            v.Uv[0] = fx * 4.0f;
            v.Uv[1] = fz * 4.0f;
            v.LightmapUv[0] = fx;
            v.LightmapUv[1] = fz;
            v.Hemi = 0.5f + 0.5f * fx;
            v.Color[0] = static_cast<std::uint8_t>(128 + 127 * fx);
            v.Color[1] = static_cast<std::uint8_t>(128 + 127 * fz);
            v.Color[2] = 200;
            v.Color[3] = 255;
            buffer.Vertices.push_back(v);
        }
    }
    // Counter-clockwise seen from above (+y) in the file's own coordinates, like the normal.
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // The cell's corners: b is next to a along X, c next to a along Z, d opposite a.
            const auto a = static_cast<std::uint16_t>(j * side + i);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + side);
            const auto d = static_cast<std::uint16_t>(c + 1);
            for (std::uint16_t index : {a, c, b, b, c, d}) {
                indices.push_back(index);
            }
        }
    }
}

TestLevel makeCoverageTestLevel() {
    TestLevel level;
    level.Shaders = {"",
                     "default/crete\\crete_roof1,lmap#1_1,lmap#1_2",
                     "def_shaders\\def_vertex/ston\\ston_beton04",
                     "flora\\leaf_wave/trees\\trees_elka",
                     "details\\lod/level_lods",
                     "levels\\agroprom_grass/terrain\\terrain_dom,terrain\\terrain_dom_lm"};
    level.VertexBuffers.resize(5);
    level.VertexBuffers[0].Layout = TestLevelLayout::Lightmapped;
    level.VertexBuffers[1].Layout = TestLevelLayout::VertexColoured;
    level.VertexBuffers[2].Layout = TestLevelLayout::Tree;
    level.VertexBuffers[3].Layout = TestLevelLayout::Lightmapped;
    level.VertexBuffers[4].Layout = TestLevelLayout::Float2Uv;
    level.IndexBuffers.resize(2);

    // Appends a patch and points the visual at it. The offsets are taken before the patch is added
    // and the counts from the growth after it, so patches can share buffers.
    auto addPatch = [&](std::size_t vb, std::size_t ib, float x0, float z0, float size, float y,
                        int cells, TestLevelVisual& visual) {
        TestLevelVertexBuffer& buffer = level.VertexBuffers[vb];
        std::vector<std::uint16_t>& indices = level.IndexBuffers[ib];
        const auto vertexOffset = static_cast<std::uint32_t>(buffer.Vertices.size());
        const auto indexOffset = static_cast<std::uint32_t>(indices.size());
        appendTestPatch(buffer, indices, x0, z0, size, y, cells);
        visual.HasGeometry = true;
        visual.Geometry[0] = static_cast<std::uint32_t>(vb);
        visual.Geometry[1] = vertexOffset;
        visual.Geometry[2] = static_cast<std::uint32_t>(buffer.Vertices.size()) - vertexOffset;
        visual.Geometry[3] = static_cast<std::uint32_t>(ib);
        visual.Geometry[4] = indexOffset;
        visual.Geometry[5] = static_cast<std::uint32_t>(indices.size()) - indexOffset;
    };

    level.Visuals.resize(8);
    // 0: normal, lightmapped; a patch of 2 cells (8 triangles).
    level.Visuals[0].Type = 0;
    level.Visuals[0].Shader = 1;
    addPatch(0, 0, -10, -10, 8, 0, 2, level.Visuals[0]);
    // 1: progressive, vertex-coloured: a patch of 4 cells (32 triangles) whose finest window is
    // its first 16 triangles, then coarser ones.
    level.Visuals[1].Type = 2;
    level.Visuals[1].Shader = 2;
    addPatch(1, 0, 2, -10, 8, 0.5f, 4, level.Visuals[1]);
    // Each window is first index, triangles, vertices. The last one starts at index 24, just after
    // the eight triangles of the second, and all stay within the patch's 96 indices.
    level.Visuals[1].Windows = {{0, 16, 25}, {0, 8, 25}, {24, 4, 25}};
    // 2 and 3: trees sharing one tree-layout patch of 3 cells (18 triangles), placed by matrices.
    TestLevelVisual tree;
    tree.Type = 7;
    tree.Shader = 3;
    addPatch(2, 0, -1, -1, 2, 0, 3, tree);
    // Goes over the whole buffer, which holds just this patch. The UVs shrink from 0..4 to 0..1
    // before the wind takes the new U, so the wind is 0..1 as well.
    for (TestLevelVertex& v : level.VertexBuffers[2].Vertices) {
        v.Uv[0] *= 0.25f;
        v.Uv[1] *= 0.25f;
        v.Wind = v.Uv[0];
    }
    tree.HasTransform = true;
    // Scale 2, a quarter turn about y, moved to (0, 1, 10): row vectors times this matrix.
    tree.Transform = {{0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 1, 10, 1}};
    level.Visuals[2] = tree;
    // The copy keeps the geometry, so both trees draw the same vertices and indices and differ in
    // matrix and windows.
    TestLevelVisual treePm = tree;
    treePm.Type = 11;
    treePm.HasSwiRecord = true;
    treePm.SwiRecord = 0;
    treePm.Transform = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 0, 10, 1}};
    level.Visuals[3] = treePm;
    // One record of two windows. Both begin at index 6, past the first cell; the larger ends at 6
    // + 30 = 36 of the patch's 54 indices.
    level.Swis = {{{6, 10, 16}, {6, 4, 16}}};
    // 4: LOD over both trees.
    level.Visuals[4].Type = 6;
    level.Visuals[4].Shader = 4;
    level.Visuals[4].Children = {2, 3};
    level.Visuals[4].HasLod = true;
    // 5: normal in the second lightmapped buffer and the second index buffer (`_lm` terrain):
    // a first patch of padding so that the offsets are not zero.
    {
        // This visual is thrown away and only its geometry stays: 4 vertices and 6 indices, which
        // become the offsets of visual 5.
        TestLevelVisual padding;
        addPatch(3, 1, 100, 100, 1, 0, 1, padding);
    }
    level.Visuals[5].Type = 0;
    level.Visuals[5].Shader = 5;
    addPatch(3, 1, -10, 2, 8, -0.5f, 2, level.Visuals[5]);
    // 6: hierarchy over the rest.
    level.Visuals[6].Type = 1;
    // The trees come in through the LOD, visual 4; visual 7 has no parent.
    level.Visuals[6].Children = {0, 1, 4, 5};
    // 7: float UVs.
    level.Visuals[7].Type = 0;
    level.Visuals[7].Shader = 2;
    addPatch(4, 1, 2, 2, 8, 0, 1, level.Visuals[7]);
    for (TestLevelVisual& visual : level.Visuals) {
        fitTestVisualBounds(level, visual);
    }
    // The LOD and the hierarchy enclose their children.
    for (int parent : {4, 6}) {
        TestLevelVisual& p = level.Visuals[static_cast<std::size_t>(parent)];
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (std::uint32_t c : p.Children) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], level.Visuals[c].BoxMin[k]);
                hi[k] = std::max(hi[k], level.Visuals[c].BoxMax[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            p.BoxMin[k] = lo[k];
            p.BoxMax[k] = hi[k];
            p.SphereCenter[k] = (lo[k] + hi[k]) * 0.5f;
        }
        // A fixed radius wide enough for both: the hierarchy's box has half a diagonal of about
        // 14.9.
        p.SphereRadius = 20;
    }
    return level;
}

namespace {

constexpr int kLargeGrid = 37;   // patches a row (the last row is cut at 1,300)
constexpr int kLargePatches = 1300;
// Gives 29² = 841 vertices and 1,568 triangles a patch.
constexpr int kLargeCells = 28;
constexpr float kLargePatchSide = kLargeLevelSide / kLargeGrid;

// Depends on the position alone, so adjoining patches get matching heights along their common
// edge. The result stays within -8..8.
float terrainHeight(float x, float z) {
    return 6.0f * std::sin(x * 0.02f) * std::cos(z * 0.017f) + 2.0f * std::sin(z * 0.05f + 1.0f);
}

// A cone of segments x rings quads (2·segments·rings triangles) standing on the origin.
void appendTreeMesh(TestLevelVertexBuffer& buffer, std::vector<std::uint16_t>& indices,
                    int segments, int rings) {
    // Where this mesh starts in a shared buffer; it is subtracted from the indices again, so they
    // count from the mesh's own first vertex.
    const auto first = static_cast<std::uint16_t>(buffer.Vertices.size());
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / rings;
        // Shrinks from 2.05 at the bottom to 0.05 at the top and so never reaches zero, which
        // would collapse the last ring to a point.
        const float radius = 2.0f * (1.0f - t) + 0.05f;
        // One column more than segments: the last repeats the first position with U = 1, so the
        // texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            const float a = 6.2831853f * s / segments;
            TestLevelVertex v;
            v.Position[0] = radius * std::cos(a);
            v.Position[1] = 1.0f + 6.0f * t;
            v.Position[2] = radius * std::sin(a);
            const float n[3] = {std::cos(a) * 0.95f, 0.31f, std::sin(a) * 0.95f};
            std::copy(n, n + 3, v.Normal);
            v.Uv[0] = static_cast<float>(s) / segments;
            v.Uv[1] = 1.0f - t;
            v.Hemi = 0.4f + 0.6f * t;
            v.Wind = t;
            buffer.Vertices.push_back(v);
        }
    }
    const int side = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto a = static_cast<std::uint16_t>(first + r * side + s);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + side);
            const auto d = static_cast<std::uint16_t>(c + 1);
            for (std::uint16_t index : {a, b, c, b, d, c}) {
                indices.push_back(static_cast<std::uint16_t>(index - first));
            }
        }
    }
}

} // namespace

TestLevel makeLargeTestLevel() {
    TestLevel level;
    level.Shaders = {"",
                     "levels\\generated/terrain\\terrain_grass,terrain\\terrain_grass_lm",
                     "default/crete\\crete_plates,lmap#1_1,lmap#1_2",
                     "def_shaders\\def_vertex/grnd\\grnd_earth",
                     "flora\\leaf_wave/trees\\trees_spruce",
                     "details\\lod/level_lods"};
    const int vertsPerPatch = (kLargeCells + 1) * (kLargeCells + 1);
    const std::size_t indicesPerPatch = 6u * kLargeCells * kLargeCells;
    // One buffer of each layout is open at a time, as the compiler fills them.
    int openBuffer[2] = {-1, -1}; // lightmapped, vertex-coloured
    int openIndices = -1;
    std::vector<std::uint32_t> statics;
    for (int p = 0; p < kLargePatches; ++p) {
        const int kind = p % 3; // 0 terrain (_lm), 1 concrete (lmap), 2 vertex-coloured
        const int layoutSlot = kind == 2 ? 1 : 0;
        // A reference into openBuffer, so that opening a buffer below is remembered for the next
        // patch of that layout.
        int& vb = openBuffer[layoutSlot];
        // Keeps a buffer to at most 65,535 vertices: 77 patches of 841 make 64,757, and a 78th
        // would go over.
        if (vb < 0 || level.VertexBuffers[static_cast<std::size_t>(vb)].Vertices.size() +
                              static_cast<std::size_t>(vertsPerPatch) > 65535) {
            level.VertexBuffers.emplace_back();
            level.VertexBuffers.back().Layout =
                kind == 2 ? TestLevelLayout::VertexColoured : TestLevelLayout::Lightmapped;
            level.VertexBuffers.back().Vertices.reserve(65535);
            vb = static_cast<int>(level.VertexBuffers.size() - 1);
        }
        // Keeps an index buffer under 1,048,576 indices, which is 222 patches of 4,704. The two
        // vertex layouts share the open one.
        if (openIndices < 0 ||
            level.IndexBuffers[static_cast<std::size_t>(openIndices)].size() + indicesPerPatch >=
                1048576) {
            level.IndexBuffers.emplace_back();
            openIndices = static_cast<int>(level.IndexBuffers.size() - 1);
        }
        // Taken only now, since the emplace_back calls above may move the buffers and leave
        // earlier references dangling.
        TestLevelVertexBuffer& buffer = level.VertexBuffers[static_cast<std::size_t>(vb)];
        std::vector<std::uint16_t>& indices = level.IndexBuffers[static_cast<std::size_t>(openIndices)];
        TestLevelVisual visual;
        // Types alternate by 2 and kinds by 3, so six patches in a row cover each pairing.
        visual.Type = p % 2 == 0 ? 0 : 2;
        visual.Shader = static_cast<std::uint16_t>(1 + kind);
        visual.HasGeometry = true;
        visual.Geometry[0] = static_cast<std::uint32_t>(vb);
        visual.Geometry[1] = static_cast<std::uint32_t>(buffer.Vertices.size());
        visual.Geometry[3] = static_cast<std::uint32_t>(openIndices);
        visual.Geometry[4] = static_cast<std::uint32_t>(indices.size());
        // Patches fill the grid row by row from the corner at minimum x and z: patch 40 is in
        // column 3 of row 1.
        const float x0 = -kLargeLevelSide / 2 + (p % kLargeGrid) * kLargePatchSide;
        const float z0 = -kLargeLevelSide / 2 + (p / kLargeGrid) * kLargePatchSide;
        const std::size_t firstVertex = buffer.Vertices.size();
        appendTestPatch(buffer, indices, x0, z0, kLargePatchSide, 0, kLargeCells);
        for (std::size_t v = firstVertex; v < buffer.Vertices.size(); ++v) {
            TestLevelVertex& vertex = buffer.Vertices[v];
            // The flat patch is raised in place, and the lightmap UV is spread over the whole
            // level instead of each patch.
            vertex.Position[1] = terrainHeight(vertex.Position[0], vertex.Position[2]);
            vertex.LightmapUv[0] = (vertex.Position[0] / kLargeLevelSide) + 0.5f;
            vertex.LightmapUv[1] = (vertex.Position[2] / kLargeLevelSide) + 0.5f;
            const auto shade = static_cast<std::uint8_t>(100 + 20 * vertex.Position[1]);
            vertex.Color[0] = shade;
            vertex.Color[1] = static_cast<std::uint8_t>(shade / 2 + 60);
            vertex.Color[2] = 40;
            vertex.Color[3] = 160;
        }
        visual.Geometry[2] = static_cast<std::uint32_t>(buffer.Vertices.size() - firstVertex);
        visual.Geometry[5] = static_cast<std::uint32_t>(indices.size()) - visual.Geometry[4];
        if (visual.Type == 2) {
            // The finest window is the whole patch, coarser ones the first half and quarter.
            const auto all = static_cast<std::uint16_t>(visual.Geometry[5] / 3);
            const auto vertices = static_cast<std::uint16_t>(visual.Geometry[2]);
            visual.Windows = {{0, all, vertices},
                              {0, static_cast<std::uint16_t>(all / 2), vertices},
                              {0, static_cast<std::uint16_t>(all / 4), vertices}};
        }
        // Has to follow the raising of the vertices and the counts in Geometry, as it reads both.
        fitTestVisualBounds(level, visual);
        // The size before push_back is the position the visual is about to take.
        statics.push_back(static_cast<std::uint32_t>(level.Visuals.size()));
        level.Visuals.push_back(visual);
    }

    // Two tree meshes in a tree buffer and an index buffer of their own.
    level.VertexBuffers.emplace_back();
    level.VertexBuffers.back().Layout = TestLevelLayout::Tree;
    const auto treeVb = static_cast<std::uint32_t>(level.VertexBuffers.size() - 1);
    level.IndexBuffers.emplace_back();
    const auto treeIb = static_cast<std::uint32_t>(level.IndexBuffers.size() - 1);
    // For each mesh: first vertex, vertex count, first index, index count.
    std::uint32_t treeMesh[2][4];
    for (int m = 0; m < 2; ++m) {
        TestLevelVertexBuffer& buffer = level.VertexBuffers[treeVb];
        std::vector<std::uint16_t>& indices = level.IndexBuffers[treeIb];
        treeMesh[m][0] = static_cast<std::uint32_t>(buffer.Vertices.size());
        treeMesh[m][2] = static_cast<std::uint32_t>(indices.size());
        // Both meshes have the same shape, 546 vertices and 1,000 triangles; only the second gets
        // windows.
        appendTreeMesh(buffer, indices, 20, 25);
        treeMesh[m][1] = static_cast<std::uint32_t>(buffer.Vertices.size()) - treeMesh[m][0];
        treeMesh[m][3] = static_cast<std::uint32_t>(indices.size()) - treeMesh[m][2];
    }
    // The progressive mesh's windows: finest whole, then half.
    level.Swis = {{{0, static_cast<std::uint16_t>(treeMesh[1][3] / 3),
                    static_cast<std::uint16_t>(treeMesh[1][1])},
                   {0, static_cast<std::uint16_t>(treeMesh[1][3] / 6),
                    static_cast<std::uint16_t>(treeMesh[1][1])}}};
    std::vector<std::uint32_t> trees;
    for (int t = 0; t < 100; ++t) {
        // Even trees use the first mesh, odd ones the second with its window record.
        const int m = t % 2;
        TestLevelVisual tree;
        tree.Type = m == 0 ? 7 : 11;
        tree.Shader = 4;
        tree.HasGeometry = true;
        tree.Geometry[0] = treeVb;
        tree.Geometry[1] = treeMesh[m][0];
        tree.Geometry[2] = treeMesh[m][1];
        tree.Geometry[3] = treeIb;
        tree.Geometry[4] = treeMesh[m][2];
        tree.Geometry[5] = treeMesh[m][3];
        if (m == 1) {
            tree.HasSwiRecord = true;
            tree.SwiRecord = 0;
        }
        // fmod scatters the trees without random numbers, so each run gives the same level; they
        // stay within 45% of the side from the middle.
        const float x = -kLargeLevelSide * 0.45f + std::fmod(t * 97.3f, kLargeLevelSide * 0.9f);
        const float z = -kLargeLevelSide * 0.45f + std::fmod(t * 53.9f + 17.0f, kLargeLevelSide * 0.9f);
        const float scale = 1.0f + 0.05f * (t % 7);
        const float a = 0.3f * t;
        tree.HasTransform = true;
        // A turn about y by a, scaled, with the position in the last row. Lowering by 1 makes up
        // for the mesh's lowest ring at y = 1, so a tree of scale 1 stands on the terrain.
        tree.Transform = {{scale * std::cos(a), 0, -scale * std::sin(a), 0, 0, scale, 0, 0,
                           scale * std::sin(a), 0, scale * std::cos(a), 0, x,
                           terrainHeight(x, z) - 1.0f, z, 1}};
        fitTestVisualBounds(level, tree);
        trees.push_back(static_cast<std::uint32_t>(level.Visuals.size()));
        level.Visuals.push_back(tree);
    }
    // Fits a parent's box around its children's boxes, with half the diagonal as radius. The
    // children must already be in level.Visuals with their bounds fitted, and there must be at
    // least one.
    const auto enclose = [&](TestLevelVisual& parent) {
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (std::uint32_t c : parent.Children) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], level.Visuals[c].BoxMin[k]);
                hi[k] = std::max(hi[k], level.Visuals[c].BoxMax[k]);
            }
        }
        float r2 = 0;
        for (int k = 0; k < 3; ++k) {
            parent.BoxMin[k] = lo[k];
            parent.BoxMax[k] = hi[k];
            parent.SphereCenter[k] = (lo[k] + hi[k]) / 2;
            r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
        }
        parent.SphereRadius = std::sqrt(r2) / 2;
    };
    for (int l = 0; l < 50; ++l) {
        TestLevelVisual lod;
        lod.Type = 6;
        lod.Shader = 5;
        // Pairs neighbours, so each LOD covers one tree of either type, and the 100 trees fill
        // exactly 50 LODs.
        lod.Children = {trees[2 * l], trees[2 * l + 1]};
        lod.HasLod = true;
        enclose(lod);
        level.Visuals.push_back(lod);
    }
    for (int h = 0; h < 50; ++h) {
        TestLevelVisual node;
        node.Type = 1;
        for (int c = 0; c < 26; ++c) {
            // 50 nodes of 26 take up the 1,300 patches exactly; a change to kLargePatches has to
            // be matched here.
            node.Children.push_back(statics[static_cast<std::size_t>(h * 26 + c)]);
        }
        enclose(node);
        level.Visuals.push_back(node);
    }
    return level;
}
