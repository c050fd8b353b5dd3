#include "model/byte_source.h"
#include "model/mesh_read_observer.h"
#include "model/ogf_model.h"
#include "model/texture_provider.h"
#include "platform/message_sink.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kFormat60 = 0x12071980;
constexpr std::uint32_t kFormat64 = 0x240E3300;
constexpr std::size_t kHeadBlockSize = 52;
constexpr std::size_t kMeshHeaderSize = 52;
// The mesh test: the header block's first integer is 1, or its second is 44.
constexpr std::int32_t kMeshHeaderFirst = 1;
constexpr std::int32_t kMeshHeaderSecond = 44;
// At most this many bytes of a texture name are kept; the rest of its field is skipped.
constexpr std::size_t kNameBufferSize = 1024;

struct VertexLayout {
    std::size_t RecordSize;
    std::size_t X, Y, Z, U, V; // byte offsets inside one record
};

constexpr VertexLayout kLayout60{60, 0, 4, 8, 48, 52};
constexpr VertexLayout kLayout64{64, 4, 8, 12, 56, 60};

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

bool readVertices(ByteReader& reader, const VertexLayout& layout, std::int32_t count,
                  std::vector<TRenderVertex>& vertices, MeshReadEvent& refusal) {
    // A count is believed only as far as the bytes left in the file can back it.
    if (count < 0 || static_cast<std::uint64_t>(count) > reader.remaining() / layout.RecordSize) {
        refusal.Refusal = MeshRefusal::BadVertexCount;
        refusal.Value = count;
        return false;
    }
    const std::size_t records = static_cast<std::size_t>(count);
    // One record more than the file holds, left zero: it becomes the extra zero vertex.
    std::vector<std::uint8_t> raw((records + 1) * layout.RecordSize, 0);
    if (!reader.read(raw.data(), records * layout.RecordSize)) {
        refusal.Refusal = MeshRefusal::CutShort;
        return false;
    }
    vertices.assign(records + 1, TRenderVertex{});
    for (std::size_t i = 0; i <= records; ++i) {
        const std::uint8_t* record = raw.data() + i * layout.RecordSize;
        TRenderVertex& vertex = vertices[i];
        vertex.X = decodeFloat(record + layout.X);
        vertex.Y = decodeFloat(record + layout.Y);
        vertex.Z = decodeFloat(record + layout.Z);
        vertex.U = decodeFloat(record + layout.U);
        // The texture's rows run the other way in GL; the zero record gives -0.0f here.
        vertex.V = -decodeFloat(record + layout.V);
    }
    return true;
}

// Every index must name a vertex of the mesh or the extra zero vertex after them, so that the
// draw never reads past the vertex array.
bool readIndices(ByteReader& reader, std::int32_t count, std::int32_t vertexCount,
                 std::vector<std::uint32_t>& indices, MeshReadEvent& refusal) {
    if (count < 0 || static_cast<std::uint64_t>(count) > reader.remaining() / 2) {
        refusal.Refusal = MeshRefusal::BadIndexCount;
        refusal.Value = count;
        return false;
    }
    TIndices block;
    block.Count = count;
    block.Items.assign(static_cast<std::size_t>(count) + 1, 0);
    if (!reader.read(block.Items.data(), static_cast<std::size_t>(count) * 2)) {
        refusal.Refusal = MeshRefusal::CutShort;
        return false;
    }
    indices.assign(static_cast<std::size_t>(count) + 1, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        // Items holds the file's bytes as they came; decoding them keeps the reader
        // independent of the host's byte order.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block.Items[i]);
        const std::uint32_t index = decodeUint16(bytes);
        if (index > static_cast<std::uint32_t>(vertexCount)) {
            refusal.Refusal = MeshRefusal::IndexOutOfRange;
            refusal.Value = index;
            return false;
        }
        indices[i] = index;
    }
    return true;
}

