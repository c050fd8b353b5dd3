#include "export/gltf_export.h"

#include "anim/pose.h"
#include "common/game_text.h"
#include "common/worker_pool.h"
#include "export/staged_output.h"
#include "io/png_writer.h"
#include "dds/dds_blocks.h"
#include "dds/dds_check.h"
#include "dds/texture_decoder.h"
#include "dds/texture_file.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The sampled keys an animation may always have, and how many more each key the motion file
// stores buys (see DocumentBuilder::sampledFrames).
constexpr std::size_t kBaseKeyBudget = 1u << 16;
constexpr std::size_t kKeysPerStoredKey = 64;

// The game's frame to glTF's: X mirrored.
constexpr float kMirror[3] = {-1.0f, 1.0f, 1.0f};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// A glTF document's one buffer, filled view by view.
class BufferBuilder {
public:
    explicit BufferBuilder(tinygltf::Model& model) : m_model(model) {}

    int addView(const void* data, std::size_t size, int target) {
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = m_bytes.size();
        view.byteLength = size;
        view.target = target;
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        m_model.bufferViews.push_back(view);
        return static_cast<int>(m_model.bufferViews.size() - 1);
    }

    template <typename T>
    int addAccessor(const std::vector<T>& values, int componentType, int type, std::size_t count,
                    int target, std::vector<double> min = {}, std::vector<double> max = {}) {
        tinygltf::Accessor accessor;
        accessor.bufferView = addView(values.data(), values.size() * sizeof(T), target);
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        m_model.accessors.push_back(accessor);
        return static_cast<int>(m_model.accessors.size() - 1);
    }

    std::vector<unsigned char>& bytes() { return m_bytes; }

private:
    tinygltf::Model& m_model;
    std::vector<unsigned char> m_bytes;
};

// The bounds of values taken `width` at a time.
void boundsOf(const std::vector<float>& values, int width, std::vector<double>& min,
              std::vector<double>& max) {
    min.assign(static_cast<std::size_t>(width), 0.0);
    max.assign(static_cast<std::size_t>(width), 0.0);
    for (std::size_t i = 0; i + static_cast<std::size_t>(width) <= values.size();
         i += static_cast<std::size_t>(width))
        for (int k = 0; k < width; ++k) {
            const double v = values[i + static_cast<std::size_t>(k)];
            if (i == 0 || v < min[static_cast<std::size_t>(k)])
                min[static_cast<std::size_t>(k)] = v;
            if (i == 0 || v > max[static_cast<std::size_t>(k)])
                max[static_cast<std::size_t>(k)] = v;
        }
}

// S · a · S: the transform as it acts in the mirrored frame.
Affine mirrored(const Affine& a) {
    Affine out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][c] * kMirror[r] * (c < 3 ? kMirror[c] : 1.0f);
    return out;
}

// The unit quaternion (x, y, z, w) of the rotation part of a (made orthonormal by dropping any
// scale along the way).
std::array<double, 4> rotationOf(const Affine& a) {
    double m[3][3];
    for (int c = 0; c < 3; ++c) {
        const double length = std::sqrt(double(a.m[0][c]) * a.m[0][c] +
                                        double(a.m[1][c]) * a.m[1][c] +
                                        double(a.m[2][c]) * a.m[2][c]);
        for (int r = 0; r < 3; ++r)
            m[r][c] = length > 0.0 ? a.m[r][c] / length : (r == c ? 1.0 : 0.0);
    }
    std::array<double, 4> q{0, 0, 0, 1};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
    }
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0.0) || !std::isfinite(length))
        return {0, 0, 0, 1};
    for (double& v : q)
        v /= length;
    return q;
}

// Names made unique the way glTF tools (Blender's importer among them) expect of bones: a name
// keeps its text when it is the first of its kind, a repeat becomes "name.001", "name.002", ...
// (the first of those still free), and an empty name is "bone" before that.
class UniqueNames {
public:
    std::string take(std::string name) {
        if (name.empty())
            name = "bone";
        if (m_taken.insert(name).second)
            return name;
        for (unsigned n = 1;; ++n) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%03u", n);
            std::string candidate = name + suffix;
            if (m_taken.insert(candidate).second)
                return candidate;
        }
    }

private:
    std::set<std::string> m_taken;
};

bool finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// One texture file, decoded and encoded once whatever number of meshes use it.
struct ImageJob {
    std::string Path;
    std::string Name;        // the texture name of the first mesh that uses it
    bool KeepAlpha = false;  // some mesh draws it with its alpha
    std::vector<std::uint8_t> Png;
    bool Ok = false;
    std::string Reason;
    std::vector<std::string> Warnings;
};

