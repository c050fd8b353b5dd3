// The .ogf reader. The file head gives three sizes: the children chunk's (S2), child 0's (S4)
// and, through the children chunk's id (S1), where the first mesh starts. The first mesh block is
// read at P1 + S1 + 3 and the second at P4 + S4 + 8 (unless child 0 fills the children chunk),
// each rigidly from its start as far as the file goes. The children after those two follow one
// another along the children chunk, each found from its own size field, and each read only
// within its own bytes; a size that points outside its parent ends the walk.
//
// A block is a mesh when its header block passes the mesh test; it is a group instead when, among
// its chunks after the 52-byte header block, a children chunk (id 9) comes before any texture
// chunk (id 2). A mesh of the layout has its texture chunk right after its header block, so no
// such mesh is ever taken for a group. A group's children are blocks in turn, read depth first.
//
// A mesh's vertex block is read in cache-sized pieces, its index block with one read. A
// progressive mesh carries a slide-window chunk (id 6) among the chunks after its indices:
// window 0, the finest level, names the indices drawn (its offset counts indices). Limits: kMaxOgfMeshBlocks blocks,
// kMaxOgfGroupDepth levels of groups, kMaxOgfMeshBytes for one mesh's arrays and
// kMaxOgfModelBytes for all of them; what passes a limit goes into the reports.
//
// The reader returns plain data (ogf/ogf_parse.h): it asks for no texture and shows no message.
#include "io/byte_source.h"
#include "io/chunk_cursor.h"
#include "io/file_byte_source.h"
#include "ogf/ogf_parse.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Vertex fields and indices are copied as the file stores them, little-endian.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the model reader assumes a little-endian machine"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeadBlockSize = 52;
constexpr std::size_t kMeshHeaderSize = 52;
// The mesh test: the header block's first integer is 1, or its second is 44.
constexpr std::int32_t kMeshHeaderFirst = 1;
constexpr std::int32_t kMeshHeaderSecond = 44;
// At most this many bytes of a texture name, and of a shader name, are kept; the rest of the
// texture chunk is skipped.
constexpr std::size_t kNameBufferSize = 1024;
constexpr std::size_t kTextureChunkRead = 2 * kNameBufferSize;

// Chunks inside a mesh block, each an id and a size followed by that many bytes.
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::int32_t kTextureChunk = 2;
constexpr std::int32_t kSlideWindowChunk = 6;
constexpr std::int32_t kChildrenChunk = 9;
// A search through a block's chunks looks at no more than this many; real meshes hold a handful.
constexpr int kMaxChunksLooked = 64;
// The slide-window chunk: four reserved integers and the window count, then 8 bytes a window.
constexpr std::size_t kSlideWindowHead = 20;
constexpr std::size_t kSlideWindowSize = 8;

// Skinned vertex formats, by long and short identifier.
constexpr std::uint32_t kSkinned1 = 0x12071980;
constexpr std::uint32_t kSkinned2 = 0x240E3300;
constexpr std::uint32_t kSkinned3 = 0x481C6600;
constexpr std::uint32_t kSkinned4 = 0x5A237F80;
// Static vertex-declaration bits, in the order their fields lie in a record.
constexpr std::uint32_t kDeclPosition = 0x002;
constexpr std::uint32_t kDeclNormal = 0x010;
constexpr std::uint32_t kDeclDiffuse = 0x040;
constexpr std::uint32_t kDeclSpecular = 0x080;
constexpr std::uint32_t kDeclTexture1 = 0x100;

constexpr std::size_t kFloat = 4;

struct VertexLayout {
    std::size_t RecordSize = 0;
    std::size_t Position = 0; // X, Y and Z, one float after the other
    bool HasNormal = false;
    std::size_t Normal = 0; // its X, Y and Z; meaningful when HasNormal
    std::size_t Uv = 0;     // U, then V
    int Links = 0;          // bone links; 0 for a static format
    std::size_t Bones = 0;  // one 32-bit bone id (one link), else Links 16-bit ids
    std::size_t Weights = 0; // Links - 1 floats
};

// A skinned record: bone indices, position, normal, tangent, binormal, weights, U and V (the
// one-link record keeps its bone index after them).
constexpr VertexLayout skinned(std::size_t recordSize, std::size_t position, std::size_t uv,
                               int links, std::size_t bones, std::size_t weights) {
    return {recordSize, position, true, position + 3 * kFloat, uv, links, bones, weights};
}

