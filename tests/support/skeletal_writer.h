#pragma once

// Builds the skeletal chunks of an .ogf (bone names 13, IK data 16, motions 14, motion
// parameters 15, motion references 19 and 24) and whole .omf files, each chunk with its 8-byte
// header. Every field has a knob; a value left unset is the one the content implies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SkelBoneSpec {
    std::string Name;
    std::string Parent = "";                  // empty: the root
    std::array<float, 3> Rotation{};          // bind rotation (rx, ry, rz), radians
    std::array<float, 3> Translation{};       // bind translation from the parent
    std::uint32_t IkVersion = 1;              // 0: the record has no friction field
    std::string Material = "materials\\bone"; // the IK record's game material
};

std::vector<std::uint8_t> boneNamesChunk(const std::vector<SkelBoneSpec>& bones,
                                         std::optional<std::uint32_t> count = std::nullopt);
std::vector<std::uint8_t> ikChunk(const std::vector<SkelBoneSpec>& bones);

// One bone stream of a motion. One rotation key writes the "one rotation" form; more are one a
// frame. Translation keys (3 x s16, or s8 when not Wide) with Size and Init make the keyed form;
// none: the constant Translation.
struct MotionTrackSpec {
    std::vector<std::array<std::int16_t, 4>> Rotations = {{0, 0, 0, 32767}};
    std::vector<std::array<std::int16_t, 3>> TranslationKeys;
    bool Wide = true;
    std::array<float, 3> Size{};
    std::array<float, 3> Init{};
    std::array<float, 3> Translation{};
};

struct MotionSpec {
    std::string Name;
    std::optional<std::string> StoredName = std::nullopt; // the name inside the motions chunk; unset: Name
    std::uint32_t Frames = 1;
    std::vector<MotionTrackSpec> Tracks = {}; // stream order
    std::uint32_t Flags = 0;
    float Speed = 1.0f;
    std::vector<std::string> Marks = {}; // version 4: named marks without intervals
    bool EmptyBody = false; // the motion's sub-chunk is written with no bytes at all
};

struct MotionPartSpec {
    std::string Name = "default";
    std::vector<std::pair<std::string, std::uint32_t>> Bones; // name, stream index
};

struct MotionSetSpec {
    std::uint16_t Version = 4;
    std::vector<MotionPartSpec> Parts;
    std::vector<MotionSpec> Motions;
    std::optional<std::uint32_t> MotionCount; // sub-chunk 0 of the motions chunk; unset: Motions'
};

std::vector<std::uint8_t> motionsChunk(const MotionSetSpec& set);
std::vector<std::uint8_t> motionParamsChunk(const MotionSetSpec& set);
// An .omf: the parameters chunk, then the motions chunk (or the other way round).
std::vector<std::uint8_t> buildOmf(const MotionSetSpec& set, bool motionsFirst = false);

std::vector<std::uint8_t> motionRefs19(const std::string& commaSeparated);
std::vector<std::uint8_t> motionRefs24(const std::vector<std::string>& names);

// One part holding the given bones with stream index = position.
MotionPartSpec partOf(const std::vector<std::string>& bones);

// A rotation about one axis (0 x, 1 y, 2 z) by angle radians as stored s16 (x, y, z, w), in the
// files' own quaternion convention: keyLocal of it turns by +angle about that axis.
std::array<std::int16_t, 4> storedRotation(int axis, double angle);