// Reads count bytes into into: false when the file ends or fails first.
bool readFully(TextureFileReader& reader, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const long long got = reader.read(into, count);
        if (got <= 0)
            return false;
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// A DXT1, DXT3 or DXT5 texture whose sides are powers of two up to the largest side: level 0
// decoded a row of blocks at a time (the decoder's own block decoding) straight into the PNG
// encoder, top row first as the file holds it, so the whole image is never made. The blocks are
// read a piece at a time into a buffer that stays in the cache and is kept on the thread. False
// when the texture is of another kind (it then goes through the whole decode); on a file that
// cannot be read, true with job.Ok false and the reason.
bool encodeBlocksStreaming(ImageJob& job) {
    TextureFileReader reader;
    if (!reader.open(job.Path, true).ok())
        return false;
    std::uint8_t header[kDdsHeaderSize];
    if (reader.size() < kDdsHeaderSize || !readFully(reader, header, kDdsHeaderSize))
        return false;
    DdsImageInfo info;
    if (checkDdsHeader(header, reader.size(), info) != DdsCheck::Ok)
        return false;
    const bool block = info.format == DdsFormat::Dxt1 || info.format == DdsFormat::Dxt3 ||
                       info.format == DdsFormat::Dxt5;
    const auto powerOfTwo = [](std::uint32_t side) { return side > 0 && (side & (side - 1)) == 0; };
    if (!block || !powerOfTwo(info.width) || !powerOfTwo(info.height) ||
        info.width > static_cast<std::uint32_t>(kMaxTextureSide) ||
        info.height > static_cast<std::uint32_t>(kMaxTextureSide))
        return false;
    const int width = static_cast<int>(info.width);
    const int height = static_cast<int>(info.height);
    const std::size_t rowBytes = blockLevelBytes(info.format, width, 4);
    const std::size_t levelBytes = blockLevelBytes(info.format, width, height);
    const char* const shortFile = "the file ends inside its first level";
    if (reader.size() < kDdsHeaderSize + levelBytes) {
        job.Reason = shortFile;
        return true;
    }
    const int blockRows = (height + 3) / 4;
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, (256u << 10) / rowBytes));
    thread_local std::vector<std::uint8_t> piece;
    piece.resize(static_cast<std::size_t>(rowsPerPiece) * rowBytes);
    int pieceFirst = 0, pieceRows = 0; // the rows of blocks in piece

    const int channels = job.KeepAlpha ? 4 : 3;
    const std::size_t pixelRow = static_cast<std::size_t>(width) * 4;
    thread_local std::vector<std::uint8_t> decoded;
    decoded.resize(pixelRow * 4);
    int decodedRowOfBlocks = -1;
    // The encoder leaves the alpha out itself when the texture is written as RGB.
    job.Ok = encodePngFromRgbaRows(
        width, height, channels,
        [&](int r) -> const std::uint8_t* {
            const int blockRow = r / 4;
            if (blockRow != decodedRowOfBlocks) {
                if (blockRow >= pieceFirst + pieceRows) {
                    pieceFirst = blockRow;
                    pieceRows = std::min(rowsPerPiece, blockRows - blockRow);
                    if (!readFully(reader, piece.data(),
                                   static_cast<std::size_t>(pieceRows) * rowBytes)) {
                        job.Reason = shortFile; // it shrank while it was read
                        return nullptr;
                    }
                }
                std::uint8_t* rows[4] = {&decoded[0], &decoded[pixelRow], &decoded[pixelRow * 2],
                                         &decoded[pixelRow * 3]};
                const std::uint8_t* blocks =
                    piece.data() + static_cast<std::size_t>(blockRow - pieceFirst) * rowBytes;
                decodeBlockRow(info.format, blocks, width, std::min(4, height - blockRow * 4),
                               rows);
                decodedRowOfBlocks = blockRow;
            }
            return &decoded[pixelRow * static_cast<std::size_t>(r % 4)];
        },
        PngCompression::Texture, job.Png, job.Reason);
    return true;
}

void encodeImage(ImageJob& job) {
    if (encodeBlocksStreaming(job))
        return;
    TextureDecodeResult decoded = decodeTextureFile(job.Path);
    if (!decoded.ok()) {
        job.Reason = decoded.Reason;
        return;
    }
    job.Warnings = decoded.Warnings;
    DecodedTexture& image = decoded.Image;
    int channels = image.BytesPerPixel;
    std::vector<std::uint8_t>& pixels = image.Pixels;
    if (channels == 4 && !job.KeepAlpha) {
        // Only opaque meshes use it: the alpha (a reflection mask, or nothing) is left out.
        const std::size_t count = pixels.size() / 4;
        for (std::size_t i = 0; i < count; ++i) {
            pixels[i * 3] = pixels[i * 4];
            pixels[i * 3 + 1] = pixels[i * 4 + 1];
            pixels[i * 3 + 2] = pixels[i * 4 + 2];
        }
        pixels.resize(count * 3);
        channels = 3;
    }
    job.Ok = encodePng(pixels.data(), image.Width, image.Height, channels, true,
                       PngCompression::Texture, job.Png, job.Reason);
}

void encodeImages(std::vector<ImageJob>& jobs, unsigned threads) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
    runInParallel(jobs.size(), threads, [&](unsigned, std::size_t i) { encodeImage(jobs[i]); });
}

// The weights of one vertex's links as the skinning uses them (see makeSkinMeshFromStored).
void linkWeights(int links, const float* stored, float* weights) {
    if (links == 1) {
        weights[0] = 1.0f;
        return;
    }
    if (links == 2) {
        weights[0] = 1.0f - stored[0];
        weights[1] = stored[0];
        return;
    }
    float rest = 1.0f;
    for (int k = 0; k < links - 1; ++k) {
        weights[k] = stored[k];
        rest -= stored[k];
    }
    weights[links - 1] = rest;
}

// A name usable as a file name and a relative URI as it is.
std::string safeFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
    return out.empty() ? std::string("model") : out;
}

// Whether the file at path holds one complete JSON value and then a line break.
bool wholeJsonDocument(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || text.back() != '\n')
        return false;
    return nlohmann::json::accept(text);
}

bool keepImageUri(const std::string*, const std::string* filename, const tinygltf::Image*, bool,
                  std::string* outUri, void*) {
    // The PNG files are written beside the document by the exporter itself.
    *outUri = *filename;
    return true;
}

class DocumentBuilder {
public:
    DocumentBuilder(const ExportScene& scene, ExportReport& report)
        : m_scene(scene), m_report(report), m_buffer(m_model) {}