// Reads the mesh block at position into the next entry of model.Materials. A block that fails
// the mesh test, or is cut short or broken before its texture is asked for, adds nothing. One
// that turns out broken later is taken back out of MeshCount. An unrecognised vertex format is
// told through messages and empties the model: MeshCount goes back to 0, so a format in the
// second block drops the first mesh too. observer, when given, hears of every block that passes
// the mesh test.
void ReadMesh(TOGFModel& model, ByteReader& reader, int block, std::int64_t position,
              const std::string& texturePath, TextureProvider& textures, MessageSink& messages,
              MeshReadObserver* observer) {
    MeshReadEvent event;
    event.Block = block;
    event.Position = position;
    const auto refuse = [&](MeshRefusal reason) {
        event.Refusal = reason;
        if (observer) {
            observer->meshRefused(event);
        }
    };

    if (!reader.seek(position)) {
        return;
    }
    std::uint8_t header[kMeshHeaderSize];
    if (!reader.read(header, sizeof header)) {
        return;
    }
    if (decodeInt32(header) != kMeshHeaderFirst && decodeInt32(header + 4) != kMeshHeaderSecond) {
        return;
    }

    std::int32_t unused = 0;
    std::int32_t nameLength = 0;
    if (!reader.readInt32(unused) || !reader.readInt32(nameLength)) {
        refuse(MeshRefusal::CutShort);
        return;
    }
    if (nameLength < 0 || static_cast<std::uint64_t>(nameLength) > reader.remaining()) {
        event.Value = nameLength;
        refuse(MeshRefusal::BadNameLength);
        return;
    }
    const std::size_t kept = static_cast<std::size_t>(nameLength) < kNameBufferSize
                                 ? static_cast<std::size_t>(nameLength)
                                 : kNameBufferSize;
    std::vector<char> nameBytes(kept);
    if (!reader.read(nameBytes.data(), kept) || !reader.skip(nameLength - kept)) {
        refuse(MeshRefusal::CutShort);
        return;
    }
    event.TextureName = nameUpToZero(nameBytes);

    if (model.MeshCount < 0 ||
        model.MeshCount >= static_cast<std::int32_t>(model.Materials.size())) {
        return;
    }
    const std::int32_t slot = model.MeshCount;
    model.MeshCount = slot + 1;
    TMaterial& material = model.Materials[static_cast<std::size_t>(slot)];

    material.Texture = textures.meshTexture(texturePath, event.TextureName + ".dds");

    std::int32_t format = 0;
    if (!reader.readInt32(unused) || !reader.readInt32(unused) || !reader.readInt32(format)) {
        model.MeshCount = slot;
        refuse(MeshRefusal::CutShort);
        return;
    }
    std::int32_t vertexCount = 0;
    const bool haveVertexCount = reader.readInt32(vertexCount);
    const auto formatBits = static_cast<std::uint32_t>(format);
    event.HaveFormat = true;
    event.Format = formatBits;
    if (formatBits != kFormat60 && formatBits != kFormat64) {
        messages.showPlain("ident", std::to_string(format));
        model.MeshCount = 0;
        event.Value = format;
        refuse(MeshRefusal::UnknownFormat);
        return;
    }

    std::vector<TRenderVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::int32_t indexCount = 0;
    const VertexLayout& layout = formatBits == kFormat60 ? kLayout60 : kLayout64;
    // A failure that names no reason of its own is the file ending.
    event.Refusal = MeshRefusal::CutShort;
    if (!haveVertexCount || !readVertices(reader, layout, vertexCount, vertices, event) ||
        !reader.readInt32(unused) || !reader.readInt32(unused) || !reader.readInt32(indexCount) ||
        !readIndices(reader, indexCount, vertexCount, indices, event)) {
        model.MeshCount = slot;
        refuse(event.Refusal);
        return;
    }
    material.Vertices = std::move(vertices);
    material.VertexCount = vertexCount;
    material.Indices = std::move(indices);
    material.IndexCount = indexCount;
    if (observer) {
        event.Slot = slot;
        observer->meshAccepted(event);
    }
}

} // namespace

void TOGFModel::LoadFromSource(ByteSource& source, const std::string& texturePath,
                               TextureProvider& textures, MessageSink& messages,
                               MeshReadObserver* observer) {
    ByteReader reader(source);

    // The file head. Its string is never used, so it is moved past whatever its length; a
    // negative length or a head cut short leaves no mesh position to go by.
    std::int32_t unused = 0;
    std::int32_t stringLength = 0;
    if (!reader.skip(kHeadBlockSize) || !reader.readInt32(unused) ||
        !reader.readInt32(stringLength) || stringLength < 0 ||
        !reader.skip(static_cast<std::uint64_t>(stringLength))) {
        return;
    }
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    std::int32_t s4 = 0;
    if (!reader.readInt32(s1)) {
        return;
    }
    const auto p1 = static_cast<std::int64_t>(reader.position());
    // The block at P2 + S2 carries nothing the viewer uses, so it is never read.
    if (!reader.readInt32(s2) || !reader.readInt32(unused) || !reader.readInt32(s4)) {
        return;
    }
    const auto p4 = static_cast<std::int64_t>(reader.position());

    ReadMesh(*this, reader, 1, layoutPosition(p1 + s1 + 3), texturePath, textures, messages,
             observer);

    // The second mesh is there unless the first child ends where the children's block does.
    if (static_cast<std::int64_t>(s4) + 8 != s2) {
        ReadMesh(*this, reader, 2, layoutPosition(p4 + s4 + 8), texturePath, textures, messages,
                 observer);
    }
}
