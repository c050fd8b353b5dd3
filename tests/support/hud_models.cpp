/*
 * Generates small models as .ogf bytes in memory, out of boxes and squares with known coordinates.
 * The skinned ones go through a shared path: boxes are added to a mesh, motions are made as evenly
 * spaced turns or a translation, and the skeleton's chunks are appended as the trailer. The static
 * ones need only meshes. The vertex lists are taken from the same mesh functions as the files, so
 * hand computations work on the stored numbers.
 */
#include "tests/support/hud_models.h"

#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_writer.h"

#include <array>

namespace {

// The eight corners of a box, each face two triangles facing out.
void addBox(OgfMeshSpec& mesh, std::array<float, 3> low, std::array<float, 3> high) {
    // Indices count from the corners already present, which lets one mesh hold several boxes.
    const auto base = static_cast<std::uint16_t>(mesh.Vertices.size());
    // The bits of corner choose the high side: 1 for X, 2 for Y, 4 for Z. Corner 5 is high X, low
    // Y, high Z.
    for (int corner = 0; corner < 8; ++corner) {
        OgfVertex v;
        v.X = corner & 1 ? high[0] : low[0];
        v.Y = corner & 2 ? high[1] : low[1];
        v.Z = corner & 4 ? high[2] : low[2];
        v.U = corner & 1 ? 1.0f : 0.0f;
        v.V = corner & 2 ? 1.0f : 0.0f;
        // The eight corners are shared by three faces each, so a normal points out along the
        // corner's diagonal, not along one face.
        v.NX = corner & 1 ? 1.0f : -1.0f;
        v.NY = corner & 2 ? 1.0f : -1.0f;
        v.NZ = corner & 4 ? 1.0f : -1.0f;
        v.Bones = {0};
        mesh.Vertices.push_back(v);
    }
    // Each row goes round a face so that its first triangle's cross product points out: 0, 2, 3
    // goes up Y and then along X, giving -Z.
    const std::uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (const int k : {0, 1, 2, 0, 2, 3})
            mesh.Indices.push_back(static_cast<std::uint16_t>(base + f[k]));
}

// Makes a turn about one axis in equal steps from 0 to `to`, both ends included. Eleven frames to
// a quarter turn step by 9 degrees. frames must be at least 2, because the step divides by frames
// - 1.
MotionSpec turning(const std::string& name, std::uint32_t frames, int axis, double to) {
    MotionSpec motion;
    motion.Name = name;
    motion.Frames = frames;
    MotionTrackSpec track;
    // Empties the track first so that it holds exactly one rotation a frame.
    track.Rotations.clear();
    for (std::uint32_t k = 0; k < frames; ++k)
        track.Rotations.push_back(storedRotation(axis, to * k / static_cast<double>(frames - 1)));
    motion.Tracks = {track};
    return motion;
}

// Wraps a mesh in a skeleton with a single root bone at the origin. The mesh's vertices must
// therefore name bone 0, as addBox makes them.
std::vector<std::uint8_t> oneBoneModel(const OgfMeshSpec& mesh, const std::string& bone,
                                       const std::vector<MotionSpec>& motions) {
    OgfFileSpec file;
    file.Meshes = {mesh};
    const std::vector<SkelBoneSpec> bones = {{bone, "", {}, {0, 0, 0}}};
    MotionSetSpec set;
    set.Parts = {partOf({bone})};
    set.Motions = motions;
    std::vector<std::uint8_t> trailer = boneNamesChunk(bones);
    for (const std::vector<std::uint8_t>& chunk :
         {ikChunk(bones), motionParamsChunk(set), motionsChunk(set)})
        trailer.insert(trailer.end(), chunk.begin(), chunk.end());
    file.Trailer = trailer;
    return buildOgf(file);
}

OgfMeshSpec handsMesh(const std::string& textureName) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat60;
    mesh.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    addBox(mesh, {0.2f, -0.1f, -0.1f}, {0.6f, 0.1f, 0.1f});
    return mesh;
}

OgfMeshSpec weaponMesh(const std::string& textureName) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat60;
    mesh.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    addBox(mesh, {-0.5f, -0.05f, -0.05f}, {0.1f, 0.05f, 0.05f});
    // The wide end starts where the barrel stops, at x = -0.5, so the two boxes touch without
    // overlapping.
    addBox(mesh, {-0.6f, -0.08f, -0.08f}, {-0.5f, 0.08f, 0.08f});
    return mesh;
}

std::vector<float> positions(const OgfMeshSpec& mesh) {
    std::vector<float> out;
    for (const OgfVertex& v : mesh.Vertices)
        out.insert(out.end(), {v.X, v.Y, v.Z});
    return out;
}

} // namespace

std::vector<std::uint8_t> hudHandsModel(const std::string& textureName) {
    // A turn to 0.0 gives two equal rotations, so the idle motion stands still.
    return oneBoneModel(handsMesh(textureName), "hands",
                        {turning("shoot", kHudShootFrames, 2, kHandsShootTurn),
                         turning("hands_idle", 2, 2, 0.0)});
}

