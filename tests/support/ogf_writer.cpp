/*
 * Turns a description of a model file into its bytes, including sizes, counts and ids that
 * disagree with the content when a test asks for that. Work runs from the inside out: vertices and
 * indices are packed into payloads, each payload is wrapped in an id and a size, meshes become
 * children, and the children go between the description and the trailer. Inner parts must be
 * finished before they are wrapped, because a size not given is taken from the finished payload.
 * One function decides where each vertex field lies, and the record writer takes its offsets from
 * there.
 */
#include "tests/support/ogf_writer.h"

#include <algorithm>
#include <cstring>

namespace {

void putInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    // The shifts work on an unsigned copy, so negative values are well defined and the low byte
    // comes first whatever the host's byte order.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

void putUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putInt32(out, static_cast<std::int32_t>(value));
}

void putFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUint32(out, bits);
}

void putBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A given size changes only the number in the header; the payload is still written whole, so the
// two can disagree.
std::vector<std::uint8_t> chunk(std::int32_t id, const std::vector<std::uint8_t>& payload,
                                std::optional<std::int32_t> size = std::nullopt) {
    std::vector<std::uint8_t> out;
    putInt32(out, id);
    putInt32(out, size ? *size : static_cast<std::int32_t>(payload.size()));
    putBytes(out, payload);
    return out;
}

// Writes value little-endian over the 4 bytes of out at `at`.
void putFloatAt(std::vector<std::uint8_t>& out, std::size_t at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// One record: the filler float repeated from its first byte, then the fields in their places.
void putVertex(std::vector<std::uint8_t>& out, std::uint32_t format, const OgfVertex& v) {
    const OgfRecordLayout layout = ogfRecordLayout(format);
    std::uint32_t filler;
    std::memcpy(&filler, &kOgfUnreadFloat, sizeof filler);
    const std::size_t base = out.size();
    for (std::size_t i = 0; i < layout.Size; ++i) {
        // Counting from the record's own start restarts the pattern each time: a 70-byte record
        // ends halfway through a filler float, and the next record begins with a whole one.
        out.push_back(static_cast<std::uint8_t>(filler >> (8 * (i % 4))));
    }
    putFloatAt(out, base + layout.Position, v.X);
    putFloatAt(out, base + layout.Position + 4, v.Y);
    putFloatAt(out, base + layout.Position + 8, v.Z);
    if (layout.Normal != 0) {
        putFloatAt(out, base + layout.Normal, v.NX);
        putFloatAt(out, base + layout.Normal + 4, v.NY);
        putFloatAt(out, base + layout.Normal + 8, v.NZ);
    }
    putFloatAt(out, base + layout.Uv, v.U);
    putFloatAt(out, base + layout.Uv + 4, v.V);
    // As many links as the record holds; a static record holds none.
    const bool oneLink = layout.Size == 60 && layout.Bones == 56;
    // A record of n links takes 56 fixed bytes, n ids of 2 bytes and n - 1 weights of 4, which is
    // 52 + 6n: 64 gives 2, 70 gives 3 and 76 gives 4. Weights, not Bones, marks a static record,
    // because Bones is 0 in these skinned layouts too.
    const std::size_t links = oneLink ? 1 : layout.Weights == 0 ? 0 : (layout.Size - 52) / 6;
    for (std::size_t k = 0; k < std::min(links, v.Bones.size()); ++k) {
        const std::size_t at = base + layout.Bones + (oneLink ? 4 : 2) * k;
        for (std::size_t b = 0; b < (oneLink ? 4u : 2u); ++b) {
            out[at + b] = static_cast<std::uint8_t>(v.Bones[k] >> (8 * b));
        }
    }
    // The last link's weight has no place in the record, so at most links - 1 are written. Surplus
    // ids and weights are dropped, and places with none given keep the filler.
    for (std::size_t k = 0; links > 1 && k < std::min(links - 1, v.Weights.size()); ++k) {
        putFloatAt(out, base + layout.Weights + 4 * k, v.Weights[k]);
    }
}

// Declared early because groups nest: childrenBytes and meshBytes call each other.
std::vector<std::uint8_t> meshBytes(const OgfMeshSpec& mesh);

// Children chunks with ids 0, 1, ..., each of the size its Size knob gives.
std::vector<std::uint8_t> childrenBytes(const std::vector<OgfMeshSpec>& children) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < children.size(); ++i) {
        putBytes(out,
                 chunk(static_cast<std::int32_t>(i), meshBytes(children[i]), children[i].Size));
    }
    return out;
}

