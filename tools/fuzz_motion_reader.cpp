// Runs the motion reader on arbitrary bytes: as an .omf file, and as a model's own skeletal
// chunks (bone names, bind data, motions and their parameters, motion references). Every motion
// read is then posed at a few frames and a small mesh skinned with it; beyond the sanitizers'
// own checks, it stops at once when what was read is not whole (a track of the wrong length, a
// bone order that misses a bone).
//
// Input that starts with the byte 'P' is taken as patches to a built-in model with two bones and
// two motions: each 6 bytes are an offset (2 bytes, wrapped to its size) and a 32-bit value
// written there, so that counts, sizes, flags and stream indices are broken one at a time.
#include "anim/motion.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "anim/skinning.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stores the low byte first whatever the byte order of the host, so 0xFFFF gives FF FF and 1000
// gives E8 03.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Takes the bit pattern through memcpy, since reading a float through an integer pointer would be
// undefined, then leaves the byte order to putU32.
void putF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

// The + 1 copies the terminating zero too, so an empty name still takes one byte.
void putString(std::vector<std::uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text) + 1);
}

// The size field counts the body alone, without the eight bytes of id and size before it. A body
// may itself be a run of chunks, as the motions of builtInModel are.
void putChunk(std::vector<std::uint8_t>& out, std::uint32_t id,
              const std::vector<std::uint8_t>& body) {
    putU32(out, id);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Built on the first call and kept for the life of the process. Callers share this one copy, so
// whoever wants to patch it must copy it first, or one input would change what the next one reads.
const std::vector<std::uint8_t>& builtInModel() {
    static const std::vector<std::uint8_t> model = [] {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> names;
        putU32(names, 2);
        // Pairs of a bone's name and its parent's name; the root has an empty parent.
        const char* bones[2][2] = {{"root", ""}, {"arm", "root"}};
        for (const auto& bone : bones) {
            putString(names, bone[0]);
            putString(names, bone[1]);
            for (int i = 0; i < 15; ++i) {
                putF32(names, 0.0f);
            }
        }
        putChunk(out, 13, names);
        std::vector<std::uint8_t> ik;
        for (int b = 0; b < 2; ++b) {
            putU32(ik, 1);
            putString(ik, "mat");
            // (112 + 72) / 4 + 1 is 47 floats, 188 zero bytes. The ten values after them are found
            // by position, so a change in this count shifts them all.
            for (int i = 0; i < (112 + 72) / 4 + 1; ++i) {
                putF32(ik, 0.0f);
            }
            for (float value : {0.1f, 0.2f, 0.3f, 0.0f, static_cast<float>(b), 0.0f, 1.0f, 0.0f,
                                0.0f, 0.0f}) {
                putF32(ik, value);
            }
        }
        putChunk(out, 16, ik);
        std::vector<std::uint8_t> params;
        putU16(params, 4);
        putU16(params, 1);
        putString(params, "all");
        // The bones stand here in the reverse of their order in chunk 13, arm first, each followed
        // by its index there: 1 for arm, 0 for root.
        putU16(params, 2);
        putString(params, "arm");
        putU32(params, 1);
        putString(params, "root");
        putU32(params, 0);
        putU16(params, 2);
        for (const char* name : {"idle", "walk"}) {
            putString(params, name);
            putU32(params, 0);
            putU16(params, 0xFFFF);
            putU16(params, 0);
            for (float value : {1.0f, 1.0f, 2.0f, 2.0f}) {
                putF32(params, value);
            }
            putU32(params, 1);
            params.insert(params.end(), {'L', '\r', '\n'});
            putU32(params, 1);
            putF32(params, 0.0f);
            putF32(params, 1.0f);
        }
        std::vector<std::uint8_t> motions;
        // The motion count, 2, as four little-endian bytes; the motions follow as chunks 1 and 2.
        putChunk(motions, 0, {2, 0, 0, 0});
        for (std::uint32_t m = 1; m <= 2; ++m) {
            std::vector<std::uint8_t> data;
            putString(data, m == 1 ? "idle" : "walk");
            putU32(data, 3);
            for (int stream = 0; stream < 2; ++stream) {
                // The flags choose the layout written below. Stream 0 has a rotation and a
                // translation for each of the 3 frames, the translations 16 bits wide in "idle"
                // (flags 5) and 8 bits wide in "walk" (flags 1). Stream 1 (flags 2) has a single
                // rotation and a single translation, so between them the two motions take every
                // branch.
                const std::uint8_t flags = stream == 0 ? (m == 1 ? 1 | 4 : 1) : 2;
                data.push_back(flags);
                if (!(flags & 2)) {
                    putU32(data, 0);
                    for (int k = 0; k < 3; ++k) {
                        for (std::uint16_t v : {1000, 2000, 3000, 30000}) {
                            putU16(data, static_cast<std::uint16_t>(v + k * 100));
                        }
                    }
                } else {
                    for (std::uint16_t v : {0, 0, 0, 32767}) {
                        putU16(data, v);
                    }
                }
                if (flags & 1) {
                    putU32(data, 0);
                    // Three components for each of 3 frames. The largest value is 8 * 7 = 56,
                    // which fits the 8-bit form as well.
                    for (int k = 0; k < 9; ++k) {
                        if (flags & 4) {
                            putU16(data, static_cast<std::uint16_t>(k * 7));
                        } else {
                            data.push_back(static_cast<std::uint8_t>(k * 7));
                        }
                    }
                    for (float value : {0.01f, 0.01f, 0.01f, 0.0f, 1.0f, 0.0f}) {
                        putF32(data, value);
                    }
                } else {
                    for (float value : {0.0f, 1.0f, 0.0f}) {
                        putF32(data, value);
                    }
                }
            }
            putChunk(motions, m, data);
        }
        putChunk(out, 15, params);
        putChunk(out, 14, motions);
        std::vector<std::uint8_t> refs;
        putString(refs, "a\\b,c");
        putChunk(out, 19, refs);
        return out;
    }();
    return model;
}

// A motion may have no tracks, and a track may have no keys at all. Otherwise there must be one
// track per stream, and its rotations and translations must each number either 1 or the motion's
// frame count: with 3 frames, 1 and 3 pass but 2 aborts.
void requireWhole(const MotionSet& set) {
    if (set.streamBoneIndex.size() != set.streamBones.size()) {
        std::abort();
    }
    for (const Motion& motion : set.motions) {
        if (!motion.tracks.empty() && motion.tracks.size() != set.streamBones.size()) {
            std::abort();
        }
        for (const BoneTrack& track : motion.tracks) {
            const bool rotations = track.rotations.size() == 1 ||
                                   track.rotations.size() == motion.frames;
            const bool translations = track.translations.size() == 1 ||
                                      track.translations.size() == motion.frames;
            const bool none = track.rotations.empty() && track.translations.empty();
            if (!none && !(rotations && translations)) {
                std::abort();
            }
        }
    }
}

// The skinned output is thrown away; what counts is that no step reads or writes out of bounds,
// whatever skeleton and motions were read.
void poseAndSkin(const Skeleton& skeleton, const MotionSet& set) {
    if (skeleton.order.size() != skeleton.bones.size()) {
        std::abort();
    }
    Pose pose;
    preparePose(skeleton, pose);
    const std::vector<int> streams = bindStreams(set, skeleton);
    const float positions[6] = {1, 2, 3, -1, 0, 0.5f};
    const float normals[6] = {0, 1, 0, 0, 0, 0};
    // Four bones for each of two vertices. Bones 2 and 3 do not exist in a two-bone skeleton, and
    // 60000 carries the whole weight of the second vertex, so bone indices past the end are tried
    // along with valid ones.
    const std::uint16_t bones[8] = {0, 1, 2, 3, 60000, 1, 0, 0};
    const float weights[8] = {0.25f, 0.25f, 0.25f, 0.25f, 1, 0, 0, 0};
    const SkinMesh mesh =
        makeSkinMesh(4, 2, positions, normals, bones, weights, skeleton.bones.size());
    TRenderVertex out[2] = {};
    float outNormals[6] = {};
    for (const Motion& motion : set.motions) {
        // Covers a whole frame, fractions, a negative frame and one far past any end. The flag
        // passed with it is true for 1.75 and 1e12 and false for the rest.
        for (double frame : {0.0, 0.5, 1.75, -3.25, 1e12}) {
            evaluatePose(skeleton, &motion, streams, frame, frame > 1.0, pose);
            skinMesh(mesh, pose, out, outNormals);
        }
    }
}

// The same bytes are read both as a motion file and as a model's chunks, and both motion sets are
// posed on the skeleton found in them, so a set can meet a skeleton it was not made for.
void readAll(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, size);
    const MotionSet omf = readOmf(source);
    requireWhole(omf);
    ChunkCursor top(source);
    const Skeleton skeleton = readSkeleton(source, top.find(13), top.find(16));
    const MotionSet embedded = readMotionSet(source, top.find(14), top.find(15));
    requireWhole(embedded);
    readMotionRefs(source, top.find(19), top.find(24));
    poseAndSkin(skeleton, omf);
    poseAndSkin(skeleton, embedded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readAll(data, size);
    // Such an input has already been read as it stands; the patched model is a second run. A lone
    // 'P' reads the model unpatched.
    if (size > 0 && data[0] == 'P') {
        std::vector<std::uint8_t> model = builtInModel();
        for (std::size_t at = 1; at + 6 <= size; at += 6) {
            // The largest offset is the model's size less 4, so the four bytes written always fit
            // and the length never changes. For example, 08 00 03 00 00 00 writes 3 at offset 8,
            // over the bone count of 2 that follows the first chunk's id and size.
            const std::size_t offset = (data[at] | data[at + 1] << 8) % (model.size() - 3);
            for (std::size_t i = 0; i < 4; ++i) {
                model[offset + i] = data[at + 2 + i];
            }
        }
        readAll(model.data(), model.size());
    }
    return 0;
}
