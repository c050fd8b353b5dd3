/*
 * Decodes motion sets from the motions chunk and its parameters chunk, and lists the .omf files a
 * model refers to. The parameters are read first because they give the number of bone streams and
 * the motion definitions, without which the key data cannot be split up. Each motion sub-chunk is
 * then matched to its definition by id and decoded stream by stream into tracks of rotations and
 * translations. Counts are checked against the bytes left before memory is made for keys. A
 * damaged motion is left out with a warning while the others are kept.
 */
#include "anim/motion.h"

#include "anim/span_reader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kMotionsChunk = 14;
constexpr std::uint32_t kParamsChunk = 15;
constexpr std::uint16_t kNewestParams = 4;
constexpr float kRotationScale = 32767.0f; // a key's s16 values are divided by it
// Bytes of a motion definition after its name, before the marks.
constexpr std::size_t kDefinitionBytes = 4 + 2 + 2 + 16;

// Bits of the byte that opens each bone stream. A value of 5 (1 + 4) means a rotation for every
// frame and translation keys of 16-bit values. kWideTranslation has no effect without
// kTranslationKeys.
enum TrackFlags : std::uint8_t {
    kTranslationKeys = 1,
    kOneRotation = 2,
    kWideTranslation = 4,
};

// What the parameters say of one motion. Its place in the vector matters: definitions[k - 1] goes
// with sub-chunk k, so entries must not be dropped or reordered.
struct Definition {
    std::string name;
    std::uint32_t flags = 0;
    float speed = 1.0f;
};