std::vector<std::uint8_t> meshBytes(const OgfMeshSpec& mesh) {
    std::vector<std::uint8_t> out;

    std::vector<std::uint8_t> header;
    putInt32(header, mesh.H2);
    // One integer and these ten floats make the 44-byte payload.
    for (int i = 1; i < 11; ++i) {
        putFloat(header, static_cast<float>(i));
    }
    putInt32(out, mesh.H0);
    putInt32(out, mesh.H1);
    putBytes(out, header);

    if (!mesh.Children.empty()) {
        putBytes(out, chunk(9, childrenBytes(mesh.Children)));
        putBytes(out, mesh.Extra);
        return out;
    }

    putBytes(out,
             chunk(2, std::vector<std::uint8_t>(mesh.TextureField.begin(), mesh.TextureField.end()),
                   mesh.T));

    std::vector<std::uint8_t> vertices;
    putUint32(vertices, mesh.Format);
    putInt32(vertices, mesh.NV ? *mesh.NV : static_cast<std::int32_t>(mesh.Vertices.size()));
    for (const OgfVertex& v : mesh.Vertices) {
        putVertex(vertices, mesh.Format, v);
    }
    putBytes(out, chunk(3, vertices));

    std::vector<std::uint8_t> indices;
    putInt32(indices, mesh.NI ? *mesh.NI : static_cast<std::int32_t>(mesh.Indices.size()));
    for (std::uint16_t index : mesh.Indices) {
        indices.push_back(static_cast<std::uint8_t>(index));
        indices.push_back(static_cast<std::uint8_t>(index >> 8));
    }
    putBytes(out, chunk(4, indices));

    // A count alone is enough to write the chunk, so a count of windows that are not there, or an
    // explicit 0, can be produced.
    if (!mesh.SlideWindows.empty() || mesh.SlideWindowCount) {
        std::vector<std::uint8_t> windows(16, 0); // four reserved integers
        putUint32(windows, mesh.SlideWindowCount
                               ? *mesh.SlideWindowCount
                               : static_cast<std::uint32_t>(mesh.SlideWindows.size()));
        for (const OgfSlideWindow& window : mesh.SlideWindows) {
            putUint32(windows, window.Offset);
            for (std::uint16_t half : {window.Triangles, window.Vertices}) {
                windows.push_back(static_cast<std::uint8_t>(half));
                windows.push_back(static_cast<std::uint8_t>(half >> 8));
            }
        }
        putBytes(out, chunk(6, windows, mesh.SlideWindowSize));
    }

    putBytes(out, mesh.Extra);
    return out;
}

} // namespace