bool vertexLayout(std::uint32_t format, VertexLayout& layout) {
    switch (format) {
    case kSkinned1:
    case 1:
        layout = skinned(60, 0, 48, 1, 56, 0);
        return true;
    case kSkinned2:
    case 2:
        layout = skinned(64, 4, 56, 2, 0, 52);
        return true;
    case kSkinned3:
    case 3:
        layout = skinned(70, 6, 62, 3, 0, 54);
        return true;
    case kSkinned4:
    case 4:
        layout = skinned(76, 8, 68, 4, 0, 56);
        return true;
    default:
        break;
    }
    const std::uint32_t required = kDeclPosition | kDeclTexture1;
    const std::uint32_t optional = kDeclNormal | kDeclDiffuse | kDeclSpecular;
    if ((format & required) != required || (format & ~(required | optional)) != 0) {
        return false;
    }
    layout = VertexLayout{};
    layout.Position = 0;
    std::size_t size = 3 * kFloat;
    if (format & kDeclNormal) {
        layout.HasNormal = true;
        layout.Normal = size;
        size += 3 * kFloat;
    }
    if (format & kDeclDiffuse) {
        size += 4;
    }
    if (format & kDeclSpecular) {
        size += 4;
    }
    layout.Uv = size;
    layout.RecordSize = size + 2 * kFloat;
    return true;
}

// A position of the layout is a sum of 32-bit values. Formed in 64 bits, it is usable only when
// the 32-bit sum would not have wrapped; otherwise there is nothing there (-1 never seeks).
std::int64_t layoutPosition(std::int64_t sum) {
    if (sum < 0 || sum > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return sum;
}

// The string at bytes, ending at its first zero byte or after count bytes.
std::string stringUpToZero(const char* bytes, std::size_t count) {
    std::size_t length = 0;
    while (length < count && bytes[length] != '\0') {
        ++length;
    }
    return std::string(bytes, length);
}

// Writes count vertices' positions, normals (when the layout has them), texture coordinates and
// skin links from the records at raw into mesh's arrays from vertex `first` on, in one pass over
// the records.
// Records first .. first + count - 1 of a mesh of total records, read into raw, into the mesh's
// arrays. The values are the file's own little-endian bits, so on this machine each field is
// copied as it lies: three floats at a time as one 16-byte move whose fourth float the next
// vertex overwrites (the last vertex of the mesh takes exactly its three).
void convertRecords(const std::uint8_t* raw, std::size_t first, std::size_t count,
                    std::size_t total, const VertexLayout& layout, OgfMesh& mesh) {
    const std::size_t recordSize = layout.RecordSize;
    const std::uint8_t* const position = raw + layout.Position;
    const std::uint8_t* const uv = raw + layout.Uv;
    const std::uint8_t* const normal = raw + layout.Normal;
    float* const positions = mesh.Positions.data() + 3 * first;
    float* const uvs = mesh.Uvs.data() + 2 * first;
    float* const normals = layout.HasNormal ? mesh.Normals.data() + 3 * first : nullptr;
    // Every layout has at least four bytes after its position and normal.
    const std::size_t wide = first + count < total ? count : count - 1;
    if (normals) {
        for (std::size_t i = 0; i < wide; ++i) {
            const std::size_t at = i * recordSize;
            std::memcpy(positions + 3 * i, position + at, 16);
            std::memcpy(normals + 3 * i, normal + at, 16);
            std::memcpy(uvs + 2 * i, uv + at, 8);
        }
    } else {
        for (std::size_t i = 0; i < wide; ++i) {
            const std::size_t at = i * recordSize;
            std::memcpy(positions + 3 * i, position + at, 16);
            std::memcpy(uvs + 2 * i, uv + at, 8);
        }
    }
    for (std::size_t i = wide; i < count; ++i) {
        const std::size_t at = i * recordSize;
        std::memcpy(positions + 3 * i, position + at, 12);
        if (normals)
            std::memcpy(normals + 3 * i, normal + at, 12);
        std::memcpy(uvs + 2 * i, uv + at, 8);
    }
    const int links = layout.Links;
    if (links == 0) {
        return;
    }
    std::uint32_t* const bones = mesh.Bones.data() + static_cast<std::size_t>(links) * first;
    const std::uint8_t* const boneIds = raw + layout.Bones;
    if (links == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(bones + i, boneIds + i * recordSize, 4);
        }
        return;
    }
    const auto linkCount = static_cast<std::size_t>(links);
    float* const weights = mesh.Weights.data() + (linkCount - 1) * first;
    const std::uint8_t* const weightBytes = raw + layout.Weights;
    if (links == 2) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * recordSize;
            bones[2 * i] = decodeUint16(boneIds + at);
            bones[2 * i + 1] = decodeUint16(boneIds + at + 2);
            std::memcpy(weights + i, weightBytes + at, 4);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * recordSize;
        for (std::size_t k = 0; k < linkCount; ++k) {
            bones[linkCount * i + k] = decodeUint16(boneIds + at + 2 * k);
        }
        std::memcpy(weights + (linkCount - 1) * i, weightBytes + at, 4 * (linkCount - 1));
    }
}

