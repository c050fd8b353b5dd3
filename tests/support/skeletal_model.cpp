/*
 * Turns the two-bone arm into the bytes of a whole model: armModel joins the mesh, bones and
 * motions and hands them to buildOgf. They are tied by position in the bone list, elbow 0 and
 * shoulder 1: the vertex links use these numbers and both motions store their tracks in that
 * order. Reordering one means reordering the others.
 */
#include "tests/support/skeletal_model.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Spreads the keys evenly with both ends included, so frames must be at least 2: the divisor is
// frames - 1. With 31 frames from 0 to 90° the step is 3° and key 15 stands at 45°.
MotionTrackSpec turning(int frames, double from, double to, std::array<float, 3> at) {
    MotionTrackSpec track;
    // A new track already holds one identity key, which would come before the turn and make one
    // key too many.
    track.Rotations.clear();
    for (int k = 0; k < frames; ++k)
        track.Rotations.push_back(
            storedRotation(2, from + (to - from) * k / static_cast<double>(frames - 1)));
    track.Translation = at;
    return track;
}

} // namespace

std::vector<SkelBoneSpec> armBones() {
    return {{"elbow", "shoulder", {}, {1, 0, 0}}, {"shoulder", "", {}, {0, 0, 0}}};
}

MotionSetSpec armMotions() {
    MotionSetSpec set;
    MotionSpec bend;
    bend.Name = "bend";
    bend.Frames = 31;
    bend.Tracks = {turning(31, 0.0, kPi / 4, {0, 0, 0}), turning(31, 0.0, kPi / 2, {1, 0, 0})};
    // The parameters list the shoulder first but give it stream 1: every motion stores the
    // elbow's keys first.
    set.Parts = {{"arm", {{"shoulder", 1}, {"elbow", 0}}}};
    // The tracks were built shoulder first; the swap puts the elbow's at index 0, as the stream
    // indices in Parts say.
    std::swap(bend.Tracks[0], bend.Tracks[1]);
    MotionSpec raise;
    raise.Name = "raise";
    raise.Frames = 16;
    // Keeps the default single key, so it is written in the one-rotation form; the translation
    // still has to hold the elbow one unit from the shoulder.
    MotionTrackSpec straight;
    straight.Translation = {1, 0, 0};
    raise.Tracks = {straight, turning(16, 0.0, kPi / 3, {0, 0, 0})};
    set.Motions = {bend, raise};
    return set;
}

OgfMeshSpec armMesh(const std::string& textureName) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = textureName + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    const float rings[] = {0.0f, 0.5f, 0.9f, 1.1f, 1.5f, 2.0f};
    const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
    for (float x : rings) {
        // Bone 0 is the elbow, bone 1 the shoulder; the stored weight is bone 1's.
        float shoulderShare = x <= 0.5f ? 1.0f : (x < 1.0f ? 0.75f : (x < 1.5f ? 0.25f : 0.0f));
        for (const auto& corner : corners) {
            OgfVertex v;
            v.X = x;
            v.Y = corner[0];
            v.Z = corner[1];
            v.U = x / 2.0f;
            v.V = corner[0] > 0 ? 1.0f : 0.0f;
            const float length = std::sqrt(corner[0] * corner[0] + corner[1] * corner[1]);
            v.NX = 0.0f;
            v.NY = corner[0] / length * 0.6f; // stored normals need not be unit length
            v.NZ = corner[1] / length * 0.6f;
            v.Bones = {0, 1};
            v.Weights = {shoulderShare};
            mesh.Vertices.push_back(v);
        }
    }
    const int ringCount = static_cast<int>(std::size(rings));
    for (int r = 0; r + 1 < ringCount; ++r)
        for (int c = 0; c < 4; ++c) {
            const auto a = static_cast<std::uint16_t>(4 * r + c);
            // The modulo closes the ring: r = 0, c = 3 gives a = 3, b = 0, d = 7, e = 4 and the
            // triangles 3 0 4 and 3 4 7.
            const auto b = static_cast<std::uint16_t>(4 * r + (c + 1) % 4);
            const auto d = static_cast<std::uint16_t>(a + 4);
            const auto e = static_cast<std::uint16_t>(b + 4);
            mesh.Indices.insert(mesh.Indices.end(), {a, b, e, a, e, d});
        }
    const auto last = static_cast<std::uint16_t>(4 * (ringCount - 1));
    // The caps wind in opposite directions so that both face outwards like the sides; the far one
    // uses vertices 20 to 23.
    mesh.Indices.insert(mesh.Indices.end(), {0, 2, 1, 0, 3, 2});
    mesh.Indices.insert(mesh.Indices.end(),
                        {last, static_cast<std::uint16_t>(last + 1),
                         static_cast<std::uint16_t>(last + 2), last,
                         static_cast<std::uint16_t>(last + 2), static_cast<std::uint16_t>(last + 3)});
    return mesh;
}

std::vector<std::uint8_t> armModel(const ArmModelOptions& options) {
    OgfFileSpec file;
    file.Meshes = {armMesh()};
    const std::vector<SkelBoneSpec> bones = options.Bones.empty() ? armBones() : options.Bones;
    std::vector<std::uint8_t> trailer = boneNamesChunk(bones);
    const auto append = [&trailer](const std::vector<std::uint8_t>& chunk) {
        trailer.insert(trailer.end(), chunk.begin(), chunk.end());
    };
    if (options.BindData)
        append(ikChunk(bones));
    if (options.EmbeddedMotions) {
        const MotionSetSpec motions = options.Motions ? *options.Motions : armMotions();
        append(motionParamsChunk(motions));
        append(motionsChunk(motions));
    }
    if (!options.MotionRefs.empty())
        append(motionRefs19(options.MotionRefs));
    file.Trailer = trailer;
    return buildOgf(file);
}