// Returns false only when the bone list cannot be had, since no key data can be split into streams
// without it. A cut in the motion list after it still gives true, with the definitions read so
// far.
bool readParams(SpanReader& in, MotionSet& set, std::vector<Definition>& definitions) {
    std::uint16_t version = 0;
    std::uint16_t parts = 0;
    if (!in.u16(version) || !in.u16(parts)) {
        set.warnings.push_back("the motion parameters are cut short before their parts");
        return false;
    }
    if (version > kNewestParams) {
        set.warnings.push_back("motion parameters of version " + std::to_string(version) +
                               " are not read (the newest known is 4)");
        return false;
    }
    struct Entry {
        std::string name;
        int boneIndex = -1;
        std::uint32_t stream = 0;
    };
    std::vector<Entry> entries;
    for (std::uint16_t p = 0; p < parts; ++p) {
        std::string partName;
        std::uint16_t count = 0;
        if (!in.stringZ(partName) || !in.u16(count)) {
            set.warnings.push_back("the motion parameters are cut short in bone part " +
                                   std::to_string(p));
            return false;
        }
        for (std::uint16_t b = 0; b < count; ++b) {
            Entry entry;
            // The default stream is the running number over all parts: after a part of 2 bones,
            // the first bone of the next part gets 2. From version 3 on the file's own number
            // replaces it.
            entry.stream = static_cast<std::uint32_t>(entries.size());
            bool ok = false;
            if (version >= 3) {
                ok = in.stringZ(entry.name) && in.u32(entry.stream);
            } else if (version == 2) {
                ok = in.stringZ(entry.name);
            } else {
                std::uint32_t index = 0;
                ok = in.u32(index);
                // Versions below 2 name the bone by number. The cap keeps a large unsigned value
                // from turning into a negative int, as -1 stands for no number.
                entry.boneIndex = index > 0xFFFF ? 0xFFFF : static_cast<int>(index);
            }
            if (!ok) {
                set.warnings.push_back("the motion parameters are cut short in bone part " +
                                       std::to_string(p));
                return false;
            }
            entries.push_back(std::move(entry));
        }
    }
    // Stream i of every motion belongs to the bone whose entry carries stream index i.
    set.streamBones.assign(entries.size(), std::string());
    set.streamBoneIndex.assign(entries.size(), -1);
    std::vector<char> taken(entries.size(), 0);
    for (const Entry& entry : entries) {
        // The first entry to claim a stream keeps it. With three entries numbered 0, 2, 2, the
        // second holds stream 2, the third is dropped, and stream 1 keeps its empty name and -1.
        // The range test must come before taken is indexed.
        if (entry.stream >= entries.size() || taken[entry.stream]) {
            set.warnings.push_back("bone \"" + entry.name + "\" of the motion parameters has " +
                                   (entry.stream >= entries.size() ? "a stream index past "
                                                                     "the bone count"
                                                                   : "a repeated stream index") +
                                   " (" + std::to_string(entry.stream) + "): left unmoved");
            continue;
        }
        taken[entry.stream] = 1;
        set.streamBones[entry.stream] = lowerAscii(entry.name);
        set.streamBoneIndex[entry.stream] = entry.boneIndex;
    }

    std::uint16_t motions = 0;
    if (!in.u16(motions)) {
        set.warnings.push_back("the motion parameters are cut short before their motion count");
        // The bones are known by now, so this is no failure; definitions simply stays empty.
        return true;
    }
    for (std::uint16_t m = 0; m < motions; ++m) {
        Definition definition;
        std::uint16_t unused16 = 0;
        float unused = 0.0f;
        // The 24 bytes checked here cover the seven reads below (4 + 2 + 2 + 4 * 4), which is why
        // their results are not tested.
        if (!in.stringZ(definition.name) || in.remaining() < kDefinitionBytes) {
            set.warnings.push_back("the motion parameters name " + std::to_string(motions) +
                                   " motions but hold only " + std::to_string(m));
            break;
        }
        in.u32(definition.flags);
        in.u16(unused16);
        in.u16(unused16);
        in.f32(definition.speed);
        in.f32(unused);
        in.f32(unused);
        in.f32(unused);
        if (version >= 4) {
            std::uint32_t marks = 0;
            bool ok = in.u32(marks);
            // The mark count is not trusted for any allocation: the loop ends at the first read
            // that fails, however large the count.
            for (std::uint32_t k = 0; ok && k < marks; ++k) {
                std::string markName;
                std::uint32_t intervals = 0;
                // Each interval takes 8 bytes. Dividing the bytes left, instead of multiplying
                // first, avoids a wrap where size_t has 32 bits: 0x20000000 * 8 would become 0
                // there.
                ok = in.stringLine(markName) && in.u32(intervals) &&
                     intervals <= in.remaining() / 8 && in.skip(std::size_t{intervals} * 8);
            }
            if (!ok) {
                set.warnings.push_back("the marks of motion \"" + definition.name +
                                       "\" are cut short");
                // The definition is kept, as its name, flags and speed are already complete.
                // Reading stops because the start of the next one cannot be found.
                definitions.push_back(std::move(definition));
                break;
            }
        }
        definitions.push_back(std::move(definition));
    }
    return true;
}