// The largest of count indices; 0 for none.
std::uint32_t largestIndex(const std::uint16_t* items, std::size_t count) {
    std::size_t i = 0;
    std::uint16_t largest = 0;
#ifdef __SSE2__
    // Eight at a time: with the top bit flipped, unsigned order is the signed order SSE2 compares.
    const __m128i flip = _mm_set1_epi16(std::int16_t(0x8000));
    __m128i wide = flip; // 0 flipped
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(items + i));
        wide = _mm_max_epi16(wide, _mm_xor_si128(eight, flip));
    }
    alignas(16) std::uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(wide, flip));
    for (const std::uint16_t lane : lanes)
        largest = std::max(largest, lane);
#endif
    for (; i < count; ++i)
        largest = std::max(largest, items[i]);
    return largest;
}

// A mesh the reader took, before it goes into its entry: its arrays, and what they take.
struct ReadGeometry {
    OgfMesh Mesh;
    std::uint64_t Bytes = 0;
};

// The indices of the index block that the draw uses.
struct DrawnRange {
    std::uint64_t First = 0;
    std::uint64_t Count = 0;
};

// One read: the file head, then the meshes, groups and children it leads to.
class OgfLoader {
public:
    OgfLoader(OgfModelData& model, ByteSource& source) : m_model(model), m_reader(source) {}

    void load();
    // The meshes kept go into the model; the entries past them are dropped.
    void finish();

private:
    void readChildren(std::int64_t begin, std::int64_t end, int depth);
    void readBlock(std::int64_t position, std::int64_t end, int depth, bool layoutBlock);
    bool findGroupChildren(std::int64_t position, std::int64_t end, std::int64_t& childrenBegin,
                           std::int64_t& childrenEnd);
    bool findChunk(std::int64_t from, std::int64_t end, std::int32_t id, std::int64_t& body,
                   std::int64_t& size);
    void readMesh(std::int64_t position, std::int64_t end, int block, bool layoutBlock);
    bool readVertices(const VertexLayout& layout, std::int32_t count, ReadGeometry& geometry,
                      MeshReadEvent& refusal);
    bool readIndices(std::int32_t count, std::int32_t vertexCount, std::int64_t blockEnd,
                     const MeshReadEvent& mesh, ReadGeometry& geometry, MeshReadEvent& refusal);
    bool finestWindow(std::int64_t from, std::int64_t end, std::int32_t storedCount,
                      const MeshReadEvent& mesh, DrawnRange& range);
    bool readInt32At(std::int64_t position, std::int32_t& value);
    std::uint8_t* scratch(std::uint64_t bytes);
    void warn(ReadWarningKind kind, int block, std::int64_t position, std::int64_t value,
              std::int64_t limit);
    void report(OgfReport::Kind kind, const MeshReadEvent& event);

    OgfModelData& m_model;
    ByteReader m_reader;

    // The entries meshes go into; those from m_meshCount on are not in use.
    std::vector<OgfMesh> m_slots;
    std::int32_t m_meshCount = 0;
    int m_blocks = 0;       // blocks looked at so far
    bool m_stopped = false; // the block limit was reached: nothing more is read
    bool m_toldTooDeep = false;
    std::uint64_t m_modelBytes = 0; // what the kept meshes' arrays take
};

// The read buffer of the vertex blocks, kept from one mesh to the next and, up to
// kKeptScratchBytes, from one read to the next on the same thread: fresh pages would be faulted
// in and zeroed by the kernel on every read only to be overwritten by the read. A vertex block is
// read kRecordPieceBytes at a time (whole records), so that its records are converted from the
// cache rather than from memory.
constexpr std::uint64_t kKeptScratchBytes = 64u << 20;
constexpr std::size_t kRecordPieceBytes = 1024u << 10;
struct ScratchBuffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::uint64_t Size = 0;
};
thread_local ScratchBuffer t_scratch;

void OgfLoader::warn(ReadWarningKind kind, int block, std::int64_t position, std::int64_t value,
                     std::int64_t limit) {
    OgfReport entry;
    entry.What = OgfReport::Kind::Warning;
    entry.Warning.Kind = kind;
    entry.Warning.Block = block;
    entry.Warning.Position = position;
    entry.Warning.Value = value;
    entry.Warning.Limit = limit;
    m_model.Reports.push_back(std::move(entry));
}

void OgfLoader::report(OgfReport::Kind kind, const MeshReadEvent& event) {
    OgfReport entry;
    entry.What = kind;
    entry.Mesh = event;
    m_model.Reports.push_back(std::move(entry));
}

// Left uninitialised: every byte the reader uses is read into it first.
std::uint8_t* OgfLoader::scratch(std::uint64_t bytes) {
    if (bytes > t_scratch.Size) {
        t_scratch.Bytes.reset();
        t_scratch.Size = 0;
        t_scratch.Bytes.reset(new std::uint8_t[static_cast<std::size_t>(bytes)]);
        t_scratch.Size = bytes;
    }
    return t_scratch.Bytes.get();
}

bool OgfLoader::readInt32At(std::int64_t position, std::int32_t& value) {
    return m_reader.seek(position) && m_reader.readInt32(value);
}

void OgfLoader::finish() {
    m_slots.resize(static_cast<std::size_t>(m_meshCount));
    m_model.Meshes = std::move(m_slots);
}

