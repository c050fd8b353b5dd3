#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/ogf_parse.h"

class ByteSource;
class MeshReadObserver;
class MessageSink;
class TextureProvider;

// One drawable vertex, in the exact layout the GL client arrays read: the vertex array from X
// and the texture-coordinate array from U, both with a stride of 20 bytes.
struct TRenderVertex {
    float X;
    float Y;
    float Z;
    float U;
    float V; // the file's V with its sign flipped
};
static_assert(sizeof(TRenderVertex) == 20, "TRenderVertex must be 20 packed bytes");
static_assert(offsetof(TRenderVertex, X) == 0, "X at 0");
static_assert(offsetof(TRenderVertex, Y) == 4, "Y at 4");
static_assert(offsetof(TRenderVertex, Z) == 8, "Z at 8");
static_assert(offsetof(TRenderVertex, U) == 12, "U at 12");
static_assert(offsetof(TRenderVertex, V) == 16, "V at 16");

// One mesh. Its arrays are one entry (Normals: one normal) longer than their count; the extra
// entry is zero.
struct TMaterial {
    std::vector<std::uint32_t> Indices; // IndexCount + 1 entries
    std::int32_t IndexCount = 0;        // the indices the draw uses
    std::vector<TRenderVertex, DefaultInitAllocator<TRenderVertex>> Vertices; // VertexCount + 1
    std::int32_t VertexCount = 0;
    std::uint32_t Texture = 0; // GL texture name, 0 when the texture did not load
    // X, Y, Z of each vertex's normal: (VertexCount + 1) x 3 floats, the last three 0; empty when
    // the vertex format holds no normal.
    std::vector<float, DefaultInitAllocator<float>> Normals;
    std::uint32_t Format = 0; // the vertex format as the file stores it
    std::string TextureName;  // as the file gives it, up to its first zero byte
    // The index count as the file stores it. A progressive mesh draws only its finest slide
    // window, so IndexCount may be less.
    std::int32_t StoredIndexCount = 0;
    // The largest index drawn, found as the indices are widened; 0 without indices.
    std::uint32_t IndexMax = 0;
};

// A mesh's index block as the file stores it, alive only while the mesh is read.
struct TIndices {
    std::int32_t Count = 0;
    std::vector<std::uint16_t> Items; // Count + 1 entries, the last 0
};

struct LoadResult {
    LoadStatus Status = LoadStatus::Read;
    std::string Error; // why the file could not be opened, for the user
    // Read: whether the file starts with the header chunk of an .ogf model of version 4. The
    // loader reads any file along its layout all the same; this only tells the user what it is.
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

    // Reads an .ogf file into this freshly constructed model, asking textures for each mesh's
    // texture and telling messages of an unrecognised vertex format (once for each value, for at
    // most kMaxOgfFormatMessages values).
    // observer, when given, is told of each mesh block that was accepted or refused, and of what
    // the reader left unread (model/mesh_read_observer.h).
    LoadResult LoadFromFile(const std::string& fileName, const std::string& texturePath,
                            TextureProvider& textures, MessageSink& messages,
                            MeshReadObserver* observer = nullptr);
    // Binds the parsed data of a file into this freshly constructed model: as LoadFromFile does
    // once the file is read.
    void bind(std::shared_ptr<const OgfModelData> data, const std::string& texturePath,
              TextureProvider& textures, MessageSink& messages,
              MeshReadObserver* observer = nullptr);

    // Reads the .ogf bytes of source into this freshly constructed model, as LoadFromFile does
    // once the file is open. Bad bytes never fail the load nor throw: a mesh that is cut short,
    // breaks a length or count limit, names a vertex past its last or needs more memory than
    // kMaxOgfMeshBytes (or than there is) is left out, and the model then holds fewer meshes
    // (none when the file head itself is cut short). A walk along children whose size points
    // outside their parent ends there. observer as for LoadFromFile.
    void loadFromSource(ByteSource& source, const std::string& texturePath,
                        TextureProvider& textures, MessageSink& messages,
                        MeshReadObserver* observer = nullptr);

    // The meshes, in the order they were read; two empty entries before the first load. Entries
    // from MeshCount on are not in use.
    std::vector<TMaterial> Materials = std::vector<TMaterial>(2);
    std::int32_t MeshCount = 0;
    // What the file holds, as read; null before the first load. Materials[i] is drawn from
    // Data->Meshes[i].
    std::shared_ptr<const OgfModelData> Data;
};

// Fills material's draw arrays from mesh: the vertices with V negated, the normals, and the drawn
// indices widened, each array one entry longer than its count with a zero last entry.
void buildMaterial(const OgfMesh& mesh, TMaterial& material);