bool isFiniteVec(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A key that is not finite would put the whole model at NaN: the motion is left out.
std::string notFinite(std::size_t stream) {
    return "has translation keys that are not finite (bone stream " + std::to_string(stream) + ")";
}

// One motion's sub-chunk: its name, frame count and a track per stream.
bool readMotion(SpanReader& in, std::size_t streams, Motion& motion, std::string& problem) {
    // On failure, problem gets the second half of a sentence that readMotionSet starts with the
    // motion's name, and motion.tracks is left untouched.
    std::string storedName;
    if (!in.stringZ(storedName) || !in.u32(motion.frames)) {
        problem = "is cut short before its frame count";
        return false;
    }
    // The stored name is used only when the parameters gave an empty one.
    if (motion.name.empty()) {
        motion.name = storedName;
    }
    const std::uint32_t frames = motion.frames;
    // Each stream takes at least its flags, a checksum and a constant translation.
    if (streams > in.remaining() / (1 + 4 + 12)) {
        problem = "is too short for its " + std::to_string(streams) + " bone streams";
        return false;
    }
    // Made only after the check above, which limits the stream count to one per 17 bytes left: 170
    // bytes allow at most 10 tracks.
    std::vector<BoneTrack> tracks(streams);
    for (std::size_t s = 0; s < streams; ++s) {
        BoneTrack& track = tracks[s];
        std::uint8_t flags = 0;
        std::uint32_t crc = 0;
        if (!in.u8(flags)) {
            problem = "is cut short at bone stream " + std::to_string(s);
            return false;
        }
        std::size_t rotationKeys = 1;
        if (!(flags & kOneRotation)) {
            // One key for each frame, after a checksum that is read past but not compared. With
            // kOneRotation there is no checksum, just a single key of 8 bytes.
            rotationKeys = frames;
            // The keys must fit the bytes left before anything is made for them.
            if (!in.u32(crc) || frames > in.remaining() / 8) {
                problem = "has rotation keys that do not fit (bone stream " + std::to_string(s) +
                          ", " + std::to_string(frames) + " frames)";
                return false;
            }
        } else if (in.remaining() < 8) {
            problem = "is cut short at bone stream " + std::to_string(s);
            return false;
        }
        track.rotations.resize(rotationKeys);
        // The space for these keys has been checked in both branches above, so the reads cannot
        // run out.
        for (Quat& q : track.rotations) {
            std::int16_t x = 0, y = 0, z = 0, w = 0;
            in.s16(x);
            in.s16(y);
            in.s16(z);
            in.s16(w);
            // 32767 becomes 1 and -32768 about -1.00003, so a component may lie slightly outside
            // -1 to 1.
            q = {x / kRotationScale, y / kRotationScale, z / kRotationScale, w / kRotationScale};
        }
        if (flags & kTranslationKeys) {
            // Three components of 2 bytes or of 1 byte each.
            const std::size_t keyBytes = (flags & kWideTranslation) ? 6 : 3;
            // The last 24 bytes are the six floats after the keys. The subtraction comes after the
            // division test, so it cannot go below zero. Ten frames of wide keys need 60 + 24 = 84
            // bytes.
            if (!in.u32(crc) || frames > (in.remaining() / keyBytes) ||
                in.remaining() - std::size_t{frames} * keyBytes < 24) {
                problem = "has translation keys that do not fit (bone stream " +
                          std::to_string(s) + ", " + std::to_string(frames) + " frames)";
                return false;
            }
            // The scale and offset lie behind the keys they apply to, so the start of the keys is
            // remembered and they are decoded once both are known.
            const std::uint8_t* keys = in.here();
            in.skip(std::size_t{frames} * keyBytes);
            Vec3 size;
            Vec3 init;
            in.f32(size.x);
            in.f32(size.y);
            in.f32(size.z);
            in.f32(init.x);
            in.f32(init.y);
            in.f32(init.z);
            track.translations.resize(frames);
            bool finite = true;
            for (std::uint32_t k = 0; k < frames; ++k) {
                float key[3];
                for (int c = 0; c < 3; ++c) {
                    if (flags & kWideTranslation) {
                        // The cast restores the sign: the bytes FF FF are read as 65535 and become
                        // -1.
                        key[c] = static_cast<std::int16_t>(decodeUint16(keys + 6 * k + 2 * c));
                    } else {
                        key[c] = static_cast<std::int8_t>(keys[3 * k + c]);
                    }
                }
                // A narrow key of -128 with size 0.01 and init 1 gives -1.28 + 1 = -0.28.
                const Vec3 t = {key[0] * size.x + init.x, key[1] * size.y + init.y,
                                key[2] * size.z + init.z};
                finite = finite && isFiniteVec(t);
                track.translations[k] = t;
            }
            if (!finite) {
                problem = notFinite(s);
                return false;
            }
        } else {
            Vec3 t;
            if (!in.f32(t.x) || !in.f32(t.y) || !in.f32(t.z)) {
                problem = "is cut short at bone stream " + std::to_string(s);
                return false;
            }
            if (!isFiniteVec(t)) {
                problem = notFinite(s);
                return false;
            }
            // A single key holds for the whole motion, so a track may have one translation beside
            // many rotations, or the reverse. Readers of a track must take each list's own length.
            track.translations.assign(1, t);
        }
        // A list is empty only when it has a key per frame and there are 0 frames. Clearing both
        // keeps a track from having one kind without the other.
        if (track.rotations.empty() || track.translations.empty()) {
            track.rotations.clear();
            track.translations.clear();
        }
    }
    // With 0 frames even constant keys are dropped. This still counts as read: readMotionSet keeps
    // the motion and adds a warning.
    if (frames == 0) {
        tracks.clear();
    }
    motion.tracks = std::move(tracks);
    return true;
}

} // namespace