    // Builds everything but the images' bytes; images lists the PNGs to place.
    bool build(std::vector<ImageJob>& images, GltfForm form, const std::string& pngStem);
    tinygltf::Model& model() { return m_model; }
    std::vector<unsigned char>& bufferBytes() { return m_buffer.bytes(); }

private:
    int addMaterial(const ExportMesh& mesh, int texture);
    bool addMesh(const ExportMesh& mesh, int material);
    bool addGeometry(const ExportMesh& mesh, int material);
    // The drawn range's triangles whose corners are all among count vertices, turned over for the
    // mirror; the triangles left out are told.
    template <typename Index>
    std::vector<Index> keptTriangles(const Index* source, std::size_t size, std::size_t first,
                                     std::size_t drawn, std::size_t count,
                                     const std::string& name);
    // Positions and normals mirrored; ones that are not numbers (or normals of no length)
    // replaced, and told.
    void mirrorVertices(const float* positions, const float* normals, std::size_t count,
                        const std::string& name, std::vector<float>& outPositions,
                        std::vector<float>& outNormals);
    // A primitive of triangles with its positions (and their bounds) and normals, if any.
    tinygltf::Primitive trianglesOf(int material, const std::vector<float>& positions,
                                    const std::vector<float>* normals, std::size_t count);
    // The mesh of one primitive, its node (one per placement when there are placements), and
    // the counts of the report.
    void addMeshNode(const std::string& name, const tinygltf::Primitive& primitive, bool skinned,
                     std::size_t vertices, std::size_t triangles,
                     const std::vector<std::array<float, 16>>* placements = nullptr);
    // One shown model's nodes: its meshes' and its bones'.
    struct ModelNodes {
        const Skeleton* Bones = nullptr; // null or empty: none
        std::vector<int> MeshNodes;
        std::vector<bool> MeshSkinned;
        int FirstBone = -1; // the node of bone 0; -1 before addSkeleton
        int Skin = -1;      // -1: no mesh is skinned
    };
    // The model's meshes (skinned to bones, if any).
    void addModelMeshes(const std::vector<ExportMesh>& meshes,
                        const std::map<std::string, int>& textureOf, ModelNodes& nodes);
    // The bones' nodes (the root bones' indices added to roots) and, when a mesh is skinned, the
    // skin its skinned meshes take.
    void addSkeleton(ModelNodes& nodes, std::vector<int>& roots);
    // The motions of one name, at most one a shown model, as one animation.
    void addAnimation(const std::vector<const ExportMotion*>& motions);
    // The channels of one motion moving its model's bones.
    bool addMotionChannels(const ExportMotion& motion, tinygltf::Animation& animation);
    // How many frames of motion are sampled for the animation (see addMotionChannels).
    std::size_t sampledFrames(const ExportMotion& motion, std::size_t bones);

    const ExportScene& m_scene;
    ExportReport& m_report;
    tinygltf::Model m_model;
    BufferBuilder m_buffer;
    std::vector<ModelNodes> m_models; // the scene's own, then each added one
    ModelNodes* m_meshModel = nullptr; // the model whose meshes are being added
    UniqueNames m_nodeNames; // the bone nodes' names, one of a kind in the whole document
};

int DocumentBuilder::addMaterial(const ExportMesh& mesh, int texture) {
    tinygltf::Material material;
    material.name = gameText(mesh.Name);
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    if (texture >= 0)
        material.pbrMetallicRoughness.baseColorTexture.index = texture;
    switch (mesh.Draw.Mode) {
    case DrawMode::Opaque:
        material.alphaMode = "OPAQUE";
        break;
    case DrawMode::AlphaTest:
        material.alphaMode = "MASK";
        // The viewer leaves out texels whose alpha is not above the reference; glTF keeps those
        // at or above the cutoff. Half a step above the reference keeps the same texels.
        material.alphaCutoff = (std::clamp(mesh.Draw.AlphaRef, 0, 254) + 0.5) / 255.0;
        break;
    case DrawMode::Blend:
    case DrawMode::Additive:
    case DrawMode::Effect:
        // glTF has no additive blending: the nearest it can say is BLEND.
        material.alphaMode = "BLEND";
        break;
    }
    if (mesh.Draw.Unlit) {
        material.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        if (std::find(m_model.extensionsUsed.begin(), m_model.extensionsUsed.end(),
                      "KHR_materials_unlit") == m_model.extensionsUsed.end())
            m_model.extensionsUsed.push_back("KHR_materials_unlit");
    }
    if (!mesh.Lightmaps.empty()) {
        // No glTF material takes a lightmap: its names are kept for the reader, beside the
        // TEXCOORD_1 that addresses it.
        tinygltf::Value::Array names;
        for (const std::string& name : mesh.Lightmaps)
            names.emplace_back(gameText(name));
        tinygltf::Value::Object extras;
        extras["lightmaps"] = tinygltf::Value(std::move(names));
        material.extras = tinygltf::Value(std::move(extras));
    }
    m_model.materials.push_back(material);
    return static_cast<int>(m_model.materials.size() - 1);
}

