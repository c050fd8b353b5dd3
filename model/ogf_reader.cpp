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
// A mesh's vertex and index blocks are each read with one read. A progressive mesh carries a
// slide-window chunk (id 6) among the chunks after its indices: window 0, the finest level, names
// the indices drawn (its offset counts indices). Limits: kMaxOgfMeshBlocks blocks,
// kMaxOgfGroupDepth levels of groups, kMaxOgfMeshBytes for one mesh's arrays and
// kMaxOgfModelBytes for all of them; what passes a limit is told to the observer, never in a box.
#include "model/byte_source.h"
#include "model/mesh_read_observer.h"
#include "model/ogf_model.h"
#include "model/texture_provider.h"
#include "platform/message_sink.h"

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
// At most this many bytes of a texture name are kept; the rest of its field is skipped.
constexpr std::size_t kNameBufferSize = 1024;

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
};

// A skinned record: bone indices, position, normal, tangent, binormal, weights, U and V (the
// one-link record keeps its bone index after them).
constexpr VertexLayout skinned(std::size_t recordSize, std::size_t position, std::size_t uv) {
    return {recordSize, position, true, position + 3 * kFloat, uv};
}

bool vertexLayout(std::uint32_t format, VertexLayout& layout) {
    switch (format) {
    case kSkinned1:
    case 1:
        layout = skinned(60, 0, 48);
        return true;
    case kSkinned2:
    case 2:
        layout = skinned(64, 4, 56);
        return true;
    case kSkinned3:
    case 3:
        layout = skinned(70, 6, 62);
        return true;
    case kSkinned4:
    case 4:
        layout = skinned(76, 8, 68);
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

// The name ends at its first zero byte, or after all its bytes.
std::string nameUpToZero(const std::vector<char>& bytes) {
    std::size_t length = 0;
    while (length < bytes.size() && bytes[length] != '\0') {
        ++length;
    }
    return std::string(bytes.data(), length);
}

// The shader name: what follows the texture name's zero byte, up to the next zero byte; empty when
// the bytes hold no second name.
std::string shaderAfterName(const std::vector<char>& bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] != '\0') {
        ++start;
    }
    if (start == bytes.size()) {
        return {};
    }
    ++start;
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\0') {
        ++end;
    }
    return std::string(bytes.data() + start, end - start);
}

// Appends count indices, widened from the 16-bit little-endian ones at items, to out, whose
// capacity must hold them; returns the largest. Widened a stretch at a time into the cache and
// copied on from there, so that the loop that widens keeps the largest as it goes.
std::uint32_t appendWidened(const std::uint8_t* items, std::size_t count,
                            std::vector<std::uint32_t>& out) {
    constexpr std::size_t kStretch = 2048;
    std::uint32_t stretch[kStretch];
    std::uint32_t largest = 0;
    for (std::size_t first = 0; first < count; first += kStretch) {
        const std::size_t length = std::min(kStretch, count - first);
        const std::uint8_t* from = items + 2 * first;
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint32_t index = decodeUint16(from + 2 * k);
            stretch[k] = index;
            largest = std::max(largest, index);
        }
        out.insert(out.end(), stretch, stretch + length);
    }
    return largest;
}

// Writes count vertices, and their normals when normals is not null, from the records at raw, in
// one pass over them.
void convertRecords(const std::uint8_t* raw, std::size_t count, const VertexLayout& layout,
                    TRenderVertex* vertices, float* normals) {
    const std::size_t recordSize = layout.RecordSize;
    const std::size_t position = layout.Position;
    const std::size_t uv = layout.Uv;
    const std::size_t normal = layout.Normal;
    const auto vertex = [&](const std::uint8_t* record) {
        // The texture's rows run the other way in GL.
        return TRenderVertex{decodeFloat(record + position), decodeFloat(record + position + 4),
                             decodeFloat(record + position + 8), decodeFloat(record + uv),
                             -decodeFloat(record + uv + 4)};
    };
    const auto copyNormal = [&](const std::uint8_t* record, float* out) {
        out[0] = decodeFloat(record + normal);
        out[1] = decodeFloat(record + normal + 4);
        out[2] = decodeFloat(record + normal + 8);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = raw + i * recordSize;
        vertices[i] = vertex(record);
        if (normals) {
            copyNormal(record, normals + 3 * i);
        }
    }
}