// The first match wins when names repeat. The pointer leads into motions, so it is good only until
// that vector changes.
const Motion* MotionSet::find(const std::string& name) const {
    const std::string key = lowerAscii(name);
    for (const Motion& motion : motions) {
        if (lowerAscii(motion.name) == key) {
            return &motion;
        }
    }
    return nullptr;
}

// Every return gives a usable set, perhaps without motions, and the reasons are in its warnings.
// Motions that are left out make no gap, so a place in set.motions need not match a place in the
// parameters.
MotionSet readMotionSet(ByteSource& source, const std::optional<Chunk>& motions,
                        const std::optional<Chunk>& params) {
    MotionSet set;
    if (!motions || !params) {
        set.warnings.push_back(motions ? "motions without their parameters chunk are not read"
                                       : "no motions chunk");
        return set;
    }
    std::vector<Definition> definitions;
    {
        const std::vector<std::uint8_t> bytes = readChunkBody(source, *params);
        SpanReader in(bytes);
        if (!readParams(in, set, definitions)) {
            return set;
        }
    }
    // Streams without a bone are counted too: their data still lies in each motion and must be
    // read past to reach the next stream.
    const std::size_t streams = set.streamBones.size();

    ChunkCursor list(source, motions->bodyOffset, motions->bodyOffset + motions->bodySize);
    const std::optional<Chunk> countChunk = list.find(0);
    // Serves only for the comparison below and stays 0 without sub-chunk 0. What is read depends
    // on the definitions and on the sub-chunks found.
    std::uint32_t count = 0;
    if (countChunk) {
        const std::vector<std::uint8_t> bytes = readChunkBody(source, *countChunk);
        SpanReader in(bytes);
        in.u32(count);
    }
    if (count != definitions.size()) {
        set.warnings.push_back("the motions chunk counts " + std::to_string(count) +
                               " motions, the parameters define " +
                               std::to_string(definitions.size()));
    }
    // Motion k - 1 is sub-chunk k. Only sub-chunks that are there are looked for, so a count
    // never makes more than the chunk holds.
    Chunk chunk;
    std::vector<Chunk> bodies;
    // One slot more than there are definitions, because ids start at 1 and index this vector
    // directly.
    std::vector<char> seen(definitions.size() + 1, 0); // the first sub-chunk of each id wins
    while (list.next(chunk)) {
        if (chunk.id >= 1 && chunk.id <= definitions.size() && !seen[chunk.id]) {
            seen[chunk.id] = 1;
            bodies.push_back(chunk);
        }
    }
    // Tested after the loop, once the cursor has gone as far as it can; the sub-chunks found
    // before the break are still read.
    if (list.brokenOff()) {
        set.warnings.push_back("the motions chunk is broken off: a sub-chunk runs past its end");
    }
    // Puts the motions in the order of the parameters, whatever order the sub-chunks lie in.
    std::sort(bodies.begin(), bodies.end(),
              [](const Chunk& a, const Chunk& b) { return a.id < b.id; });
    for (const Chunk& body : bodies) {
        const Definition& definition = definitions[body.id - 1];
        Motion motion;
        motion.name = definition.name; // the parameters' name wins over the chunk's own
        motion.flags = definition.flags;
        // Zero, negative and very large speeds become 1, and so does NaN, which fails both
        // comparisons. 2.5 stays, 1000 does not.
        motion.speed = definition.speed > 0.0f && definition.speed < 1e3f ? definition.speed : 1.0f;
        const std::vector<std::uint8_t> bytes = readChunkBody(source, body);
        SpanReader in(bytes);
        std::string problem;
        if (!readMotion(in, streams, motion, problem)) {
            set.warnings.push_back("motion \"" + motion.name + "\" " + problem + ": left out");
            continue;
        }
        if (motion.frames == 0) {
            set.warnings.push_back("motion \"" + motion.name + "\" has 0 frames");
        }
        set.motions.push_back(std::move(motion));
    }
    // Counts definitions without a sub-chunk, not motions left out above: 5 definitions and 3
    // sub-chunks give 2, even if one of the 3 could not be decoded.
    if (bodies.size() < definitions.size()) {
        set.warnings.push_back(std::to_string(definitions.size() - bodies.size()) +
                               " motions of the parameters have no keys in the motions chunk");
    }
    return set;
}

