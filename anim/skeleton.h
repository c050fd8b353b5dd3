#pragma once

#include "anim/anim_math.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The engine stops at this many bones; the viewer takes more and says so.
constexpr std::size_t kEngineMaxBones = 64;
// Past this many bones a bone-names chunk is not read further (bone ids are 16-bit).
constexpr std::size_t kMaxBones = 65535;

struct Bone {
    std::string name;       // as stored
    std::string key;        // lower-cased: what names are matched by
    std::string parentName; // as stored; empty for a root
    int parent = -1;        // index of the parent, -1 for a root
    Vec3 bindRotation;      // radians (rx, ry, rz) as stored
    Vec3 bindTranslation;   // from the parent, in its space
    Affine bindLocal;       // identity without bind data
    Affine bindWorld;       // model space
    Affine inverseBind;
};

struct Skeleton {
    std::vector<Bone> bones; // in file order: the index a vertex's bone id names
    std::vector<int> order;  // every bone once, each after its parent
    bool hasBindPose = false; // the bind data was read for every bone
    std::vector<std::string> warnings;

    bool empty() const { return bones.empty(); }
    // The index of the bone of that name (any letter case), -1 when there is none; the first
    // bone of that name when several share it. Through the name index once it is made.
    int find(const std::string& name) const;
    // Makes the name index find uses (readSkeleton makes it): one look-up a name, however many
    // bones.
    void indexNames();

private:
    std::unordered_map<std::string, int> m_byKey; // key -> first bone of that key
    std::size_t m_indexed = 0;                    // bones.size() when the index was made
};

// Reads the bone-names chunk (13) and the bind data of the IK chunk (16) from source. Either may
// be missing. Damage is survived and told in warnings: a names chunk cut short keeps the bones
// read before the cut; a bone whose parent names nobody, or whose parents run in a loop, becomes
// a root; IK data that is missing, cut short or not finite (NaN, infinities, or bind matrices
// that overflow) leaves no bind pose (every bind matrix identity, so the stored vertices draw as
// they are).
Skeleton readSkeleton(ByteSource& source, const std::optional<Chunk>& names,
                      const std::optional<Chunk>& ik);
