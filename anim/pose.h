#pragma once

#include "anim/anim_math.h"
#include "anim/motion.h"
#include "anim/skeleton.h"

#include <vector>

// Which model bone each stream of a motion set drives (-1: none of the model's bones), matched
// by name in any letter case, or, for the oldest sets without names, by the index they carry.
std::vector<int> bindStreams(const MotionSet& set, const Skeleton& skeleton);

struct alignas(16) SkinColumns {
    float c[16];
};

// A skeleton in one pose. Made once for a skeleton (preparePose) and then filled for any time
// without allocating.
struct Pose {
    std::vector<Affine> local; // per bone, relative to its parent
    std::vector<Affine> world; // per bone, model space
    // Per bone: world · inverse bind, what moves a stored vertex; one more entry, the identity,
    // for bone ids that name no bone.
    std::vector<Affine> skin;
    // skin again, as four columns of four floats (the last of each 0) for the skinning loop.
    std::vector<SkinColumns> skinColumns;
};

// Sizes pose for skeleton and sets it to the bind pose.
void preparePose(const Skeleton& skeleton, Pose& pose);

// Fills pose (prepared for skeleton) with motion at frame (fractional; keys are 1 apart).
// streamToBone is bindStreams' answer for the motion's set. Looping wraps frame into the
// motion and blends the last key into the first; otherwise frame is held within [0, frames - 1].
// Bones the motion does not drive keep their bind local transform. A null motion, or one with no
// frames, gives the bind pose. Allocates nothing.
void evaluatePose(const Skeleton& skeleton, const Motion* motion,
                  const std::vector<int>& streamToBone, double frame, bool loop, Pose& pose);