MotionSet readOmf(ByteSource& source) {
    ChunkCursor top(source);
    MotionSet set = readMotionSet(source, top.find(kMotionsChunk), top.find(kParamsChunk));
    // This comes on top of the warning readMotionSet gives for the same lack, and says where the
    // chunks were expected.
    if (top.find(kMotionsChunk) == std::nullopt || top.find(kParamsChunk) == std::nullopt) {
        set.warnings.push_back("no motions and motion parameters chunks at the top of the file");
    }
    return set;
}

// refs19 wins whenever it is present, even if no name comes out of it; refs24 is then not looked
// at. Names keep their order and repeats, which loadModelAnimation sorts out by file.
std::vector<std::string> readMotionRefs(ByteSource& source, const std::optional<Chunk>& refs19,
                                        const std::optional<Chunk>& refs24,
                                        std::vector<std::string>* warnings) {
    std::vector<std::string> names;
    // Trims blanks and line ends at both ends, and drops a name that has nothing else, as between
    // two commas in a row.
    const auto add = [&](std::string name) {
        const auto first = name.find_first_not_of(" \t\r\n");
        const auto last = name.find_last_not_of(" \t\r\n");
        if (first != std::string::npos) {
            names.push_back(name.substr(first, last - first + 1));
        }
    };
    if (refs19) {
        const std::vector<std::uint8_t> bytes = readChunkBody(source, *refs19);
        std::string text(bytes.begin(), bytes.end());
        // Without a zero byte find gives npos, and substr then keeps the whole text.
        text = text.substr(0, text.find('\0'));
        std::size_t at = 0;
        // For "a, b" the first round takes "a" and moves to 2; the second finds no comma, takes "
        // b" up to the end at 4 and moves to 5, which ends the loop.
        while (at <= text.size()) {
            const std::size_t comma = std::min(text.find(',', at), text.size());
            add(text.substr(at, comma - at));
            at = comma + 1;
        }
        return names;
    }
    if (refs24) {
        const std::vector<std::uint8_t> bytes = readChunkBody(source, *refs24);
        SpanReader in(bytes);
        std::uint32_t count = 0;
        in.u32(count);
        // Nothing is reserved from count, so a false one costs no memory: the first name that
        // cannot be read ends the loop, and the names before it are kept.
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string name;
            if (!in.stringZ(name)) {
                if (warnings) {
                    warnings->push_back("the motion references name " + std::to_string(count) +
                                        " files but hold only " + std::to_string(i));
                }
                break;
            }
            add(name);
        }
    }
    return names;
}
