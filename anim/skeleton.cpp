/*
 * Builds a Skeleton from the bone-names and IK chunks. readSkeleton reads the names first, has
 * linkParents turn parent names into indices and a parent-first order, makes the name index, and
 * only then reads the bind data, whose records are matched to bones by position. The bind matrices
 * come last, since chaining them walks that order. Damage found on the way goes into
 * skeleton.warnings, and reading goes on with what was got.
 */
#include "anim/skeleton.h"

#include "anim/span_reader.h"

#include <unordered_map>

namespace {

constexpr std::size_t kBoxBytes = 60;       // an oriented box: 15 floats
// Two empty strings still take a terminator each, so a bone is at least 62 bytes, and 620 bytes
// hold 10 at most.
constexpr std::size_t kMinBoneBytes = 2 + kBoxBytes;
constexpr std::size_t kShapeBytes = 112;    // shape type, flags, box, sphere, cylinder
constexpr std::size_t kJointBytes = 4 + 48 + 8 + 4 + 8; // type, limits, spring, flags, break

bool readVec3(SpanReader& in, Vec3& v) {
    return in.f32(v.x) && in.f32(v.y) && in.f32(v.z);
}

// Reads the bind rotation and translation of one IK record.
bool readIkRecord(SpanReader& in, Bone& bone) {
    std::uint32_t version = 0;
    std::string material;
    float unused = 0.0f;
    Vec3 rest;
    // The material has no fixed length, so the 184 bytes of shape and joint data are skipped from
    // wherever it ends.
    if (!in.u32(version) || !in.stringZ(material) || !in.skip(kShapeBytes + kJointBytes)) {
        return false;
    }
    // Friction is there when the version is not zero (any non-zero value, not only 1).
    if (version != 0 && !in.f32(unused)) {
        return false;
    }
    // The float and vector after the translation are not kept but must be read: no length is
    // stored with a record, so the next one starts right where this one ends.
    return readVec3(in, bone.bindRotation) && readVec3(in, bone.bindTranslation) &&
           in.f32(unused) && readVec3(in, rest);
}

// Sets each bone's parent and fills skeleton.order from scratch, so that later code can walk order
// and count on a parent's results being ready before its children's.
void linkParents(Skeleton& skeleton) {
    auto& bones = skeleton.bones;
    std::unordered_map<std::string, int> byName;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // emplace leaves an existing entry alone, so children of a repeated name hang from the
        // first bone that has it.
        if (!byName.emplace(bones[i].key, static_cast<int>(i)).second) {
            skeleton.warnings.push_back("bone " + std::to_string(i) + " \"" + bones[i].name +
                                        "\" repeats the name of an earlier bone");
        }
    }
    for (std::size_t i = 0; i < bones.size(); ++i) {
        Bone& bone = bones[i];
        bone.parent = -1;
        if (bone.parentName.empty()) {
            continue;
        }
        const auto found = byName.find(lowerAscii(bone.parentName));
        if (found == byName.end()) {
            skeleton.warnings.push_back("bone \"" + bone.name + "\" names the parent \"" +
                                        bone.parentName + "\", which is no bone: taken as a root");
        } else {
            bone.parent = found->second;
        }
    }
    // Parent-first order: the roots and what hangs below them; a bone still left over lies on a
    // loop of parents, which the lowest such bone breaks by becoming a root.
    std::vector<std::vector<int>> children(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].parent >= 0) {
            children[static_cast<std::size_t>(bones[i].parent)].push_back(static_cast<int>(i));
        }
    }
    std::vector<char> placed(bones.size(), 0);
    skeleton.order.clear();
    // Appends root and what hangs below it, breadth first, with order itself as the queue: root 0
    // with children 1 and 2 gives 0, 1, 2, then the children of 1. The position is an index
    // because push_back may move the elements.
    const auto placeFrom = [&](int root) {
        std::size_t at = skeleton.order.size();
        skeleton.order.push_back(root);
        placed[static_cast<std::size_t>(root)] = 1;
        for (; at < skeleton.order.size(); ++at) {
            for (int child : children[static_cast<std::size_t>(skeleton.order[at])]) {
                if (!placed[static_cast<std::size_t>(child)]) {
                    placed[static_cast<std::size_t>(child)] = 1;
                    skeleton.order.push_back(child);
                }
            }
        }
    };
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].parent < 0) {
            placeFrom(static_cast<int>(i));
        }
    }
    // Bones 0 and 1 that name each other as parent are both unplaced here: 0 becomes a root and
    // places 1 behind it, so 1 is passed over when its turn comes.
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!placed[i]) {
            skeleton.warnings.push_back("the parents of bone \"" + bones[i].name +
                                        "\" run in a loop: it is taken as a root");
            // The old parent is needed to find the list to cut, so parent is set to -1 only
            // afterwards.
            auto& siblings = children[static_cast<std::size_t>(bones[i].parent)];
            for (std::size_t k = 0; k < siblings.size(); ++k) {
                if (siblings[k] == static_cast<int>(i)) {
                    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(k));
                    break;
                }
            }
            bones[i].parent = -1;
            placeFrom(static_cast<int>(i));
        }
    }
}

} // namespace