// A mesh the reader took, before it goes into its entry.
struct ReadGeometry {
    decltype(TMaterial::Vertices) Vertices;
    decltype(TMaterial::Normals) Normals;
    std::vector<std::uint32_t> Indices;
    std::int32_t IndexCount = 0;
    std::uint32_t IndexMax = 0;
    std::uint64_t Bytes = 0; // what its arrays take
};

// The indices of the index block that the draw uses.
struct DrawnRange {
    std::uint64_t First = 0;
    std::uint64_t Count = 0;
};

// One load: the file head, then the meshes, groups and children it leads to.
class OgfLoader {
public:
    OgfLoader(TOGFModel& model, ByteSource& source, const std::string& texturePath,
              TextureProvider& textures, MessageSink& messages, MeshReadObserver* observer)
        : m_model(model), m_reader(source), m_texturePath(texturePath), m_textures(textures),
          m_messages(messages), m_observer(observer) {}

    void load();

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

    TOGFModel& m_model;
    ByteReader m_reader;
    const std::string& m_texturePath;
    TextureProvider& m_textures;
    MessageSink& m_messages;
    MeshReadObserver* m_observer;

    int m_blocks = 0;       // blocks looked at so far
    bool m_stopped = false; // the block limit was reached: nothing more is read
    bool m_toldTooDeep = false;
    std::set<std::uint32_t> m_formatsShown; // formats already told as unknown
    std::uint64_t m_modelBytes = 0;         // what the kept meshes' arrays take
};

// The read buffer of the vertex and index blocks, kept from one mesh to the next and, up to
// kKeptScratchBytes, from one load to the next on the same thread: fresh pages would be faulted
// in and zeroed by the kernel on every load only to be overwritten by the read.
constexpr std::uint64_t kKeptScratchBytes = 64u << 20;
struct ScratchBuffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::uint64_t Size = 0;
};
thread_local ScratchBuffer t_scratch;

void OgfLoader::warn(ReadWarningKind kind, int block, std::int64_t position, std::int64_t value,
                     std::int64_t limit) {
    if (!m_observer) {
        return;
    }
    MeshReadWarning warning;
    warning.Kind = kind;
    warning.Block = block;
    warning.Position = position;
    warning.Value = value;
    warning.Limit = limit;
    m_observer->readWarning(warning);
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
    // The block at P2 + S2 carries nothing the viewer uses, so it is never read.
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
    const std::uint64_t kept =
        (records + 1) * (sizeof(TRenderVertex) + (layout.HasNormal ? 3 * sizeof(float) : 0));
    if (bytes + kept > kMaxOgfMeshBytes || m_modelBytes + kept > kMaxOgfModelBytes) {
        refusal.Refusal = MeshRefusal::TooLarge;
        refusal.Value = count;
        return false;
    }
    std::uint8_t* const raw = scratch(bytes);
    if (!m_reader.read(raw, static_cast<std::size_t>(bytes))) {
        refusal.Refusal = MeshRefusal::CutShort;
        return false;
    }
    const auto total = static_cast<std::size_t>(records);
    geometry.Vertices.resize(total + 1);
    if (layout.HasNormal) {
        geometry.Normals.resize((total + 1) * 3);
    }
    convertRecords(raw, total, layout, geometry.Vertices.data(),
                   layout.HasNormal ? geometry.Normals.data() : nullptr);
    // The extra vertex: zero, with V the negation of 0; its normal zero too.
    geometry.Vertices[total] = TRenderVertex{0.0f, 0.0f, 0.0f, 0.0f, -0.0f};
    if (layout.HasNormal) {
        std::fill(geometry.Normals.end() - 3, geometry.Normals.end(), 0.0f);
    }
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
    if (geometry.Bytes + stored * 2 + (stored + 1) * 4 > kMaxOgfMeshBytes ||
        m_modelBytes + geometry.Bytes + (stored + 1) * 4 > kMaxOgfModelBytes) {
        refusal.Refusal = MeshRefusal::TooLarge;
        refusal.Value = count;
        return false;
    }
    // TIndices of the layout: the block as the file stores it, before widening.
    std::uint8_t* const items = scratch(stored * 2);
    if (!m_reader.read(items, static_cast<std::size_t>(stored * 2))) {
        refusal.Refusal = MeshRefusal::CutShort;
        return false;
    }
    DrawnRange drawn{0, stored};
    finestWindow(static_cast<std::int64_t>(m_reader.position()), blockEnd, count, mesh, drawn);

    // Widened in one pass that also finds the largest index; the extra last entry is 0.
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(drawn.Count) + 1);
    const std::uint64_t largest =
        appendWidened(items + drawn.First * 2, static_cast<std::size_t>(drawn.Count), indices);
    indices.push_back(0);
    const std::uint64_t drawnCount = drawn.Count;
    if (largest > static_cast<std::uint64_t>(vertexCount)) {
        refusal.Refusal = MeshRefusal::IndexOutOfRange;
        refusal.Value = static_cast<std::int64_t>(largest);
        return false;
    }
    geometry.Indices = std::move(indices);
    geometry.IndexCount = static_cast<std::int32_t>(drawnCount);
    geometry.IndexMax = static_cast<std::uint32_t>(largest);
    geometry.Bytes += (drawnCount + 1) * 4;
    return true;
}

