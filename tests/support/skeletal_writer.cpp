/*
 * Serializes the spec structs into little-endian bytes. The chunk builders collect a body with the
 * put helpers and wrap it through chunk, which measures it, so a body has to be finished before it
 * is wrapped; motionsChunk nests one level deeper. Motions are joined across two chunks by index:
 * motion m has id m in the parameters and sub-chunk m + 1 in the motions. Input is not checked,
 * and some fields can be set to disagree with the content.
 */
#include "tests/support/skeletal_writer.h"

#include <cmath>
#include <cstring>

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Copies the bits through memcpy, since reading a float through an integer pointer is undefined;
// 1.0f comes out as 00 00 80 3F.
void putF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void putString(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The size counts the body alone, without the 8 header bytes: a 4-byte body gives 12 bytes in all.
std::vector<std::uint8_t> chunk(std::uint32_t id, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    putU32(out, id);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

// A given count replaces only the leading number; the records still follow bones, so the two can
// be made to differ.
std::vector<std::uint8_t> boneNamesChunk(const std::vector<SkelBoneSpec>& bones,
                                         std::optional<std::uint32_t> count) {
    std::vector<std::uint8_t> body;
    putU32(body, count ? *count : static_cast<std::uint32_t>(bones.size()));
    for (const SkelBoneSpec& bone : bones) {
        putString(body, bone.Name);
        putString(body, bone.Parent);
        for (int i = 0; i < 15; ++i) {
            putF32(body, 0.5f); // the oriented box, never read
        }
    }
    return chunk(13, body);
}

std::vector<std::uint8_t> ikChunk(const std::vector<SkelBoneSpec>& bones) {
    std::vector<std::uint8_t> body;
    for (const SkelBoneSpec& bone : bones) {
        putU32(body, bone.IkVersion);
        putString(body, bone.Material);
        // Shape (112), joint type, limits, spring and damping, flags, break force and torque:
        // filled with a float that shows if it is ever taken for a bind value.
        for (std::size_t i = 0; i < (112 + 4 + 48 + 8 + 4 + 8) / 4; ++i) {
            putF32(body, 99.0f);
        }
        // Without this field the bind rotation starts 4 bytes earlier, so a reader has to look at
        // the version first.
        if (bone.IkVersion != 0) {
            putF32(body, 0.25f); // friction
        }
        for (float value : bone.Rotation) {
            putF32(body, value);
        }
        for (float value : bone.Translation) {
            putF32(body, value);
        }
        putF32(body, 3.0f); // mass
        for (int i = 0; i < 3; ++i) {
            putF32(body, 0.1f); // center of mass
        }
    }
    return chunk(16, body);
}

// Key counts are neither written nor compared with Frames: a track with more than one rotation
// needs exactly Frames of them, or a reader counting by Frames loses step with the tracks after
// it.
std::vector<std::uint8_t> motionsChunk(const MotionSetSpec& set) {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> count;
    putU32(count, set.MotionCount ? *set.MotionCount
                                  : static_cast<std::uint32_t>(set.Motions.size()));
    const auto countChunk = chunk(0, count);
    body.insert(body.end(), countChunk.begin(), countChunk.end());
    for (std::size_t m = 0; m < set.Motions.size(); ++m) {
        const MotionSpec& motion = set.Motions[m];
        std::vector<std::uint8_t> data;
        putString(data, motion.StoredName ? *motion.StoredName : motion.Name);
        putU32(data, motion.Frames);
        for (const MotionTrackSpec& track : motion.Tracks) {
            // Value 2 marks a single rotation key, 1 keyed translation, 4 translation keys of 16
            // bits. A track with 31 rotations and wide translation keys gets 5; a default track
            // gets 2.
            std::uint8_t flags = 0;
            if (track.Rotations.size() == 1) {
                flags |= 2;
            }
            if (!track.TranslationKeys.empty()) {
                flags |= 1;
                if (track.Wide) {
                    flags |= 4;
                }
            }
            data.push_back(flags);
            if (!(flags & 2)) {
                putU32(data, 0x12345678); // crc
            }
            for (const auto& key : track.Rotations) {
                for (std::int16_t value : key) {
                    putU16(data, static_cast<std::uint16_t>(value));
                }
            }
            if (flags & 1) {
                putU32(data, 0x9ABCDEF0); // crc
                for (const auto& key : track.TranslationKeys) {
                    for (std::int16_t value : key) {
                        if (track.Wide) {
                            putU16(data, static_cast<std::uint16_t>(value));
                        } else {
                            // Keeps the low byte: -1 becomes 0xFF, but 200 would read back as -56,
                            // so narrow keys must lie in -128 to 127.
                            data.push_back(static_cast<std::uint8_t>(value));
                        }
                    }
                }
                for (float value : track.Size) {
                    putF32(data, value);
                }
                for (float value : track.Init) {
                    putF32(data, value);
                }
            } else {
                for (float value : track.Translation) {
                    putF32(data, value);
                }
            }
        }
        // Cleared only here, so the sub-chunk keeps its number and a header of size 0, and later
        // motions stay at m + 1.
        if (motion.EmptyBody) {
            data.clear();
        }
        const auto motionChunk = chunk(static_cast<std::uint32_t>(m + 1), data);
        body.insert(body.end(), motionChunk.begin(), motionChunk.end());
    }
    return chunk(14, body);
}

std::vector<std::uint8_t> motionParamsChunk(const MotionSetSpec& set) {
    std::vector<std::uint8_t> body;
    putU16(body, set.Version);
    putU16(body, static_cast<std::uint16_t>(set.Parts.size()));
    for (const MotionPartSpec& part : set.Parts) {
        putString(body, part.Name);
        putU16(body, static_cast<std::uint16_t>(part.Bones.size()));
        for (const auto& [name, stream] : part.Bones) {
            // Version 2 stores no stream index, which leaves only the order of the bones to tell
            // it; versions below 2 store no name.
            if (set.Version >= 3) {
                putString(body, name);
                putU32(body, stream);
            } else if (set.Version == 2) {
                putString(body, name);
            } else {
                putU32(body, stream); // the bone index
            }
        }
    }
    // Taken from the list even when MotionCount makes the motions chunk claim another number.
    putU16(body, static_cast<std::uint16_t>(set.Motions.size()));
    for (std::size_t m = 0; m < set.Motions.size(); ++m) {
        const MotionSpec& motion = set.Motions[m];
        putString(body, motion.Name);
        putU32(body, motion.Flags);
        putU16(body, 0xFFFF); // all parts
        putU16(body, static_cast<std::uint16_t>(m));
        putF32(body, motion.Speed);
        putF32(body, 1.0f); // power
        putF32(body, 2.0f); // accrue
        putF32(body, 2.0f); // falloff
        if (set.Version >= 4) {
            putU32(body, static_cast<std::uint32_t>(motion.Marks.size()));
            for (const std::string& mark : motion.Marks) {
                // A mark's name ends in CR LF, not in the zero byte that putString adds.
                body.insert(body.end(), mark.begin(), mark.end());
                body.push_back('\r');
                body.push_back('\n');
                putU32(body, 0); // intervals
            }
        }
    }
    return chunk(15, body);
}

std::vector<std::uint8_t> buildOmf(const MotionSetSpec& set, bool motionsFirst) {
    std::vector<std::uint8_t> out;
    const auto params = motionParamsChunk(set);
    const auto motions = motionsChunk(set);
    const auto& first = motionsFirst ? motions : params;
    const auto& second = motionsFirst ? params : motions;
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

std::vector<std::uint8_t> motionRefs19(const std::string& commaSeparated) {
    std::vector<std::uint8_t> body;
    putString(body, commaSeparated);
    return chunk(19, body);
}

// Unlike chunk 19's single string, the names are counted and each ends in its own zero byte; an
// empty list still writes the count 0.
std::vector<std::uint8_t> motionRefs24(const std::vector<std::string>& names) {
    std::vector<std::uint8_t> body;
    putU32(body, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) {
        putString(body, name);
    }
    return chunk(24, body);
}

// {"elbow", "shoulder"} gives elbow stream 0 and shoulder stream 1, so the names must come in the
// order of the motions' Tracks.
MotionPartSpec partOf(const std::vector<std::string>& bones) {
    MotionPartSpec part;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        part.Bones.emplace_back(bones[i], static_cast<std::uint32_t>(i));
    }
    return part;
}

// For 90° about Z the half angle is 45°, which gives (0, 0, -23170, 23170); angle 0 gives the
// identity (0, 0, 0, 32767). An axis of 3 would overwrite w.
std::array<std::int16_t, 4> storedRotation(int axis, double angle) {
    // keyLocal uses the matrix of (x, y, z, -w): the stored axis part is negated so that the
    // key turns by +angle.
    const double s = -std::sin(angle / 2.0);
    const double c = std::cos(angle / 2.0);
    std::array<double, 4> q{0.0, 0.0, 0.0, c};
    q[static_cast<std::size_t>(axis)] = s;
    std::array<std::int16_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // A scale of 32767 keeps both -1 and 1 inside 16 bits, where 32768 would overflow for 1.
        out[i] = static_cast<std::int16_t>(std::lround(q[i] * 32767.0));
    }
    return out;
}