std::vector<std::uint8_t> hudWeaponModel(const std::string& textureName) {
    // Spelled in capitals while the hands say "shoot": pairing the two motions by name has to
    // ignore case.
    return oneBoneModel(weaponMesh(textureName), "wpn_body",
                        {turning("weapon_idle", 2, 1, 0.0),
                         turning("SHOOT", kHudShootFrames, 1, kWeaponShootTurn)});
}

std::vector<std::uint8_t> hudRifleModel(const std::string& textureName) {
    OgfMeshSpec body;
    body.Format = kOgfFormat60;
    body.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    addBox(body, {-0.5f, -0.05f, -0.05f}, {0.1f, 0.05f, 0.05f});
    addBox(body, {-0.3f, 0.05f, -0.02f}, {-0.1f, 0.09f, 0.02f});
    // Copied for its format and texture field; the body's geometry is then cleared.
    OgfMeshSpec magazine = body;
    magazine.Vertices.clear();
    magazine.Indices.clear();
    addBox(magazine, {-0.2f, -0.15f, -0.03f}, {-0.1f, -0.05f, 0.03f});
    // addBox binds to bone 0, so the magazine is moved to bone 1, the place of "wpn_mag" in the
    // list of bones.
    for (OgfVertex& v : magazine.Vertices)
        v.Bones = {1};
    OgfFileSpec file;
    file.Meshes = {body, magazine};
    const std::vector<SkelBoneSpec> bones = {{"wpn_body", "", {}, {0, 0, 0}},
                                             {"wpn_mag", "wpn_body", {}, {0, 0, 0}}};
    MotionSetSpec set;
    set.Parts = {partOf({"wpn_body", "wpn_mag"})};
    MotionTrackSpec thrown;
    thrown.Translation = {kRifleThrow, 0, 0};
    // Tracks follow the order of the bones, so the second one, thrown in "reload", moves the
    // magazine and leaves the body in place.
    set.Motions = {{"idle", std::nullopt, 2, {MotionTrackSpec{}, MotionTrackSpec{}}},
                   {"reload", std::nullopt, 2, {MotionTrackSpec{}, thrown}}};
    std::vector<std::uint8_t> trailer = boneNamesChunk(bones);
    for (const std::vector<std::uint8_t>& chunk :
         {ikChunk(bones), motionParamsChunk(set), motionsChunk(set)})
        trailer.insert(trailer.end(), chunk.begin(), chunk.end());
    file.Trailer = trailer;
    return buildOgf(file);
}

std::vector<float> hudHandsVertices() {
    // The texture name is arbitrary here, since only the positions are read.
    return positions(handsMesh("x"));
}

std::vector<float> hudWeaponVertices() {
    return positions(weaponMesh("x"));
}

namespace {

OgfMeshSpec staticMesh(const std::string& textureName) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfStaticFormat;
    mesh.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    return mesh;
}

// A square facing +Z at depth z, its texture coordinates over 0..uvs.
void addSquare(OgfMeshSpec& mesh, float x0, float y0, float x1, float y1, float z, float uvs) {
    const auto base = static_cast<std::uint16_t>(mesh.Vertices.size());
    // Starts at the lower left and goes counter-clockwise seen from +Z, which matches the normal
    // set below.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
        OgfVertex v;
        v.X = corners[k][0];
        v.Y = corners[k][1];
        v.Z = z;
        v.U = (k == 1 || k == 2) ? uvs : 0.0f;
        // V is 0 along the top edge and uvs along the bottom.
        v.V = k >= 2 ? 0.0f : uvs;
        v.NX = 0.0f;
        v.NY = 0.0f;
        v.NZ = 1.0f;
        mesh.Vertices.push_back(v);
    }
    for (const int k : {0, 1, 2, 0, 2, 3})
        mesh.Indices.push_back(static_cast<std::uint16_t>(base + k));
}

} // namespace

std::vector<std::uint8_t> markedFaceModel(const std::string& bodyTexture,
                                          const std::string& faceTexture) {
    OgfMeshSpec body = staticMesh(bodyTexture);
    addBox(body, {-0.3f, 0.0f, -0.2f}, {0.3f, 1.8f, 0.2f});
    // addBox gave each vertex a bone, which a static mesh does not use.
    for (OgfVertex& v : body.Vertices)
        v.Bones.clear();
    OgfMeshSpec face = staticMesh(faceTexture);
    // Lies 0.01 in front of the body's face at z = 0.2, so the two do not share a plane.
    addSquare(face, -0.15f, 1.4f, 0.15f, 1.7f, 0.21f, 1.0f);
    OgfFileSpec file;
    file.Meshes = {body, face};
    return buildOgf(file);
}

std::vector<std::uint8_t> twoSquaresModel(const std::string& leftTexture,
                                          const std::string& rightTexture) {
    OgfMeshSpec left = staticMesh(leftTexture);
    addSquare(left, -1.1f, 0.0f, -0.1f, 1.0f, 0.0f, 1.0f);
    OgfMeshSpec right = staticMesh(rightTexture);
    addSquare(right, 0.1f, 0.0f, 1.1f, 1.0f, 0.0f, 1.0f);
    OgfFileSpec file;
    file.Meshes = {left, right};
    return buildOgf(file);
}