OgfRecordLayout ogfRecordLayout(std::uint32_t format) {
    switch (format) {
    case kOgfFormat64:
    case 2:
        return {64, 4, 16, 56, 0, 52};
    case kOgfFormat70:
    case 3:
        return {70, 6, 18, 62, 0, 54};
    case kOgfFormat76:
    case 4:
        return {76, 8, 20, 68, 0, 56};
    default:
        break;
    }
    // A static vertex declaration: position, then normal, diffuse and specular when their bits
    // are set, then the texture coordinates.
    const std::uint32_t known = 0x002 | 0x010 | 0x040 | 0x080 | 0x100;
    // Both 0x002 and 0x100 must be set, and no bit outside known. For 0x112 the normal lies at 12,
    // the texture coordinates at 24 and the size is 32; adding 0x040 moves the coordinates to 28
    // and the size to 36.
    if ((format & 0x102) == 0x102 && (format & ~known) == 0) {
        OgfRecordLayout layout{0, 0, 0, 0};
        std::size_t at = 12;
        if (format & 0x010) {
            layout.Normal = at;
            at += 12;
        }
        at += (format & 0x040) ? 4 : 0;
        at += (format & 0x080) ? 4 : 0;
        layout.Uv = at;
        layout.Size = at + 8;
        return layout;
    }
    // kOgfFormat60 has no case of its own and lands here, as do unrecognised formats.
    return {60, 0, 12, 48, 56, 0};
}

OgfMeshSpec makeTriangleMesh(std::uint32_t format, const std::string& textureName) {
    OgfMeshSpec mesh;
    mesh.Format = format;
    // The zeros are added as one-character strings because a zero inside a literal would cut it
    // short when it is turned into a string.
    mesh.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    mesh.Vertices = {{1.0f, 2.0f, 3.0f, 0.25f, 0.5f},
                     {4.0f, 5.0f, 6.0f, 0.75f, -1.0f},
                     {7.0f, 8.0f, 9.0f, 1.5f, 2.5f}};
    mesh.Indices = {0, 1, 2};
    return mesh;
}

std::vector<std::uint8_t> buildOgf(const OgfFileSpec& layout) {
    std::vector<std::uint8_t> out;
    if (layout.Head.empty()) {
        // With its 8-byte chunk header this fills the 52 bytes that Head would otherwise supply.
        std::vector<std::uint8_t> header(44, 0);
        header[0] = 4; // format version
        header[1] = 1; // model type
        putBytes(out, chunk(1, header));
    } else {
        putBytes(out, layout.Head);
    }
    putBytes(out, chunk(layout.DescriptionId, layout.Description, layout.L));

    std::vector<std::vector<std::uint8_t>> children;
    for (std::size_t i = 0; i < layout.Meshes.size(); ++i) {
        std::vector<std::uint8_t> child;
        if (i == 0) {
            // Added before the child's size is measured, so the size written for child 0 counts
            // the padding unless S4 is set.
            child.assign(layout.FirstMeshPadding, 0xEE);
        }
        putBytes(child, meshBytes(layout.Meshes[i]));
        children.push_back(std::move(child));
    }

    std::vector<std::uint8_t> body;
    std::int32_t firstSize = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto size = static_cast<std::int32_t>(children[i].size());
        if (i == 0) {
            firstSize = layout.S4 ? *layout.S4 : size;
            putBytes(body, chunk(layout.S3, children[i], firstSize));
        } else {
            putBytes(body, chunk(static_cast<std::int32_t>(i), children[i], layout.Meshes[i].Size));
        }
    }
    std::int32_t childrenSize = static_cast<std::int32_t>(body.size());
    if (layout.ChildrenEndAfterFirst) {
        // The 8 bytes are the first child's own id and size. A first size of 100 gives 108, while
        // body still holds the later children; a given S2 overrides this below.
        childrenSize = firstSize + 8;
    }
    const std::int32_t childrenId =
        layout.S1 ? *layout.S1 : 9 + static_cast<std::int32_t>(layout.FirstMeshPadding);
    putBytes(out, chunk(childrenId, body, layout.S2 ? *layout.S2 : childrenSize));

    if (layout.Trailer.empty()) {
        std::vector<std::uint8_t> names;
        putInt32(names, 0);
        putBytes(names, std::vector<std::uint8_t>{'r', 'o', 'o', 't', 0, 0, 0, 0});
        putBytes(out, chunk(0x0D, names));
    } else {
        putBytes(out, layout.Trailer);
    }
    return out;
}
