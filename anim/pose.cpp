/*
 * Turns a motion's keys into the matrices that skinning moves vertices with. bindStreams maps the
 * streams of a set to bones; evaluatePose starts from the bind locals, overwrites those of the
 * driven bones with blended keys, chains them parent first into model space and lays the results
 * out as columns. preparePose has to run first for a skeleton, because evaluatePose returns
 * without a change when the sizes it checks do not match.
 */
#include "anim/pose.h"

#include <cmath>

std::vector<int> bindStreams(const MotionSet& set, const Skeleton& skeleton) {
    std::vector<int> bones(set.streamBones.size(), -1);
    for (std::size_t s = 0; s < bones.size(); ++s) {
        // A stream with a name goes by name alone: when find gives -1, its index is not tried.
        if (!set.streamBones[s].empty()) {
            bones[s] = skeleton.find(set.streamBones[s]);
        } else if (s < set.streamBoneIndex.size() && set.streamBoneIndex[s] >= 0 &&
                   static_cast<std::size_t>(set.streamBoneIndex[s]) < skeleton.bones.size()) {
            bones[s] = set.streamBoneIndex[s];
        }
    }
    return bones;
}

void preparePose(const Skeleton& skeleton, Pose& pose) {
    const std::size_t count = skeleton.bones.size();
    pose.local.resize(count);
    pose.world.resize(count);
    pose.skin.resize(count + 1);
    pose.skinColumns.resize(count + 1);
    evaluatePose(skeleton, nullptr, {}, 0.0, true, pose);
}

void evaluatePose(const Skeleton& skeleton, const Motion* motion,
                  const std::vector<int>& streamToBone, double frame, bool loop, Pose& pose) {
    const std::size_t count = skeleton.bones.size();
    if (pose.local.size() != count || pose.skin.size() != count + 1 ||
        pose.skinColumns.size() != count + 1) {
        return; // not prepared for this skeleton
    }
    // Resetting every bone first keeps a bone that this motion does not drive from holding its
    // transform of the last call.
    for (std::size_t b = 0; b < count; ++b) {
        pose.local[b] = skeleton.bones[b].bindLocal;
    }
    if (motion && motion->frames > 0 && !motion->tracks.empty()) {
        const double n = motion->frames;
        double f = std::isfinite(frame) ? frame : 0.0;
        if (loop) {
            f = std::fmod(f, n);
            // fmod keeps the sign of f: with 30 frames, -0.5 stays -0.5 and then becomes 29.5,
            // halfway between key 29 and key 0.
            if (f < 0.0) {
                f += n;
            }
        } else {
            f = f < 0.0 ? 0.0 : (f > n - 1.0 ? n - 1.0 : f);
        }
        auto k = static_cast<std::size_t>(std::floor(f));
        // Adding n to a tiny negative f can round to n itself: f = 30 of 30 frames gives k = 29
        // and d = 1, which is wholly key 0.
        if (k >= motion->frames) {
            k = motion->frames - 1;
        }
        const auto d = static_cast<float>(f - static_cast<double>(k));
        const std::size_t next = k + 1 < motion->frames ? k + 1 : (loop ? 0 : k);
        const std::size_t streams =
            motion->tracks.size() < streamToBone.size() ? motion->tracks.size() : streamToBone.size();
        for (std::size_t s = 0; s < streams; ++s) {
            const int bone = streamToBone[s];
            const BoneTrack& track = motion->tracks[s];
            if (bone < 0 || static_cast<std::size_t>(bone) >= count || track.rotations.empty() ||
                track.translations.empty()) {
                continue;
            }
            // A track with fewer keys than frames holds its last one; empty tracks were skipped
            // above, so size() - 1 cannot wrap.
            const auto key = [](const auto& keys, std::size_t i) -> const auto& {
                return keys[i < keys.size() ? i : keys.size() - 1];
            };
            const Quat q = track.rotations.size() == 1
                               ? track.rotations[0]
                               : slerp(key(track.rotations, k), key(track.rotations, next), d);
            const Vec3 t =
                track.translations.size() == 1
                    ? track.translations[0]
                    : lerp(key(track.translations, k), key(track.translations, next), d);
            pose.local[static_cast<std::size_t>(bone)] = keyLocal(q, t);
        }
    }
    for (int index : skeleton.order) {
        const auto b = static_cast<std::size_t>(index);
        const int parent = skeleton.bones[b].parent;
        pose.world[b] = parent < 0 ? pose.local[b]
                                   : multiply(pose.world[static_cast<std::size_t>(parent)],
                                              pose.local[b]);
        // inverseBind takes a stored vertex into the bone's own space, and world brings it back
        // out where the bone now is.
        pose.skin[b] = multiply(pose.world[b], skeleton.bones[b].inverseBind);
    }
    pose.skin[count] = Affine{};
    for (std::size_t b = 0; b <= count; ++b) {
        const Affine& m = pose.skin[b];
        float* c = pose.skinColumns[b].c;
        for (int column = 0; column < 4; ++column) {
            // Rows become columns: the translation in m[0..2][3] lands in c[12..14].
            c[4 * column] = m.m[0][column];
            c[4 * column + 1] = m.m[1][column];
            c[4 * column + 2] = m.m[2][column];
            c[4 * column + 3] = 0.0f;
        }
    }
}