void OgfLoader::load() {
    // The file head. Its string is never used, so it is moved past whatever its length; a
    // negative length or a head cut short leaves no mesh position to go by.
    std::int32_t unused = 0;
    std::int32_t stringLength = 0;
    if (!m_reader.skip(kHeadBlockSize) || !m_reader.readInt32(unused) ||
        !m_reader.readInt32(stringLength) || stringLength < 0 ||
        !m_reader.skip(static_cast<std::uint64_t>(stringLength))) {
        return;
    }
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    std::int32_t s4 = 0;
    if (!m_reader.readInt32(s1)) {
        return;
    }
    const auto p1 = static_cast<std::int64_t>(m_reader.position());
    // The block at P2 + S2 carries nothing the viewer draws, so it is never read here.
    if (!m_reader.readInt32(s2)) {
        return;
    }
    const auto p2 = static_cast<std::int64_t>(m_reader.position());
    if (!m_reader.readInt32(unused) || !m_reader.readInt32(s4)) {
        return;
    }
    const auto p4 = static_cast<std::int64_t>(m_reader.position());

    // The children chunk runs from P2 to P2 + S2; child 0's body from P4 to P4 + S4.
    const std::int64_t childrenEnd = p2 + s2;
    readBlock(layoutPosition(p1 + s1 + 3), std::min<std::int64_t>(p4 + s4, childrenEnd), 0, true);

    // The second mesh is there unless the first child ends where the children's block does.
    if (static_cast<std::int64_t>(s4) + 8 == s2 || m_stopped) {
        return;
    }
    const std::int64_t second = layoutPosition(p4 + s4 + 8);
    // Child 1's size, just before its body, bounds it and leads to the children after it.
    std::int32_t secondSize = -1;
    const bool sized = second >= 0 && readInt32At(second - 4, secondSize) && secondSize >= 0 &&
                       second + secondSize <= childrenEnd;
    readBlock(second, sized ? second + secondSize : childrenEnd, 0, true);
    if (sized) {
        readChildren(second + secondSize, childrenEnd, 0);
    }
}

// Children chunks one after another from begin: an id (not used), a size and that many bytes,
// each a mesh or a group. A size that points outside [begin, end) ends the walk.
void OgfLoader::readChildren(std::int64_t begin, std::int64_t end, int depth) {
    std::int64_t at = begin;
    while (!m_stopped && end - at >= static_cast<std::int64_t>(kChunkHeaderSize)) {
        std::int32_t size = 0;
        if (!readInt32At(at + 4, size) || size < 0 ||
            size > end - at - static_cast<std::int64_t>(kChunkHeaderSize)) {
            return;
        }
        const std::int64_t body = at + static_cast<std::int64_t>(kChunkHeaderSize);
        readBlock(body, body + size, depth, false);
        at = body + size;
    }
}

// The block at position, ending at end: a mesh, or a group whose children chunk leads to more
// blocks. The two blocks the file head locates (layoutBlock) are read as far as the file goes;
// any other block only within its own bytes.
void OgfLoader::readBlock(std::int64_t position, std::int64_t end, int depth, bool layoutBlock) {
    if (m_blocks >= kMaxOgfMeshBlocks) {
        m_stopped = true;
        warn(ReadWarningKind::TooManyBlocks, 0, position, 0, kMaxOgfMeshBlocks);
        return;
    }
    const int block = ++m_blocks;
    if (!layoutBlock) {
        m_reader.setEnd(static_cast<std::uint64_t>(end));
    }
    std::uint8_t header[kMeshHeaderSize];
    const bool isMesh =
        m_reader.seek(position) && m_reader.read(header, sizeof header) &&
        (decodeInt32(header) == kMeshHeaderFirst || decodeInt32(header + 4) == kMeshHeaderSecond);
    if (isMesh) {
        std::int64_t childrenBegin = 0;
        std::int64_t childrenEnd = 0;
        if (!findGroupChildren(position, end, childrenBegin, childrenEnd)) {
            readMesh(position, end, block, layoutBlock);
        } else if (depth >= kMaxOgfGroupDepth) {
            if (!m_toldTooDeep) {
                m_toldTooDeep = true;
                warn(ReadWarningKind::TooDeep, block, position, depth + 1, kMaxOgfGroupDepth);
            }
        } else {
            readChildren(childrenBegin, childrenEnd, depth + 1);
        }
    }
    m_reader.setEnd(m_reader.sourceSize());
}