bool DocumentBuilder::addGeometry(const ExportMesh& exported, int material) {
    const ExportGeometry& geometry = *exported.Geometry;
    const std::size_t count = geometry.Positions.size() / 3;
    const bool normals = !geometry.Normals.empty() && geometry.Normals.size() == count * 3;
    const bool uvs = !geometry.Uvs.empty() && geometry.Uvs.size() == count * 2;
    const bool lightmapUvs =
        !geometry.LightmapUvs.empty() && geometry.LightmapUvs.size() == count * 2;

    const std::vector<std::uint32_t> indices =
        keptTriangles(geometry.Indices.data(), geometry.Indices.size(), 0,
                      geometry.Indices.size(), count, exported.Name);
    if (indices.empty())
        return false;

    std::vector<float> outPositions, outNormals;
    mirrorVertices(geometry.Positions.data(), normals ? geometry.Normals.data() : nullptr, count,
                   exported.Name, outPositions, outNormals);
    const auto finiteUvs = [](const std::vector<float>& values) {
        std::vector<float> out(values);
        for (float& v : out)
            v = std::isfinite(v) ? v : 0.0f;
        return out;
    };

    tinygltf::Primitive primitive =
        trianglesOf(material, outPositions, normals ? &outNormals : nullptr, count);
    if (uvs)
        primitive.attributes["TEXCOORD_0"] =
            m_buffer.addAccessor(finiteUvs(geometry.Uvs), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                 TINYGLTF_TYPE_VEC2, count, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (lightmapUvs)
        primitive.attributes["TEXCOORD_1"] =
            m_buffer.addAccessor(finiteUvs(geometry.LightmapUvs), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                 TINYGLTF_TYPE_VEC2, count, TINYGLTF_TARGET_ARRAY_BUFFER);
    // 16-bit indices while every vertex has one below 65,535 (the largest value of a type is no
    // index in glTF).
    if (count <= 65535) {
        const std::vector<std::uint16_t> small(indices.begin(), indices.end());
        primitive.indices = m_buffer.addAccessor(small, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                                 TINYGLTF_TYPE_SCALAR, small.size(),
                                                 TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    } else {
        primitive.indices = m_buffer.addAccessor(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                                 TINYGLTF_TYPE_SCALAR, indices.size(),
                                                 TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }

    addMeshNode(exported.Name, primitive, false, count, indices.size() / 3, &exported.Placements);
    return true;
}

bool DocumentBuilder::addMesh(const ExportMesh& exported, int material) {
    const OgfMesh& mesh = *exported.Mesh;
    const std::size_t count = static_cast<std::size_t>(std::max(mesh.VertexCount, 0));
    const bool posed = !exported.PosedPositions.empty();
    const float* positions = posed ? exported.PosedPositions.data() : mesh.Positions.data();
    const float* normals = posed ? (exported.PosedNormals.empty() ? nullptr
                                                                  : exported.PosedNormals.data())
                                 : (mesh.Normals.empty() ? nullptr : mesh.Normals.data());
    if ((posed ? exported.PosedPositions.size() : mesh.Positions.size()) < count * 3 ||
        mesh.Uvs.size() < count * 2)
        return false;

    // Triangles of the drawn range.
    const std::vector<std::uint16_t> indices =
        keptTriangles(mesh.Indices.data(), mesh.Indices.size(), mesh.DrawnFirst,
                      static_cast<std::size_t>(std::max(mesh.DrawnCount, 0)), count, exported.Name);
    if (indices.empty())
        return false;

    std::vector<float> outPositions, outNormals;
    mirrorVertices(positions, normals, count, exported.Name, outPositions, outNormals);
    std::vector<float> outUvs(count * 2);
    for (std::size_t i = 0; i < count * 2; ++i)
        outUvs[i] = std::isfinite(mesh.Uvs[i]) ? mesh.Uvs[i] : 0.0f;

    tinygltf::Primitive primitive =
        trianglesOf(material, outPositions, normals ? &outNormals : nullptr, count);
    primitive.attributes["TEXCOORD_0"] =
        m_buffer.addAccessor(outUvs, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, count,
                             TINYGLTF_TARGET_ARRAY_BUFFER);

    const Skeleton* bones = m_meshModel->Bones;
    const bool skinned = bones && !posed && mesh.LinkCount >= 1 && mesh.LinkCount <= 4 &&
                         !bones->empty();
    if (skinned) {
        const int links = mesh.LinkCount;
        const std::size_t boneCount = bones->bones.size();
        std::vector<std::uint16_t> joints(count * 4, 0);
        std::vector<float> weights(count * 4, 0.0f);
        std::size_t unbound = 0;
        for (std::size_t i = 0; i < count; ++i) {
            float w[4] = {0, 0, 0, 0};
            if (links == 1 || mesh.Weights.size() >= (i + 1) * static_cast<std::size_t>(links - 1))
                linkWeights(links,
                            links == 1 ? nullptr
                                       : mesh.Weights.data() + i * static_cast<std::size_t>(links - 1),
                            w);
            // Links to the same bone are one link; links to no bone, and weights that are no
            // number or below zero, are dropped; the rest are scaled to add up to one.
            std::array<std::pair<double, std::uint32_t>, 4> kept{};
            int keptCount = 0;
            for (int k = 0; k < links; ++k) {
                const std::uint32_t bone = mesh.Bones[i * static_cast<std::size_t>(links) +
                                                      static_cast<std::size_t>(k)];
                const double weight = std::isfinite(w[k]) && w[k] > 0.0f ? w[k] : 0.0;
                if (bone >= boneCount || weight <= 0.0)
                    continue;
                int at = 0;
                while (at < keptCount && kept[static_cast<std::size_t>(at)].second != bone)
                    ++at;
                if (at == keptCount)
                    kept[static_cast<std::size_t>(keptCount++)] = {0.0, bone};
                kept[static_cast<std::size_t>(at)].first += weight;
            }
            if (keptCount == 0) {
                ++unbound;
                kept[0] = {1.0, 0};
                keptCount = 1;
            }
            // Heaviest first (an insertion sort of at most four).
            for (int k = 1; k < keptCount; ++k)
                for (int j = k; j > 0 && kept[static_cast<std::size_t>(j)].first >
                                             kept[static_cast<std::size_t>(j - 1)].first;
                     --j)
                    std::swap(kept[static_cast<std::size_t>(j)],
                              kept[static_cast<std::size_t>(j - 1)]);
            double sum = 0.0;
            for (int k = 0; k < keptCount; ++k)
                sum += kept[static_cast<std::size_t>(k)].first;
            float rest = 1.0f;
            for (int k = keptCount - 1; k >= 1; --k) {
                const float share =
                    static_cast<float>(kept[static_cast<std::size_t>(k)].first / sum);
                weights[i * 4 + static_cast<std::size_t>(k)] = share;
                rest -= share;
            }
            weights[i * 4] = rest;
            for (int k = 0; k < keptCount; ++k)
                joints[i * 4 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint16_t>(kept[static_cast<std::size_t>(k)].second);
        }
        if (unbound > 0)
            m_report.Warnings.push_back("mesh " + gameText(exported.Name) + ": " +
                                        std::to_string(unbound) +
                                        " vertices whose links name no bone follow the first bone");
        if (boneCount <= 256) {
            std::vector<std::uint8_t> small(joints.begin(), joints.end());
            primitive.attributes["JOINTS_0"] =
                m_buffer.addAccessor(small, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                     TINYGLTF_TYPE_VEC4, count, TINYGLTF_TARGET_ARRAY_BUFFER);
        } else {
            primitive.attributes["JOINTS_0"] =
                m_buffer.addAccessor(joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                     TINYGLTF_TYPE_VEC4, count, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        primitive.attributes["WEIGHTS_0"] =
            m_buffer.addAccessor(weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, count,
                                 TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    primitive.indices =
        m_buffer.addAccessor(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                             indices.size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);

    addMeshNode(exported.Name, primitive, skinned, count, indices.size() / 3);
    return true;
}

template <typename Index>
std::vector<Index> DocumentBuilder::keptTriangles(const Index* source, std::size_t size,
                                                  std::size_t first, std::size_t drawn,
                                                  std::size_t count, const std::string& name) {
    // Whole triangles whose corners are all stored vertices, the last two corners swapped: the
    // mirror turns every triangle over.
    std::vector<Index> indices;
    indices.reserve(std::min(drawn, size));
    std::size_t dropped = 0;
    for (std::size_t t = 0; t + 3 <= drawn && first + t + 3 <= size; t += 3) {
        const Index a = source[first + t];
        const Index b = source[first + t + 1];
        const Index c = source[first + t + 2];
        if (a >= count || b >= count || c >= count) {
            ++dropped;
            continue;
        }
        indices.insert(indices.end(), {a, c, b});
    }
    if (dropped > 0)
        m_report.Warnings.push_back("mesh " + gameText(name) + ": " + std::to_string(dropped) +
                                    " triangles naming a vertex past the last left out");
    if (indices.empty())
        m_report.Warnings.push_back("mesh " + gameText(name) + ": no triangle; left out");
    return indices;
}

void DocumentBuilder::mirrorVertices(const float* positions, const float* normals,
                                     std::size_t count, const std::string& name,
                                     std::vector<float>& outPositions,
                                     std::vector<float>& outNormals) {
    outPositions.assign(count * 3, 0.0f);
    outNormals.assign(normals ? count * 3 : 0, 0.0f);
    std::size_t repaired = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = positions + i * 3;
        const bool good = finite3(p);
        repaired += good ? 0 : 1;
        for (int k = 0; k < 3; ++k)
            outPositions[i * 3 + static_cast<std::size_t>(k)] = good ? p[k] * kMirror[k] : 0.0f;
        if (normals) {
            const float* n = normals + i * 3;
            const double length =
                std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            const bool usable = finite3(n) && length > 1e-12;
            repaired += usable ? 0 : 1;
            for (int k = 0; k < 3; ++k)
                outNormals[i * 3 + static_cast<std::size_t>(k)] =
                    usable ? static_cast<float>(n[k] / length) * kMirror[k] : (k == 1 ? 1.0f : 0.0f);
        }
    }
    if (repaired > 0)
        m_report.Warnings.push_back("mesh " + gameText(name) + ": " + std::to_string(repaired) +
                                    " positions or normals that were not numbers or had no "
                                    "length replaced");
}

tinygltf::Primitive DocumentBuilder::trianglesOf(int material, const std::vector<float>& positions,
                                                 const std::vector<float>* normals,
                                                 std::size_t count) {
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = material;
    std::vector<double> min, max;
    boundsOf(positions, 3, min, max);
    primitive.attributes["POSITION"] =
        m_buffer.addAccessor(positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                             count, TINYGLTF_TARGET_ARRAY_BUFFER, min, max);
    if (normals)
        primitive.attributes["NORMAL"] =
            m_buffer.addAccessor(*normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                 count, TINYGLTF_TARGET_ARRAY_BUFFER);
    return primitive;
}

void DocumentBuilder::addMeshNode(const std::string& name, const tinygltf::Primitive& primitive,
                                  bool skinned, std::size_t vertices, std::size_t triangles,
                                  const std::vector<std::array<float, 16>>* placements) {
    tinygltf::Mesh gltfMesh;
    gltfMesh.name = gameText(name);
    gltfMesh.primitives.push_back(primitive);
    m_model.meshes.push_back(gltfMesh);
    const std::size_t nodes = placements && !placements->empty() ? placements->size() : 1;
    for (std::size_t n = 0; n < nodes; ++n) {
        tinygltf::Node node;
        node.name = gltfMesh.name;
        node.mesh = static_cast<int>(m_model.meshes.size() - 1);
        if (placements && !placements->empty()) {
            // Column-major as glTF takes it, mirrored as the vertices are (S · M · S).
            const std::array<float, 16>& m = (*placements)[n];
            static constexpr std::array<float, 16> kIdentity{
                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
            if (!std::equal(m.begin(), m.begin() + 15, kIdentity.begin())) {
                node.matrix.resize(16);
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r)
                        node.matrix[static_cast<std::size_t>(c * 4 + r)] =
                            r == 3 ? (c == 3 ? 1.0 : 0.0)
                                   : double(m[static_cast<std::size_t>(c * 4 + r)]) * kMirror[r] *
                                         (c < 3 ? kMirror[c] : 1.0f);
            }
        }
        m_model.nodes.push_back(node);
        m_meshModel->MeshNodes.push_back(static_cast<int>(m_model.nodes.size() - 1));
        m_meshModel->MeshSkinned.push_back(skinned);
    }
    ++m_report.Meshes;
    m_report.Vertices += vertices * nodes;
    m_report.Triangles += triangles * nodes;
}

void DocumentBuilder::addSkeleton(ModelNodes& nodes, std::vector<int>& roots) {
    const Skeleton& skeleton = *nodes.Bones;
    nodes.FirstBone = static_cast<int>(m_model.nodes.size());
    const int firstBone = nodes.FirstBone;
    std::vector<float> inverseBinds;
    inverseBinds.reserve(skeleton.bones.size() * 16);
    // Every bone is a node, and a node with nothing set would be written as null: each has a
    // name, the file's own when it is one of a kind. The names already unique are taken first,
    // so a repeat never takes the name of a later bone.
    std::map<std::string, int> seen;
    for (const Bone& bone : skeleton.bones)
        ++seen[gameText(bone.name)];
    UniqueNames& names = m_nodeNames;
    std::vector<std::string> boneNames(skeleton.bones.size());
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const std::string text = gameText(skeleton.bones[b].name);
        if (!text.empty() && seen[text] == 1)
            boneNames[b] = names.take(text);
    }
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b)
        if (boneNames[b].empty())
            boneNames[b] = names.take(gameText(skeleton.bones[b].name));
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const Bone& bone = skeleton.bones[b];
        tinygltf::Node node;
        node.name = boneNames[b];
        const Affine local = mirrored(bone.bindLocal);
        const std::array<double, 4> q = rotationOf(local);
        if (!(q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 1))
            node.rotation = {q[0], q[1], q[2], q[3]};
        const Vec3 t = local.translation();
        if (t.x != 0 || t.y != 0 || t.z != 0)
            node.translation = {t.x, t.y, t.z};
        m_model.nodes.push_back(node);
        const Affine inverse = mirrored(bone.inverseBind);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                inverseBinds.push_back(r < 3 ? inverse.m[r][c] : (c == 3 ? 1.0f : 0.0f));
    }
    std::vector<int> boneRoots;
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const int parent = skeleton.bones[b].parent;
        const int node = firstBone + static_cast<int>(b);
        if (parent >= 0 && static_cast<std::size_t>(parent) < skeleton.bones.size())
            m_model.nodes[static_cast<std::size_t>(firstBone + parent)].children.push_back(
                node);
        else
            boneRoots.push_back(node);
    }
    // A skin's joints must share one root: bones of several roots (a hands model's arm and
    // finger rigs) hang under one node of their own, which the skin names as its skeleton.
    int skeletonNode = -1;
    if (boneRoots.size() > 1) {
        tinygltf::Node common;
        common.name = m_nodeNames.take("skeleton");
        common.children = boneRoots;
        m_model.nodes.push_back(common);
        skeletonNode = static_cast<int>(m_model.nodes.size() - 1);
        roots.push_back(skeletonNode);
    } else {
        roots.insert(roots.end(), boneRoots.begin(), boneRoots.end());
    }
    m_report.Bones += skeleton.bones.size();
    if (std::find(nodes.MeshSkinned.begin(), nodes.MeshSkinned.end(), true) ==
        nodes.MeshSkinned.end())
        return;
    tinygltf::Skin skin;
    skin.skeleton = skeletonNode;
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b)
        skin.joints.push_back(firstBone + static_cast<int>(b));
    skin.inverseBindMatrices =
        m_buffer.addAccessor(inverseBinds, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4,
                             skeleton.bones.size(), 0);
    m_model.skins.push_back(skin);
    nodes.Skin = static_cast<int>(m_model.skins.size() - 1);
    for (std::size_t m = 0; m < nodes.MeshNodes.size(); ++m)
        if (nodes.MeshSkinned[m])
            m_model.nodes[static_cast<std::size_t>(nodes.MeshNodes[m])].skin = nodes.Skin;
}

std::size_t DocumentBuilder::sampledFrames(const ExportMotion& motion, std::size_t bones) {
    const Motion& clip = *motion.Clip;
    // A frame count is believed as far as keys back it: a track of one key holds that key for
    // the motion's length, so a motion of such tracks only needs its first and last frame.
    std::size_t stored = 0;
    std::size_t mostKeys = 0;
    for (const BoneTrack& track : clip.tracks) {
        stored += track.rotations.size() + track.translations.size();
        mostKeys = std::max({mostKeys, track.rotations.size(), track.translations.size()});
    }
    std::size_t frames = clip.frames;
    if (mostKeys <= 1)
        frames = std::min<std::size_t>(frames, 2);
    // The key budget: the samples written (a rotation and a translation per bone and frame)
    // stay within kBaseKeyBudget plus kKeysPerStoredKey for every key the motion stores, so
    // the document grows with the input, however many frames the file claims.
    const std::size_t perFrame = std::max<std::size_t>(bones, 1) * 2;
    const std::size_t budget = kBaseKeyBudget + kKeysPerStoredKey * stored;
    const std::size_t most = std::max<std::size_t>(2, budget / perFrame);
    if (frames > most) {
        m_report.Warnings.push_back(
            "motion " + gameText(motion.Name) + ": " + std::to_string(clip.frames) +
            " frames cut to " + std::to_string(most) + " samples over its length (the key budget)");
        frames = most;
    }
    return frames;
}

void DocumentBuilder::addAnimation(const std::vector<const ExportMotion*>& motions) {
    tinygltf::Animation animation;
    animation.name = gameText(motions.front()->Name);
    for (const ExportMotion* motion : motions)
        addMotionChannels(*motion, animation);
    if (animation.channels.empty())
        return;
    m_model.animations.push_back(animation);
    ++m_report.Animations;
}

bool DocumentBuilder::addMotionChannels(const ExportMotion& motion,
                                        tinygltf::Animation& animation) {
    const ModelNodes& nodes = m_models[motion.Model];
    const Skeleton& skeleton = *nodes.Bones;
    const int firstBone = nodes.FirstBone;
    if (!motion.Clip || motion.Clip->frames == 0 || !motion.StreamToBone) {
        m_report.Warnings.push_back("motion " + gameText(motion.Name) + ": no frame; left out");
        return false;
    }
    const std::size_t bones = skeleton.bones.size();
    const std::size_t frames = sampledFrames(motion, bones);
    const double last = static_cast<double>(motion.Clip->frames - 1);
    Pose pose;
    preparePose(skeleton, pose);
    std::vector<float> times(frames);
    std::vector<std::vector<float>> rotations(bones, std::vector<float>(frames * 4));
    std::vector<std::vector<float>> translations(bones, std::vector<float>(frames * 3));
    for (std::size_t f = 0; f < frames; ++f) {
        // The motion's frames, or, when fewer are sampled, frames spread evenly over its length
        // from the first to the last.
        const double frame = frames == motion.Clip->frames
                                 ? static_cast<double>(f)
                                 : (frames == 1 ? 0.0
                                                : std::round(last * static_cast<double>(f) /
                                                             static_cast<double>(frames - 1)));
        times[f] = static_cast<float>(frame / kMotionKeysPerSecond);
        evaluatePose(skeleton, motion.Clip, *motion.StreamToBone, frame, false, pose);
        for (std::size_t b = 0; b < bones; ++b) {
            const Affine local = mirrored(pose.local[b]);
            std::array<double, 4> q = rotationOf(local);
            // The engine blends two keys along the shorter arc: each key takes the sign that
            // keeps it on the same side as the one before, so a reader's slerp does the same.
            if (f > 0) {
                const float* before = &rotations[b][(f - 1) * 4];
                const double dot =
                    before[0] * q[0] + before[1] * q[1] + before[2] * q[2] + before[3] * q[3];
                if (dot < 0.0)
                    for (double& v : q)
                        v = -v;
            }
            for (int k = 0; k < 4; ++k)
                rotations[b][f * 4 + static_cast<std::size_t>(k)] = static_cast<float>(q[static_cast<std::size_t>(k)]);
            const Vec3 t = local.translation();
            translations[b][f * 3] = t.x;
            translations[b][f * 3 + 1] = t.y;
            translations[b][f * 3 + 2] = t.z;
        }
    }
    const int input = m_buffer.addAccessor(times, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                           TINYGLTF_TYPE_SCALAR, frames, 0, {times.front()},
                                           {times.back()});
    for (std::size_t b = 0; b < bones; ++b) {
        for (const bool rotation : {true, false}) {
            tinygltf::AnimationSampler sampler;
            sampler.input = input;
            sampler.interpolation = "LINEAR";
            sampler.output = rotation
                                 ? m_buffer.addAccessor(rotations[b], TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                        TINYGLTF_TYPE_VEC4, frames, 0)
                                 : m_buffer.addAccessor(translations[b],
                                                        TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                        TINYGLTF_TYPE_VEC3, frames, 0);
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = static_cast<int>(animation.samplers.size() - 1);
            channel.target_node = firstBone + static_cast<int>(b);
            channel.target_path = rotation ? "rotation" : "translation";
            animation.channels.push_back(channel);
        }
    }
    return true;
}

bool DocumentBuilder::build(std::vector<ImageJob>& images, GltfForm form,
                            const std::string& pngStem) {
    m_model.asset.version = "2.0";
    m_model.asset.generator = m_scene.Generator;
    m_model.scenes.emplace_back();
    m_model.defaultScene = 0;

    // The textures: one image and one texture per file that decoded.
    std::map<std::string, int> textureOf; // by path
    for (ImageJob& job : images) {
        if (!job.Ok)
            continue;
        tinygltf::Image image;
        image.name = gameText(job.Name);
        image.mimeType = "image/png";
        if (form == GltfForm::Binary)
            image.bufferView = m_buffer.addView(job.Png.data(), job.Png.size(), 0);
        else
            image.uri = pngStem + "_" + std::to_string(m_model.images.size()) + ".png";
        m_model.images.push_back(image);
        tinygltf::Texture texture;
        texture.source = static_cast<int>(m_model.images.size() - 1);
        texture.sampler = 0;
        texture.name = image.name;
        m_model.textures.push_back(texture);
        textureOf[job.Path] = static_cast<int>(m_model.textures.size() - 1);
        for (const std::string& warning : job.Warnings)
            m_report.Warnings.push_back("texture " + gameText(job.Name) + ": " + warning);
    }
    if (!m_model.textures.empty()) {
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
        sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
        sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
        m_model.samplers.push_back(sampler);
    }
    m_report.Images = m_model.images.size();

    // The scene's own model, then each one shown beside it.
    m_models.resize(1 + m_scene.Added.size());
    m_models[0].Bones = m_scene.Bones;
    addModelMeshes(m_scene.Meshes, textureOf, m_models[0]);
    for (std::size_t k = 0; k < m_scene.Added.size(); ++k) {
        m_models[k + 1].Bones = m_scene.Added[k].Bones;
        addModelMeshes(m_scene.Added[k].Meshes, textureOf, m_models[k + 1]);
    }
    std::size_t meshNodes = 0;
    for (const ModelNodes& nodes : m_models)
        meshNodes += nodes.MeshNodes.size();
    if (meshNodes == 0) {
        m_report.Error = "no mesh with a triangle to write";
        m_report.NothingToWrite = true;
        return false;
    }
    std::vector<int>& sceneNodes = m_model.scenes[0].nodes;
    if (m_scene.Added.empty()) {
        ModelNodes& nodes = m_models[0];
        sceneNodes = nodes.MeshNodes;
        if (nodes.Bones && !nodes.Bones->empty())
            addSkeleton(nodes, sceneNodes);
    } else {
        for (std::size_t k = 0; k < m_models.size(); ++k) {
            ModelNodes& nodes = m_models[k];
            // Every model at the one origin: a node with no transform of its own.
            tinygltf::Node node;
            node.name = k == 0 ? m_scene.Name : m_scene.Added[k - 1].Name;
            std::vector<int> children;
            for (std::size_t m = 0; m < nodes.MeshNodes.size(); ++m)
                (nodes.MeshSkinned[m] ? sceneNodes : children).push_back(nodes.MeshNodes[m]);
            if (nodes.Bones && !nodes.Bones->empty())
                addSkeleton(nodes, children);
            node.children = std::move(children);
            m_model.nodes.push_back(node);
            const int modelNode = static_cast<int>(m_model.nodes.size() - 1);
            sceneNodes.push_back(modelNode);
            // The skin's skeleton root: the model's node, above its root bones.
            if (nodes.Skin >= 0)
                m_model.skins[static_cast<std::size_t>(nodes.Skin)].skeleton = modelNode;
        }
    }
    // The motions of one name (letter case aside) on different models play together: one
    // animation, in the order the first of each name comes.
    std::vector<std::vector<const ExportMotion*>> animations;
    std::map<std::string, std::vector<std::size_t>> byName;
    for (const ExportMotion& motion : m_scene.Motions) {
        if (motion.Model >= m_models.size() || m_models[motion.Model].FirstBone < 0)
            continue;
        std::vector<std::size_t>& named = byName[lowerCase(motion.Name)];
        std::size_t at = 0;
        while (at < named.size() &&
               std::any_of(animations[named[at]].begin(), animations[named[at]].end(),
                           [&](const ExportMotion* other) { return other->Model == motion.Model; }))
            ++at;
        if (at == named.size()) {
            named.push_back(animations.size());
            animations.emplace_back();
        }
        animations[named[at]].push_back(&motion);
    }
    for (const std::vector<const ExportMotion*>& motions : animations)
        addAnimation(motions);
    return true;
}

void DocumentBuilder::addModelMeshes(const std::vector<ExportMesh>& meshes,
                                     const std::map<std::string, int>& textureOf,
                                     ModelNodes& nodes) {
    m_meshModel = &nodes;
    for (const ExportMesh& mesh : meshes) {
        if (!mesh.Mesh && !mesh.Geometry)
            continue;
        const auto found = textureOf.find(mesh.TexturePath);
        const int texture = mesh.TexturePath.empty() || found == textureOf.end() ? -1 : found->second;
        if (texture < 0 &&
            std::find(m_report.PlainMaterials.begin(), m_report.PlainMaterials.end(), mesh.Name) ==
                m_report.PlainMaterials.end())
            m_report.PlainMaterials.push_back(mesh.Name);
        const std::size_t materialsBefore = m_model.materials.size();
        const int material = addMaterial(mesh, texture);
        if (!(mesh.Mesh ? addMesh(mesh, material) : addGeometry(mesh, material)))
            m_model.materials.resize(materialsBefore);
    }
    m_meshModel = nullptr;
}

} // namespace

bool gltfFormOf(const std::string& path, GltfForm& form) {
    const std::string extension = lowerCase(fs::path(path).extension().string());
    if (extension == ".glb") {
        form = GltfForm::Binary;
        return true;
    }
    if (extension == ".gltf") {
        form = GltfForm::Separate;
        return true;
    }
    return false;
}

namespace {

// Builds the document of scene and writes it, staged, to path (writeGltf's second half, once the
// images are encoded).
bool writeDocument(const ExportScene& scene, const std::string& path, GltfForm form,
                   const std::string& stem, std::vector<ImageJob>& images, ExportReport& report);

} // namespace

bool writeGltf(const ExportScene& scene, const std::string& path, ExportReport& report,
               unsigned threads) {
    report = ExportReport();
    GltfForm form;
    if (!gltfFormOf(path, form)) {
        report.Error = "the output must be named .glb or .gltf";
        return false;
    }
    const fs::path target(path);
    const std::string stem = safeFileName(target.stem().string());

    // Every texture file once; its alpha kept when a mesh draws with it.
    std::vector<ImageJob> images;
    std::vector<const ExportMesh*> meshes;
    for (const ExportMesh& mesh : scene.Meshes)
        meshes.push_back(&mesh);
    for (const ExportAddedModel& added : scene.Added)
        for (const ExportMesh& mesh : added.Meshes)
            meshes.push_back(&mesh);
    for (const ExportMesh* each : meshes) {
        const ExportMesh& mesh = *each;
        if ((!mesh.Mesh && !mesh.Geometry) || mesh.TexturePath.empty())
            continue;
        auto found = std::find_if(images.begin(), images.end(),
                                  [&](const ImageJob& job) { return job.Path == mesh.TexturePath; });
        if (found == images.end()) {
            ImageJob job;
            job.Path = mesh.TexturePath;
            job.Name = mesh.Name;
            images.push_back(std::move(job));
            found = images.end() - 1;
        }
        if (mesh.Draw.Mode != DrawMode::Opaque)
            found->KeepAlpha = true;
    }
    encodeImages(images, threads);
    for (const ImageJob& job : images)
        if (!job.Ok)
            report.Warnings.push_back("texture " + gameText(job.Name) + ": " + job.Reason +
                                      "; a plain material instead");

    try {
        return writeDocument(scene, path, form, stem, images, report);
    } catch (const std::exception& error) {
        // What the JSON writer or an allocation refuses ends this file, not the program; the
        // staged files go with the StagedOutput that unwound.
        report.Error = std::string("the writer failed: ") + error.what();
        return false;
    }
}

namespace {

bool writeDocument(const ExportScene& scene, const std::string& path, GltfForm form,
                   const std::string& stem, std::vector<ImageJob>& images, ExportReport& report) {
    const fs::path target(path);
    DocumentBuilder builder(scene, report);
    if (!builder.build(images, form, stem))
        return false;
    tinygltf::Model& model = builder.model();
    tinygltf::Buffer buffer;
    buffer.data = std::move(builder.bufferBytes());
    const std::size_t bufferSize = buffer.data.size();
    if (form == GltfForm::Separate)
        buffer.uri = stem + ".bin";
    model.buffers.push_back(std::move(buffer));
    // The PNGs of a binary file are in the buffer now.
    if (form == GltfForm::Binary)
        for (ImageJob& job : images)
            job.Png = {};

    StagedOutput staged;
    std::string error;
    if (!staged.begin(path, error)) {
        report.Error = error;
        return false;
    }
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(keepImageUri, nullptr);
    if (form == GltfForm::Binary) {
        const std::string file = staged.stage(target.filename().string());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const bool written = out && writer.WriteGltfSceneToStream(&model, out, false, true);
        const std::streamoff size = written ? std::streamoff(out.tellp()) : -1;
        out.close();
        if (!written || !out || size < 0) {
            report.Error = std::strerror(errno);
            return false;
        }
        if (!staged.seal(target.filename().string(), std::uint64_t(size), error)) {
            report.Error = error;
            return false;
        }
    } else {
        staged.stage(stem + ".bin"); // written by the document writer
        std::size_t index = 0;
        for (const ImageJob& job : images) {
            if (!job.Ok)
                continue;
            const std::string png = stem + "_" + std::to_string(index++) + ".png";
            if (!staged.write(png, job.Png.data(), job.Png.size(), error)) {
                report.Error = error;
                return false;
            }
        }
        const std::string documentName = target.filename().string();
        const std::string document = staged.stage(documentName);
        // The writer streams the document and does not say when a write fell short (a full
        // disk): the document is read back, and it is whole only when it is the complete JSON
        // value the writer ends with a line break. Any shorter piece of it is not.
        errno = 0;
        const bool written =
            writer.WriteGltfSceneToFile(&model, document, false, false, true, false);
        const int writeErrno = errno;
        std::error_code sizeError;
        const std::uintmax_t documentSize = fs::file_size(document, sizeError);
        if (!written || sizeError || !wholeJsonDocument(document) ||
            !staged.seal(stem + ".bin", bufferSize, error) ||
            !staged.seal(documentName, documentSize, error)) {
            const int reason = writeErrno != 0 ? writeErrno : errno;
            report.Error = "cannot write " + path + ": " +
                           (reason != 0 ? std::strerror(reason) : "the writer failed");
            return false;
        }
    }
    if (!staged.commit(error)) {
        report.Error = error;
        return false;
    }
    return true;
}

} // namespace

bool gltfBinaryInMemory(const ExportScene& scene, std::string& glb, ExportReport& report) {
    report = ExportReport();
    glb.clear();
    try {
        std::vector<ImageJob> images;
        DocumentBuilder builder(scene, report);
        if (!builder.build(images, GltfForm::Binary, "model"))
            return false;
        tinygltf::Model& model = builder.model();
        tinygltf::Buffer buffer;
        buffer.data = std::move(builder.bufferBytes());
        model.buffers.push_back(std::move(buffer));
        std::ostringstream out;
        tinygltf::TinyGLTF writer;
        if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
            report.Error = "the writer failed";
            return false;
        }
        glb = out.str();
        return true;
    } catch (const std::exception& error) {
        report.Error = std::string("the writer failed: ") + error.what();
        return false;
    }
}
