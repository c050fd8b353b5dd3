#pragma once

// A generated skeletal model for the tests, the benchmarks and the manual's picture: an arm of
// two bones along +X, "shoulder" at the origin and "elbow" at (1, 0, 0), skinned with two links
// a vertex, and its motions.

#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The arm's bones: shoulder (the root) and elbow, given child first as files may.
std::vector<SkelBoneSpec> armBones();

// Its motions: "bend" (31 frames: the shoulder turns from 0 to 45° about Z and the elbow from 0
// to 90°, a key a frame) and "raise" (16 frames: the shoulder turns from 0 to 60° about Z, the
// elbow stays straight). The parameters list the shoulder first with stream index 1: every
// motion stores the elbow's keys first.
MotionSetSpec armMotions();

// The arm's one mesh: a square tube of side 0.2 from x = 0 to x = 2 in rings, skinned to the
// shoulder up to x = 0.9, to the elbow from x = 1.1, blended between.
OgfMeshSpec armMesh(const std::string& textureName = "arm\\skin");

struct ArmModelOptions {
    bool EmbeddedMotions = true; // chunks 14 and 15 in the model
    std::string MotionRefs;      // not empty: a chunk 19 naming these .omf files
    bool BindData = true;        // the IK chunk (16)
    std::vector<SkelBoneSpec> Bones = {}; // the bones and their bind data; empty: armBones()
    std::optional<MotionSetSpec> Motions; // the embedded motions; unset: armMotions()
};

// The whole .ogf.
std::vector<std::uint8_t> armModel(const ArmModelOptions& options = {});