// Reads the mesh block at position into the next entry of the model's Materials. A block that
// is cut short or broken before its texture is asked for adds nothing. One that turns out broken
// later is taken back out of MeshCount. An unrecognised vertex format is told through messages,
// once for each value and for no more than kMaxOgfFormatMessages values; in one of the two
// blocks the file head locates it also empties the model
// (MeshCount goes back to 0, so a format in the second block drops the first mesh too).
void OgfLoader::readMesh(std::int64_t position, std::int64_t end, int block, bool layoutBlock) {
    MeshReadEvent event;
    event.Block = block;
    event.Position = position;
    const auto refuse = [&](MeshRefusal reason) {
        event.Refusal = reason;
        if (m_observer) {
            m_observer->meshRefused(event);
        }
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
    const std::size_t kept = static_cast<std::size_t>(nameLength) < kNameBufferSize
                                 ? static_cast<std::size_t>(nameLength)
                                 : kNameBufferSize;
    std::vector<char> nameBytes(kept);
    if (!m_reader.read(nameBytes.data(), kept) || !m_reader.skip(nameLength - kept)) {
        refuse(MeshRefusal::CutShort);
        return;
    }
    event.TextureName = nameUpToZero(nameBytes);

    if (m_model.MeshCount < 0) {
        return;
    }
    const std::int32_t slot = m_model.MeshCount;
    if (static_cast<std::size_t>(slot) >= m_model.Materials.size()) {
        m_model.Materials.resize(static_cast<std::size_t>(slot) + 1);
    }
    m_model.MeshCount = slot + 1;
    TMaterial& material = m_model.Materials[static_cast<std::size_t>(slot)];

    material.Texture = m_textures.meshTexture(m_texturePath, event.TextureName + ".dds");
    material.TextureName = event.TextureName;
    material.ShaderName = shaderAfterName(nameBytes);

    std::int32_t format = 0;
    if (!m_reader.readInt32(unused) || !m_reader.readInt32(unused) || !m_reader.readInt32(format)) {
        m_model.MeshCount = slot;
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
        // A file of many broken meshes must not bury the user in boxes.
        if (m_formatsShown.size() < kMaxOgfFormatMessages &&
            m_formatsShown.insert(formatBits).second) {
            m_messages.showPlain("ident", std::to_string(format));
        }
        m_model.MeshCount = layoutBlock ? 0 : slot;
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
        m_model.MeshCount = slot;
        refuse(event.Refusal);
        return;
    }
    material.Vertices = std::move(geometry.Vertices);
    material.VertexCount = vertexCount;
    material.Normals = std::move(geometry.Normals);
    material.Indices = std::move(geometry.Indices);
    material.IndexCount = geometry.IndexCount;
    material.StoredIndexCount = indexCount;
    material.Format = formatBits;
    material.IndexMax = geometry.IndexMax;

    m_modelBytes += geometry.Bytes;
    if (m_observer) {
        event.Slot = slot;
        m_observer->meshAccepted(event);
    }
}

} // namespace

std::size_t vertexRecordSize(std::uint32_t format) {
    VertexLayout layout;
    return vertexLayout(format, layout) ? layout.RecordSize : 0;
}

void TOGFModel::loadFromSource(ByteSource& source, const std::string& texturePath,
                               TextureProvider& textures, MessageSink& messages,
                               MeshReadObserver* observer) {
    OgfLoader loader(*this, source, texturePath, textures, messages, observer);
    try {
        loader.load();
    } catch (const std::bad_alloc&) {
        // Only the model's own list of entries can fail here; what it holds stays drawable.
    } catch (const std::length_error&) {
    }
    // A buffer taken for an exceptionally large mesh is not kept past its load.
    if (t_scratch.Size > kKeptScratchBytes) {
        t_scratch.Bytes.reset();
        t_scratch.Size = 0;
    }
}