// Whether the block at position is a group: among its chunks after the 52-byte header block, a
// children chunk (id 9) comes before any texture chunk (id 2). Every mesh block has its texture
// chunk first, so a mesh is never taken for a group.
bool OgfLoader::findGroupChildren(std::int64_t position, std::int64_t end,
                                  std::int64_t& childrenBegin, std::int64_t& childrenEnd) {
    std::int64_t at = position + static_cast<std::int64_t>(kMeshHeaderSize);
    for (int looked = 0; looked < kMaxChunksLooked; ++looked) {
        std::int32_t id = 0;
        std::int32_t size = 0;
        if (end - at < static_cast<std::int64_t>(kChunkHeaderSize) || !readInt32At(at, id) ||
            id == kTextureChunk || !m_reader.readInt32(size) || size < 0 ||
            size > end - at - static_cast<std::int64_t>(kChunkHeaderSize)) {
            return false;
        }
        at += static_cast<std::int64_t>(kChunkHeaderSize);
        if (id == kChildrenChunk) {
            childrenBegin = at;
            childrenEnd = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

// The first chunk with the given id among those from `from` on, each within [from, end).
bool OgfLoader::findChunk(std::int64_t from, std::int64_t end, std::int32_t id, std::int64_t& body,
                          std::int64_t& size) {
    std::int64_t at = from;
    for (int looked = 0; looked < kMaxChunksLooked; ++looked) {
        std::int32_t chunkId = 0;
        std::int32_t chunkSize = 0;
        if (end - at < static_cast<std::int64_t>(kChunkHeaderSize) || !readInt32At(at, chunkId) ||
            !m_reader.readInt32(chunkSize) || chunkSize < 0) {
            return false;
        }
        at += static_cast<std::int64_t>(kChunkHeaderSize);
        if (chunkId == id) {
            body = at;
            size = chunkSize;
            return true;
        }
        if (chunkSize > end - at) {
            return false;
        }
        at += chunkSize;
    }
    return false;
}

bool OgfLoader::readVertices(const VertexLayout& layout, std::int32_t count, ReadGeometry& geometry,
                             MeshReadEvent& refusal) {
    // A count is believed only as far as the bytes left can back it.
    if (count < 0 || static_cast<std::uint64_t>(count) > m_reader.remaining() / layout.RecordSize) {
        refusal.Refusal = MeshRefusal::BadVertexCount;
        refusal.Value = count;
        return false;
    }
    const auto records = static_cast<std::uint64_t>(count);
    const std::uint64_t bytes = records * layout.RecordSize;
    // What a mesh takes is counted as the draw's arrays of it: 20 bytes a vertex, 12 more with
    // normals, one vertex more than the file's.
    const std::uint64_t kept =
        (records + 1) * (5 * sizeof(float) + (layout.HasNormal ? 3 * sizeof(float) : 0));
    if (bytes + kept > kMaxOgfMeshBytes || m_modelBytes + kept > kMaxOgfModelBytes) {
        refusal.Refusal = MeshRefusal::TooLarge;
        refusal.Value = count;
        return false;
    }
    const auto total = static_cast<std::size_t>(records);
    OgfMesh& mesh = geometry.Mesh;
    mesh.Positions.resize(total * 3);
    mesh.Uvs.resize(total * 2);
    if (layout.HasNormal) {
        mesh.Normals.resize(total * 3);
    }
    mesh.LinkCount = layout.Links;
    if (layout.Links > 0) {
        const auto links = static_cast<std::size_t>(layout.Links);
        mesh.Bones.resize(total * links);
        mesh.Weights.resize(total * (links - 1));
    }
    // Read a cache-sized piece at a time and converted while the piece is still in the cache.
    const std::size_t perPiece = std::max<std::size_t>(1, kRecordPieceBytes / layout.RecordSize);
    std::uint8_t* const raw = scratch(std::min<std::uint64_t>(bytes, perPiece * layout.RecordSize));
    for (std::size_t first = 0; first < total; first += perPiece) {
        const std::size_t piece = std::min(perPiece, total - first);
        if (!m_reader.read(raw, piece * layout.RecordSize)) {
            refusal.Refusal = MeshRefusal::CutShort;
            return false;
        }
        convertRecords(raw, first, piece, total, layout, mesh);
    }
    mesh.VertexCount = count;
    geometry.Bytes = kept;
    return true;
}

// The finest slide window of a progressive mesh whose slide-window chunk lies among the chunks
// from `from` on: true with range set to it, false when there is none or it cannot be used
// (then told, and the whole block is drawn).
bool OgfLoader::finestWindow(std::int64_t from, std::int64_t end, std::int32_t storedCount,
                             const MeshReadEvent& mesh, DrawnRange& range) {
    std::int64_t body = 0;
    std::int64_t size = 0;
    if (!findChunk(from, end, kSlideWindowChunk, body, size)) {
        return false;
    }
    std::uint8_t bytes[kSlideWindowHead + kSlideWindowSize];
    const bool haveCount = size >= static_cast<std::int64_t>(kSlideWindowHead) &&
                           size <= end - body && m_reader.seek(body) &&
                           m_reader.read(bytes, kSlideWindowHead);
    const std::uint32_t count = haveCount ? decodeUint32(bytes + 16) : 0;
    if (!haveCount || count == 0 ||
        count > static_cast<std::uint64_t>(size - static_cast<std::int64_t>(kSlideWindowHead)) /
                    kSlideWindowSize ||
        !m_reader.read(bytes + kSlideWindowHead, kSlideWindowSize)) {
        warn(ReadWarningKind::SlideWindowBroken, mesh.Block, mesh.Position,
             haveCount ? static_cast<std::int64_t>(count) : -1, 0);
        return false;
    }
    // Window 0 is the finest level; its offset counts indices.
    const std::uint64_t first = decodeUint32(bytes + kSlideWindowHead);
    const std::uint64_t indices = 3 * static_cast<std::uint64_t>(decodeUint16(bytes + 24));
    if (first + indices > static_cast<std::uint64_t>(storedCount)) {
        warn(ReadWarningKind::SlideWindowOutside, mesh.Block, mesh.Position,
             static_cast<std::int64_t>(first + indices), storedCount);
        return false;
    }
    range.First = first;
    range.Count = indices;
    return true;
}

// Every index the draw uses must name a vertex of the mesh or the extra zero vertex after them,
// so that the draw never reads past the vertex array.
bool OgfLoader::readIndices(std::int32_t count, std::int32_t vertexCount, std::int64_t blockEnd,
                            const MeshReadEvent& mesh, ReadGeometry& geometry,
                            MeshReadEvent& refusal) {
    if (count < 0 || static_cast<std::uint64_t>(count) > m_reader.remaining() / 2) {
        refusal.Refusal = MeshRefusal::BadIndexCount;
        refusal.Value = count;
        return false;
    }
    const auto stored = static_cast<std::uint64_t>(count);
    // Counted as the draw keeps them: the stored block while it is read, the drawn ones widened.
    if (geometry.Bytes + stored * 2 + (stored + 1) * 4 > kMaxOgfMeshBytes ||
        m_modelBytes + geometry.Bytes + (stored + 1) * 4 > kMaxOgfModelBytes) {
        refusal.Refusal = MeshRefusal::TooLarge;
        refusal.Value = count;
        return false;
    }
    // The index block as the file stores it, read straight into the mesh and
    // put into the host's order in place.
    RawVector<std::uint16_t>& indices = geometry.Mesh.Indices;
    indices.resize(static_cast<std::size_t>(stored));
    if (!m_reader.read(indices.data(), static_cast<std::size_t>(stored * 2))) {
        refusal.Refusal = MeshRefusal::CutShort;
        return false;
    }
    DrawnRange drawn{0, stored};
    finestWindow(static_cast<std::int64_t>(m_reader.position()), blockEnd, count, mesh, drawn);

    // The indices are little-endian as stored, as this machine takes them.
    const auto first = static_cast<std::size_t>(drawn.First);
    const std::uint32_t largest =
        largestIndex(indices.data() + first, static_cast<std::size_t>(drawn.Count));
    if (largest > static_cast<std::uint32_t>(vertexCount)) {
        refusal.Refusal = MeshRefusal::IndexOutOfRange;
        refusal.Value = static_cast<std::int64_t>(largest);
        return false;
    }
    geometry.Mesh.StoredIndexCount = count;
    geometry.Mesh.DrawnFirst = static_cast<std::uint32_t>(drawn.First);
    geometry.Mesh.DrawnCount = static_cast<std::int32_t>(drawn.Count);
    geometry.Mesh.IndexMax = largest;
    geometry.Bytes += (drawn.Count + 1) * 4;
    return true;
}

// Reads the mesh block at position into the next entry. A block that is cut short or broken
// before its texture name is read adds nothing. One that turns out broken later is taken back
// out of the entries in use. An unrecognised vertex format in one of the two blocks the file head
// locates also empties the model (the count of entries in use goes back to 0, so a format in the
// second block drops the first mesh too).
void OgfLoader::readMesh(std::int64_t position, std::int64_t end, int block, bool layoutBlock) {
    MeshReadEvent event;
    event.Block = block;
    event.Position = position;
    const auto refuse = [&](MeshRefusal reason) {
        event.Refusal = reason;
        report(OgfReport::Kind::Refused, event);
    };

    std::int32_t unused = 0;
    std::int32_t nameLength = 0;
    if (!m_reader.seek(position + static_cast<std::int64_t>(kMeshHeaderSize)) ||
        !m_reader.readInt32(unused) || !m_reader.readInt32(nameLength)) {
        refuse(MeshRefusal::CutShort);
        return;
    }
    if (nameLength < 0 || static_cast<std::uint64_t>(nameLength) > m_reader.remaining()) {
        event.Value = nameLength;
        refuse(MeshRefusal::BadNameLength);
        return;
    }
    // The texture chunk: the texture name and the shader name, each ending at a zero byte.
    const std::size_t kept = std::min(static_cast<std::size_t>(nameLength), kTextureChunkRead);
    char chunkBytes[kTextureChunkRead];
    if (!m_reader.read(chunkBytes, kept) || !m_reader.skip(nameLength - kept)) {
        refuse(MeshRefusal::CutShort);
        return;
    }
    const std::size_t nameField = std::min(kept, kNameBufferSize);
    event.TextureName = stringUpToZero(chunkBytes, nameField);
    event.HaveName = true;
    std::string shaderName;
    if (event.TextureName.size() < nameField) {
        const std::size_t shaderStart = event.TextureName.size() + 1;
        shaderName = stringUpToZero(chunkBytes + shaderStart,
                                    std::min(kept - shaderStart, kNameBufferSize));
    }

    const std::int32_t slot = m_meshCount;
    if (static_cast<std::size_t>(slot) >= m_slots.size()) {
        m_slots.resize(static_cast<std::size_t>(slot) + 1);
    }
    m_meshCount = slot + 1;

    std::int32_t format = 0;
    if (!m_reader.readInt32(unused) || !m_reader.readInt32(unused) || !m_reader.readInt32(format)) {
        m_meshCount = slot;
        refuse(MeshRefusal::CutShort);
        return;
    }
    std::int32_t vertexCount = 0;
    const bool haveVertexCount = m_reader.readInt32(vertexCount);
    const auto formatBits = static_cast<std::uint32_t>(format);
    event.HaveFormat = true;
    event.Format = formatBits;
    VertexLayout layout;
    if (!vertexLayout(formatBits, layout)) {
        m_meshCount = layoutBlock ? 0 : slot;
        event.Value = format;
        refuse(MeshRefusal::UnknownFormat);
        return;
    }

    ReadGeometry geometry;
    std::int32_t indexCount = 0;
    // A failure that names no reason of its own is the file ending.
    event.Refusal = MeshRefusal::CutShort;
    bool read = false;
    try {
        read = haveVertexCount && readVertices(layout, vertexCount, geometry, event) &&
               m_reader.readInt32(unused) && m_reader.readInt32(unused) &&
               m_reader.readInt32(indexCount) &&
               readIndices(indexCount, vertexCount, end, event, geometry, event);
    } catch (const std::bad_alloc&) {
        event.Refusal = MeshRefusal::OutOfMemory;
    } catch (const std::length_error&) {
        event.Refusal = MeshRefusal::OutOfMemory;
    }
    if (!read) {
        m_meshCount = slot;
        refuse(event.Refusal);
        return;
    }
    OgfMesh& mesh = m_slots[static_cast<std::size_t>(slot)];
    mesh = std::move(geometry.Mesh);
    mesh.TextureName = event.TextureName;
    mesh.ShaderName = std::move(shaderName);
    mesh.Format = formatBits;

    m_modelBytes += geometry.Bytes;
    event.Slot = slot;
    report(OgfReport::Kind::Accepted, event);
}

// The first chunk of each skeletal id among the first kMaxTopChunks at the top level of the file
// (a model has about ten; a file of zeros would otherwise be walked 8 bytes at a time).
constexpr int kMaxTopChunks = 256;
OgfSkeletalChunks skeletalChunks(ByteSource& source) {
    OgfSkeletalChunks found;
    ChunkCursor top(source);
    Chunk chunk;
    const auto keep = [&](std::optional<Chunk>& slot) {
        if (slot) {
            return;
        }
        // The header and the body, copied as they are; the cursor hands out only chunks that lie
        // inside the source.
        constexpr std::uint64_t kHeader = 8;
        const std::size_t at = found.Bytes.size();
        try {
            found.Bytes.resize(at + static_cast<std::size_t>(kHeader + chunk.bodySize));
        } catch (const std::bad_alloc&) {
            found.Bytes.resize(at);
            return;
        } catch (const std::length_error&) {
            found.Bytes.resize(at);
            return;
        }
        const std::size_t size = static_cast<std::size_t>(kHeader + chunk.bodySize);
        if (source.readAt(chunk.bodyOffset - kHeader, found.Bytes.data() + at, size) != size) {
            found.Bytes.resize(at);
            return;
        }
        Chunk kept = chunk;
        kept.bodyOffset = at + kHeader;
        slot = kept;
    };
    for (int looked = 0; looked < kMaxTopChunks && top.next(chunk); ++looked) {
        switch (chunk.id) {
        case 13:
            keep(found.BoneNames);
            break;
        case 14:
            keep(found.Motions);
            break;
        case 15:
            keep(found.MotionParams);
            break;
        case 16:
            keep(found.IkData);
            break;
        case 19:
            keep(found.MotionRefs);
            break;
        case 24:
            keep(found.MotionRefs2);
            break;
        default:
            break;
        }
    }
    return found;
}

} // namespace

std::size_t vertexRecordSize(std::uint32_t format) {
    VertexLayout layout;
    return vertexLayout(format, layout) ? layout.RecordSize : 0;
}

int vertexLinkCount(std::uint32_t format) {
    VertexLayout layout;
    return vertexLayout(format, layout) ? layout.Links : 0;
}

OgfModelData parseOgf(ByteSource& source) {
    OgfModelData model;
    model.ModelHeader = hasOgfModelHeader(source);
    {
        OgfLoader loader(model, source);
        try {
            loader.load();
        } catch (const std::bad_alloc&) {
            // Only the list of entries or of reports can fail here; what is kept stays usable.
        } catch (const std::length_error&) {
        }
        loader.finish();
    }
    // A buffer taken for an exceptionally large mesh is not kept past its read.
    if (t_scratch.Size > kKeptScratchBytes) {
        t_scratch.Bytes.reset();
        t_scratch.Size = 0;
    }
    model.Skeleton = skeletalChunks(source);
    return model;
}

OgfModelData parseOgfFile(const std::string& fileName) {
    FileByteSource file(fileName);
    if (!file.status().ok()) {
        OgfModelData model;
        static_cast<ReadStatus&>(model) = file.status();
        return model;
    }
    OgfModelData model = parseOgf(file);
    model.Path = fileName;
    return model;
}

bool hasOgfModelHeader(ByteSource& source) {
    constexpr std::uint32_t kHeaderChunk = 1;
    constexpr std::uint32_t kCompressedBit = 0x80000000u;
    constexpr std::uint8_t kFormatVersion = 4;
    std::uint8_t head[9];
    if (source.readAt(0, head, sizeof head) != sizeof head)
        return false;
    return (decodeUint32(head) & ~kCompressedBit) == kHeaderChunk && decodeUint32(head + 4) > 0 &&
           head[8] == kFormatVersion;
}

namespace {

std::string blockText(int block, std::int64_t position) {
    return "mesh block " + std::to_string(block) + " at offset " + std::to_string(position);
}

std::string refusalText(const MeshReadEvent& event) {
    const std::string value = std::to_string(event.Value);
    switch (event.Refusal) {
    case MeshRefusal::CutShort:
        return "the file ends inside it";
    case MeshRefusal::BadNameLength:
        return "its texture name length " + value + " is out of range";
    case MeshRefusal::UnknownFormat:
        return "its vertex format " + value + " is unknown";
    case MeshRefusal::BadVertexCount:
        return "its vertex count " + value + " is negative or more than the file holds";
    case MeshRefusal::BadIndexCount:
        return "its index count " + value + " is negative or more than the file holds";
    case MeshRefusal::IndexOutOfRange:
        return "its index " + value + " names no vertex of the mesh";
    case MeshRefusal::TooLarge:
        return "its count " + value + " needs more memory than the viewer gives a mesh (" +
               std::to_string(kMaxOgfMeshBytes >> 20) + " MiB) or a model (" +
               std::to_string(kMaxOgfModelBytes >> 20) + " MiB)";
    case MeshRefusal::OutOfMemory:
        return "there is not enough memory for its arrays";
    }
    return "it is broken";
}

std::string warningText(const MeshReadWarning& warning) {
    const std::string value = std::to_string(warning.Value);
    const std::string limit = std::to_string(warning.Limit);
    switch (warning.Kind) {
    case ReadWarningKind::SlideWindowOutside:
        return blockText(warning.Block, warning.Position) +
               ": its finest slide window ends at index " + value + ", past its " + limit +
               " indices; the whole index block is drawn";
    case ReadWarningKind::SlideWindowBroken:
        return blockText(warning.Block, warning.Position) +
               ": its slide-window chunk is cut short or holds fewer windows than it claims; the "
               "whole index block is drawn";
    case ReadWarningKind::TooManyBlocks:
        return "the file holds more than " + limit + " mesh blocks; those after them are not read";
    case ReadWarningKind::TooDeep:
        return blockText(warning.Block, warning.Position) + ": groups nested more than " + limit +
               " deep; the children of this one are not read";
    }
    return std::string();
}

} // namespace

std::string ogfReportText(const OgfReport& report) {
    switch (report.What) {
    case OgfReport::Kind::Accepted:
        return std::string();
    case OgfReport::Kind::Refused:
        // Told as "ident" instead.
        if (report.Mesh.Refusal == MeshRefusal::UnknownFormat)
            return std::string();
        return blockText(report.Mesh.Block, report.Mesh.Position) +
               " refused: " + refusalText(report.Mesh);
    case OgfReport::Kind::Warning:
        return warningText(report.Warning);
    }
    return std::string();
}

std::vector<OgfFormatIdent> ogfFormatIdents(const OgfModelData& model) {
    std::vector<OgfFormatIdent> idents;
    std::set<std::uint32_t> formatsTold;
    for (std::size_t i = 0; i < model.Reports.size(); ++i) {
        const OgfReport& entry = model.Reports[i];
        if (entry.What == OgfReport::Kind::Refused &&
            entry.Mesh.Refusal == MeshRefusal::UnknownFormat &&
            formatsTold.size() < kMaxOgfFormatMessages &&
            formatsTold.insert(entry.Mesh.Format).second)
            idents.push_back({i, std::to_string(static_cast<std::int32_t>(entry.Mesh.Format))});
    }
    return idents;
}