void Skeleton::indexNames() {
    m_byKey.clear();
    m_byKey.reserve(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // Like the map in linkParents, this keeps the first bone of a repeated key, which is also
        // what the plain scan in find returns.
        m_byKey.emplace(bones[i].key, static_cast<int>(i));
    }
    m_indexed = bones.size();
}

int Skeleton::find(const std::string& name) const {
    const std::string key = lowerAscii(name);
    // Only the number of bones tells whether the index is current, so indexNames must be called
    // again after a key is changed in place; when the number differs, the scan below answers
    // instead.
    if (m_indexed == bones.size() && !bones.empty()) {
        const auto found = m_byKey.find(key);
        return found == m_byKey.end() ? -1 : found->second;
    }
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Skeleton readSkeleton(ByteSource& source, const std::optional<Chunk>& names,
                      const std::optional<Chunk>& ik) {
    Skeleton skeleton;
    if (!names) {
        return skeleton;
    }
    const std::vector<std::uint8_t> nameBytes = readChunkBody(source, *names);
    SpanReader in(nameBytes);
    std::uint32_t count = 0;
    if (!in.u32(count)) {
        skeleton.warnings.push_back("the bone-names chunk is too short to hold a bone count");
        return skeleton;
    }
    // A count is believed only as far as the bytes behind it can hold its bones.
    std::size_t believed = count;
    // The bound matters only for reserve: the loop below still runs towards count and stops at the
    // first bone that does not fit.
    if (believed > in.remaining() / kMinBoneBytes) {
        believed = in.remaining() / kMinBoneBytes;
    }
    if (believed > kMaxBones) {
        believed = kMaxBones;
    }
    skeleton.bones.reserve(believed);
    for (std::uint32_t i = 0; i < count; ++i) {
        Bone bone;
        // The bone is filled apart from the list, so one cut off halfway is dropped whole.
        if (skeleton.bones.size() >= kMaxBones || !in.stringZ(bone.name) ||
            !in.stringZ(bone.parentName) || !in.skip(kBoxBytes)) {
            skeleton.warnings.push_back("the bone-names chunk names " + std::to_string(count) +
                                        " bones but holds only " +
                                        std::to_string(skeleton.bones.size()));
            break;
        }
        bone.key = lowerAscii(bone.name);
        skeleton.bones.push_back(std::move(bone));
    }
    if (skeleton.bones.size() > kEngineMaxBones) {
        skeleton.warnings.push_back(std::to_string(skeleton.bones.size()) +
                                    " bones: the game takes no more than " +
                                    std::to_string(kEngineMaxBones));
    }
    linkParents(skeleton);
    skeleton.indexNames();

    if (ik) {
        const std::vector<std::uint8_t> ikBytes = readChunkBody(source, *ik);
        SpanReader ikIn(ikBytes);
        std::size_t read = 0;
        while (read < skeleton.bones.size() && readIkRecord(ikIn, skeleton.bones[read])) {
            ++read;
        }
        // All or nothing: 9 records for 10 bones leave no bind pose, even though those 9 bones
        // have their rotation and translation filled in.
        skeleton.hasBindPose = read == skeleton.bones.size() && !skeleton.bones.empty();
        if (!skeleton.hasBindPose && !skeleton.bones.empty()) {
            skeleton.warnings.push_back("the IK chunk holds bind data for " +
                                        std::to_string(read) + " of " +
                                        std::to_string(skeleton.bones.size()) +
                                        " bones: no bind pose is used");
        }
    }
    // Works from hasBindPose as it stands, so clearing the flag and calling this again resets the
    // matrices to identity.
    const auto composeBindPose = [&skeleton] {
        for (Bone& bone : skeleton.bones) {
            bone.bindLocal = skeleton.hasBindPose
                                 ? bindLocal(bone.bindRotation, bone.bindTranslation)
                                 : Affine{};
        }
        for (int index : skeleton.order) {
            Bone& bone = skeleton.bones[static_cast<std::size_t>(index)];
            bone.bindWorld =
                bone.parent < 0
                    ? bone.bindLocal
                    : multiply(skeleton.bones[static_cast<std::size_t>(bone.parent)].bindWorld,
                               bone.bindLocal);
            // With no rotations, a root at height 1 and a child 0.5 above it give the child a
            // bindWorld height of 1.5 and an inverse of -1.5.
            bone.inverseBind = rigidInverse(bone.bindWorld);
        }
    };
    composeBindPose();
    // Bind data that is not finite, or whose matrices overflow, would move every vertex to NaN:
    // it is taken as absent, and the model draws as stored.
    // Parent first, so that the bone named is the one whose own data (or its step from a sound
    // parent) went wrong.
    if (skeleton.hasBindPose) {
        for (const int index : skeleton.order) {
            const Bone& bone = skeleton.bones[static_cast<std::size_t>(index)];
            // Testing the composed matrices also catches finite data that overflows only when
            // chained.
            if (!isFinite(bone.bindWorld) || !isFinite(bone.inverseBind)) {
                skeleton.warnings.push_back("the bind data of bone \"" + bone.name +
                                            "\" is not finite: no bind pose is used");
                skeleton.hasBindPose = false;
                composeBindPose();
                break;
            }
        }
    }
    return skeleton;
}
