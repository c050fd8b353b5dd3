#pragma once

#include "anim/anim_math.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Motion keys run at this many a second, whatever the file.
constexpr double kMotionKeysPerSecond = 30.0;

// One bone's keys in one motion: one key or one a frame, each a local transform of the bone
// relative to its parent.
struct BoneTrack {
    std::vector<Quat> rotations;
    std::vector<Vec3> translations;
};

struct Motion {
    std::string name;
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
    float speed = 1.0f;
    // One track per stream of the set (see MotionSet::streamBones); empty for a motion with no
    // frames.
    std::vector<BoneTrack> tracks;
};

// The motions of an .omf file or of a model's own chunks 14 and 15.
struct MotionSet {
    std::string source; // the .omf path, or "embedded"
    // The bone each stream of every motion belongs to: its name (lower-cased), or, in the oldest
    // parameter layouts, which carry no names, "" with the model's bone index in streamBoneIndex.
    std::vector<std::string> streamBones;
    std::vector<int> streamBoneIndex;
    std::vector<Motion> motions;
    std::vector<std::string> warnings;

    // The motion of that name (any letter case), nullptr when there is none.
    const Motion* find(const std::string& name) const;
};

// Reads motions from the motions chunk (14) and the motion-parameters chunk (15). Never fails:
// what cannot be read is left out and told in warnings. Each count is believed only as far as
// the bytes behind it can hold it; a motion whose keys do not fit its chunk is left out.
MotionSet readMotionSet(ByteSource& source, const std::optional<Chunk>& motions,
                        const std::optional<Chunk>& params);
// An .omf file: chunks 14 and 15 at its top level, in either order.
MotionSet readOmf(ByteSource& source);

// The .omf names of a model's motion references: chunk 19 (one comma-separated string) when
// there is one, else chunk 24 (a count and as many strings). Empty names are dropped.
std::vector<std::string> readMotionRefs(ByteSource& source, const std::optional<Chunk>& refs19,
                                        const std::optional<Chunk>& refs24,
                                        std::vector<std::string>* warnings = nullptr);
