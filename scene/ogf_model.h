#pragma once

// The model the viewer draws: the GL client arrays render/ builds from the parsed data
// (ogf/ogf_parse.h), and the GL textures the texture set handed out for its meshes.

#include "ogf/ogf_parse.h"
#include "gamedata/shader_class.h"
#include "anim/render_vertex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteSource;
class TextureProvider;

// One mesh. Its arrays are one entry (Normals: one normal) longer than their count; the extra
// entry is zero. A model bound for its report only (TOGFModel::bind without drawArrays) has none.
struct TMaterial {
    std::vector<std::uint32_t> Indices; // IndexCount + 1 entries
    std::int32_t IndexCount = 0;        // the indices the draw uses
    RawVector<TRenderVertex> Vertices; // VertexCount + 1
    std::int32_t VertexCount = 0;
    std::uint32_t Texture = 0; // GL texture name, 0 when the texture did not load
    // X, Y, Z of each vertex's normal: (VertexCount + 1) x 3 floats, the last three 0; empty when
    // the vertex format holds no normal.
    RawVector<float> Normals;
    std::uint32_t Format = 0; // the vertex format as the file stores it
    std::string TextureName;  // as the file gives it, up to its first zero byte
    std::string ShaderName;   // the name after the texture name's zero byte, up to the next one
    // How the frame draws the mesh (from ShaderName; Opaque until the Open command classifies
    // it), and the middle of its bounds, by which blended meshes are sorted.
    ShaderDraw Draw;
    float Centre[3] = {0.0f, 0.0f, 0.0f};
    // The index count as the file stores it. A progressive mesh draws only its finest slide
    // window, so IndexCount may be less.
    std::int32_t StoredIndexCount = 0;
    // The largest index drawn, found as the indices are widened; 0 without indices.
    std::uint32_t IndexMax = 0;
    // Hidden by the user (the "model" section's check boxes, --hide-mesh): neither drawn nor
    // framed.
    bool Hidden = false;
};

// What became of one file: how it was read (OgfModelData's status), and
// whether it starts with the header chunk of an .ogf model of version 4. The loader reads any
// file along its layout all the same; ModelHeader only tells the user what it is.
struct LoadResult : ReadStatus {
    bool ModelHeader = false;
};

// The one model the viewer shows: every mesh its file holds, up to kMaxOgfMeshBlocks.
class TOGFModel {
public:
    // Makes an empty model. The camera a new model is first seen with is the Open command's
    // business (resetCameraForNewModel).
    TOGFModel() = default;
    virtual ~TOGFModel();

    TOGFModel(const TOGFModel&) = delete;
    TOGFModel& operator=(const TOGFModel&) = delete;

    // Reads an .ogf file (parseOgfFile, the file opened once) and binds it into this freshly
    // constructed model: the textures come from textures, looked up under texturePath. Tells
    // nothing: what the reader met (its notes of an unrecognised vertex format among them) is in
    // Data->Reports, for the viewer's report (viewer/document.h) to tell.
    LoadResult LoadFromFile(const std::string& fileName, const std::string& texturePath,
                            TextureProvider& textures);
    // The same for the .ogf bytes of source (parseOgf).
    void loadFromSource(ByteSource& source, const std::string& texturePath,
                        TextureProvider& textures);
    // Builds the draw arrays of every mesh of data into this freshly constructed model and asks
    // textures (under the root it has) for the texture of every mesh block whose texture name
    // was read, in the order of the file. Tells nothing. Without drawArrays (a model opened for
    // its report only) each mesh gets its names, counts and format (describeMaterial) and its
    // texture, but no arrays: such a model cannot be drawn or framed.
    void bind(std::shared_ptr<const OgfModelData> data, TextureProvider& textures,
              bool drawArrays = true);

    // The meshes, in the order they were read; two empty entries before the first load. Entries
    // from MeshCount on are not in use.
    std::vector<TMaterial> Materials = std::vector<TMaterial>(2);
    std::int32_t MeshCount = 0;
    // What the file holds, as read; null before the first load. Materials[i] is drawn from
    // Data->Meshes[i].
    std::shared_ptr<const OgfModelData> Data;
};

// Fills material's draw arrays from mesh: the vertices with V negated, the normals, and the drawn
// indices widened, each array one entry longer than its count with a zero last entry; and what
// describeMaterial gives. Texture is left as it is.
void buildMaterial(const OgfMesh& mesh, TMaterial& material);
// Gives material mesh's names, format and counts (VertexCount, IndexCount, StoredIndexCount,
// IndexMax) with no draw arrays: Vertices, Normals and Indices are left empty.
void describeMaterial(const OgfMesh& mesh, TMaterial& material);
// Writes count vertices from positions (X, Y, Z a vertex) and uvs (U, V as stored) into out with
// V negated: also what a posed mesh's positions are drawn through.
void buildRenderVertices(const float* positions, const float* uvs, std::size_t count,
                         TRenderVertex* out);
