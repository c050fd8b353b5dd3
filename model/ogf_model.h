#pragma once

#include "model/shader_class.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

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

// A vector allocator that leaves elements made without a value (resize, or a vector of n)
// uninitialised instead of zeroing them: the reader writes every vertex and normal right after
// it makes room for them, so a zero-fill first would only cost a pass over the memory.
template <typename T> struct DefaultInitAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = DefaultInitAllocator<U>; };
    DefaultInitAllocator() = default;
    template <typename U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <typename U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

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
};

// What one model may take from a file: past these the reader stops or refuses, and says so
// through the observer (model/mesh_read_observer.h).
constexpr int kMaxOgfMeshBlocks = 4096;                 // blocks looked at, groups included
constexpr int kMaxOgfGroupDepth = 8;                    // groups inside groups below the top
constexpr std::uint64_t kMaxOgfMeshBytes = 1ull << 30;  // one mesh's arrays, read buffer included
constexpr std::uint64_t kMaxOgfModelBytes = 4ull << 30; // the arrays of all meshes kept
// "ident" boxes one file may show: one for each distinct unknown vertex format, up to this many.
constexpr std::size_t kMaxOgfFormatMessages = 8;

// The size of one vertex record of a vertex format the reader takes, 0 for any other format.
// Skinned: 0x12071980 or 1 (60 bytes), 0x240E3300 or 2 (64), 0x481C6600 or 3 (70), 0x5A237F80
// or 4 (76). Static: a vertex-declaration code of position 0x002 and one texture-coordinate set
// 0x100, with any of normal 0x010, diffuse 0x040 and specular 0x080 (20 to 40 bytes).
std::size_t vertexRecordSize(std::uint32_t format);

// A mesh's index block as the file stores it, alive only while the mesh is read.
struct TIndices {
    std::int32_t Count = 0;
    std::vector<std::uint16_t> Items; // Count + 1 entries, the last 0
};

enum class LoadStatus {
    Read,      // the file was read (it may still have given no mesh)
    NotFound,  // no file of that name: nothing read, the model stays empty
    CannotOpen // the file exists but could not be opened for reading
};

struct LoadResult {
    LoadStatus Status = LoadStatus::Read;
    std::string Error; // why the file could not be opened, for the user
    // Read: whether the file starts with the header chunk of an .ogf model of version 4. The
    // loader reads any file along its layout all the same; this only tells the user what it is.
    bool ModelHeader = false;
};

// Whether source starts with a header chunk (id 1, compressed bit ignored) whose body begins with
// the format version 4.
bool hasOgfModelHeader(ByteSource& source);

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
};
