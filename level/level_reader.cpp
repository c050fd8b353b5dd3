/*
 * Reads a level folder into a LevelData, going from files to chunks to records. readLevelFolder
 * loads the level file into memory and parseLevel takes its header, shaders and visuals in that
 * order, then level.geom, and last resolves what each visual draws. Damage that leaves something
 * usable becomes a warning and reading goes on; a failure set in the status ends it. Counts found
 * in the file are checked against the bytes that are really there before records are made from
 * them.
 */
#include "level/level_reader_parts.h"

#include "io/file_byte_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

// Ids have meaning only at their own depth: 1 is the level's header among the top chunks and a
// visual's header inside a visual.
constexpr std::uint32_t kChunkHeader = 1;
constexpr std::uint32_t kChunkShaders = 2;
constexpr std::uint32_t kChunkVisuals = 3;

constexpr std::uint32_t kVisualHeader = 1;
constexpr std::uint32_t kVisualSwiData = 6;
constexpr std::uint32_t kVisualChildren = 10;
constexpr std::uint32_t kVisualLodDef = 11;
constexpr std::uint32_t kVisualTreeDef = 12;
constexpr std::uint32_t kVisualSwiRecord = 20;
constexpr std::uint32_t kVisualGeometry = 21;

// Real `level` files are a few megabytes: the buffers live in level.geom.
constexpr std::uint64_t kMaxLevelFileBytes = 256ull << 20;

// Gives the whole body or nothing: a short read empties the vector, so callers catch it with the
// same size check that catches a body cut short.
std::vector<std::uint8_t> chunkBody(ByteSource& source, const Chunk& chunk) {
    std::vector<std::uint8_t> body(static_cast<std::size_t>(chunk.bodySize));
    if (!body.empty() && source.readAt(chunk.bodyOffset, body.data(), body.size()) != body.size()) {
        body.clear();
    }
    return body;
}

// The body is a 4-byte count followed by names that each end in a zero byte.
void readShaders(ByteSource& source, const Chunk& chunk, LevelData& level, LevelWarnings& warn) {
    const std::vector<std::uint8_t> body = chunkBody(source, chunk);
    if (body.size() < 4) {
        warn.add(-1, "the shader list is cut short");
        return;
    }
    const std::uint32_t count = decodeUint32(body.data());
    if (count > kMaxLevelRecords) {
        setFailure(level, ReadStatus::TooLarge,
                   std::to_string(count) + " shaders: more than a visual can refer to");
        return;
    }
    // Each name takes at least one byte, so the body bounds the reservation: a count of 5000 in a
    // body of 104 bytes reserves 100.
    level.Shaders.reserve(std::min<std::size_t>(count, body.size() - 4));
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The names read so far are kept, so the indices that refer to them still hold.
        if (at >= body.size()) {
            warn.add(-1, "the shader list names " + std::to_string(count) + " shaders, the file holds " +
                             std::to_string(i));
            return;
        }
        const auto* start = body.data() + at;
        const auto* zero =
            static_cast<const std::uint8_t*>(std::memchr(start, 0, body.size() - at));
        // A last name without its zero runs to the end of the body.
        const std::size_t length = zero ? static_cast<std::size_t>(zero - start) : body.size() - at;
        level.Shaders.push_back(
            splitLevelShader(std::string(reinterpret_cast<const char*>(start), length)));
        // Steps over the zero. After an unterminated name this lands one past the size, which the
        // check at the top of the loop also catches.
        at += length + 1;
    }
}

// Windows are 8-byte records after 20 bytes, of which only the count at byte 16 is used. A body of
// 60 bytes holds (60 - 20) / 8 = 5 windows; if it names 7, a warning is added and 5 are kept.
void readWindows(const std::vector<std::uint8_t>& body, std::vector<LevelSlideWindow>& windows,
                 int visual, LevelWarnings& warn) {
    if (body.size() < 20) {
        warn.add(visual, "its slide windows are cut short");
        return;
    }
    const std::uint32_t count = decodeUint32(body.data() + 16);
    const std::size_t held = (body.size() - 20) / 8;
    if (count > held) {
        warn.add(visual, "it names " + std::to_string(count) + " slide windows, the file holds " +
                             std::to_string(held));
    }
    const std::size_t kept = count < held ? count : held;
    windows.resize(kept);
    for (std::size_t w = 0; w < kept; ++w) {
        const std::uint8_t* at = body.data() + 20 + 8 * w;
        windows[w].IndexOffset = decodeUint32(at);
        windows[w].TriangleCount = decodeUint16(at + 4);
        windows[w].VertexCount = decodeUint16(at + 6);
    }
}

// The chunks of a visual that are read, each the first of its id, found in one walk.
struct VisualChunks {
    std::optional<Chunk> Header, Geometry, Swi, SwiRecord, Tree, Children, Lod;
};

VisualChunks findVisualChunks(ByteSource& source, const Chunk& visual) {
    VisualChunks found;
    ChunkCursor cursor(source, visual.bodyOffset, visual.bodyOffset + visual.bodySize);
    Chunk chunk;
    while (cursor.next(chunk)) {
        // Stays null for an id that is not read, and the walk passes over that chunk.
        std::optional<Chunk>* slot = nullptr;
        switch (chunk.id) {
        case kVisualHeader: slot = &found.Header; break;
        case kVisualGeometry: slot = &found.Geometry; break;
        case kVisualSwiData: slot = &found.Swi; break;
        case kVisualSwiRecord: slot = &found.SwiRecord; break;
        case kVisualTreeDef: slot = &found.Tree; break;
        case kVisualChildren: slot = &found.Children; break;
        case kVisualLodDef: slot = &found.Lod; break;
        default: break;
        }
        // A later chunk with the same id is ignored.
        if (slot && !*slot) {
            *slot = chunk;
        }
    }
    return found;
}

// The first bytes of a chunk's body, up to N, into out: the body's whole size, or 0 when the
// source cannot give them.
template <std::size_t N>
std::uint64_t bodyStart(ByteSource& source, const Chunk& chunk, std::uint8_t (&out)[N]) {
    const std::size_t want = chunk.bodySize < N ? static_cast<std::size_t>(chunk.bodySize) : N;
    if (want == 0 || source.readAt(chunk.bodyOffset, out, want) != want) {
        return 0;
    }
    // This is the full size even when only N bytes were copied. A shorter body leaves the end of
    // out unset, so callers must compare the size before decoding.
    return chunk.bodySize;
}

void readFloats(const std::uint8_t* at, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = decodeFloat(at + 4 * static_cast<std::size_t>(i));
    }
}

// Fills visual from its chunks. Only the header is required; each other chunk is optional, and a
// missing one leaves its fields as they were. The index serves only to name the visual in
// warnings.
void readVisual(ByteSource& source, const Chunk& chunk, LevelVisual& visual, int index,
                LevelWarnings& warn) {
    const VisualChunks found = findVisualChunks(source, chunk);
    if (found.Header) {
        std::uint8_t body[44];
        // The 44 bytes are version and type (one byte each), a 2-byte shader index, then ten
        // floats: box from byte 4, sphere centre from 28 and radius at 40.
        if (bodyStart(source, *found.Header, body) >= 44) {
            visual.HasHeader = true;
            visual.FormatVersion = body[0];
            visual.Type = body[1];
            visual.Shader = decodeUint16(body + 2);
            readFloats(body + 4, visual.BoxMin, 3);
            readFloats(body + 16, visual.BoxMax, 3);
            readFloats(body + 28, visual.SphereCenter, 3);
            readFloats(body + 40, &visual.SphereRadius, 1);
            // A different version is only warned about; the fields are still taken by the same
            // layout.
            if (visual.FormatVersion != 4) {
                warn.add(index, "its format version is " + std::to_string(visual.FormatVersion) +
                                    ", not 4");
            }
        }
    }
    if (!visual.HasHeader) {
        warn.add(index, "it has no header; it is not drawn");
        return;
    }
    if (found.Geometry) {
        std::uint8_t body[24];
        // Six 4-byte numbers. They are stored as found: the buffers they point into have not been
        // read yet, and resolveLevelDraws checks them later.
        if (bodyStart(source, *found.Geometry, body) >= 24) {
            visual.HasGeometry = true;
            visual.VertexBuffer = decodeUint32(body);
            visual.VertexOffset = decodeUint32(body + 4);
            visual.VertexCount = decodeUint32(body + 8);
            visual.IndexBuffer = decodeUint32(body + 12);
            visual.IndexOffset = decodeUint32(body + 16);
            visual.IndexCount = decodeUint32(body + 20);
        } else {
            warn.add(index, "its geometry reference is cut short");
        }
    }
    if (found.Swi) {
        readWindows(chunkBody(source, *found.Swi), visual.Windows, index, warn);
    }
    if (found.SwiRecord) {
        std::uint8_t body[4];
        if (bodyStart(source, *found.SwiRecord, body) >= 4) {
            visual.HasSwiRecord = true;
            visual.SwiRecord = decodeUint32(body);
        }
    }
    if (found.Tree) {
        std::uint8_t body[104];
        const std::uint64_t size = bodyStart(source, *found.Tree, body);
        // The first 64 bytes are the 16 floats of the matrix; the next 40, when present, are five
        // colour scales and five biases, which makes 104.
        if (size >= 64) {
            visual.HasTransform = true;
            readFloats(body, visual.Transform.data(), 16);
            // A single NaN or infinity discards the whole matrix, since it would spread to every
            // position multiplied by it.
            for (float value : visual.Transform) {
                if (!std::isfinite(value)) {
                    visual.HasTransform = false;
                }
            }
            if (!visual.HasTransform) {
                warn.add(index, "its placement matrix is not finite");
                // Puts the identity back, so the bad values do not stay in the visual even for
                // code that does not look at HasTransform.
                visual.Transform = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
            }
            if (size >= 104) {
                readFloats(body + 64, visual.ColorScale.data(), 5);
                readFloats(body + 84, visual.ColorBias.data(), 5);
            }
        } else {
            warn.add(index, "its placement matrix is cut short");
        }
    }
    if (found.Children) {
        const std::vector<std::uint8_t> body = chunkBody(source, *found.Children);
        if (body.size() >= 4) {
            const std::uint32_t count = decodeUint32(body.data());
            // After the 4-byte count come 4-byte indices: a body of 12 bytes holds 2, whatever
            // count it names.
            const std::size_t held = (body.size() - 4) / 4;
            if (count > held) {
                warn.add(index, "it names " + std::to_string(count) + " children, the file holds " +
                                    std::to_string(held));
            }
            const std::size_t kept = count < held ? count : held;
            visual.Children.reserve(kept);
            for (std::size_t c = 0; c < kept; ++c) {
                // An index may refer to a visual further on in the list, so it cannot be checked
                // against the number of visuals here.
                visual.Children.push_back(decodeUint32(body.data() + 4 + 4 * c));
            }
        }
    }
    if (found.Lod) {
        const std::vector<std::uint8_t> body = chunkBody(source, *found.Lod);
        // This chunk has no count: the corners follow from its size, 28 bytes each and at most 32.
        // A body of 224 bytes gives 8, and leftover bytes are ignored.
        const std::size_t corners = body.size() / 28 < 32 ? body.size() / 28 : 32;
        visual.LodCorners.resize(corners);
        for (std::size_t c = 0; c < corners; ++c) {
            LevelLodCorner& corner = visual.LodCorners[c];
            readFloats(body.data() + 28 * c, corner.Position, 3);
            readFloats(body.data() + 28 * c + 12, corner.Uv, 2);
            corner.Color = decodeUint32(body.data() + 28 * c + 20);
            // The last single byte used; the three after it in the record are skipped.
            corner.Sun = body[28 * c + 24];
        }
    }
}

// Walks the list twice: first to count the visuals and refuse an implausible list before memory is
// taken, then to read them.
void readVisuals(ByteSource& source, const Chunk& chunk, LevelData& level, LevelWarnings& warn) {
    ChunkCursor cursor(source, chunk.bodyOffset, chunk.bodyOffset + chunk.bodySize);
    Chunk child;
    {
        // As many visuals as the run of ids that follow on holds, so the list is not moved as
        // it grows.
        ChunkCursor count = cursor;
        // Counting uses a copy of the cursor, so the reading below still starts at the first
        // visual. The ids 0, 1, 2, 5 count as 3.
        std::size_t visuals = 0;
        while (count.next(child) && child.id == visuals) {
            ++visuals;
        }
        // A visual is drawn from its header chunk: a list too short to give each of its many
        // visuals one holds empty records, which are not worth a record each in memory.
        constexpr std::uint64_t kHeaderChunkBytes = 8 + 44;
        // At 52 bytes each, 10000 visuals need a list of at least 520000 bytes. Lists of up to
        // kFewLevelVisuals skip this test, as their records cost little.
        if (visuals > kFewLevelVisuals && visuals * kHeaderChunkBytes > chunk.bodySize) {
            setFailure(level, ReadStatus::TooLarge,
                       std::to_string(visuals) + " visuals in " + std::to_string(chunk.bodySize) +
                           " bytes: too few bytes for each to have its header");
            return;
        }
        level.Visuals.reserve(visuals);
    }
    while (cursor.next(child)) {
        // The engine stops at the first id that does not follow on: the index of a visual is
        // its place in this run, which children lists and sectors refer to.
        if (child.id != level.Visuals.size()) {
            warn.add(-1, "visual chunk " + std::to_string(child.id) + " found where " +
                             std::to_string(level.Visuals.size()) +
                             " was expected; the visuals after it are not read");
            return;
        }
        // The record is added before it is read, so even a visual without a header keeps its place
        // and later indices do not shift.
        level.Visuals.emplace_back();
        readVisual(source, child, level.Visuals.back(), static_cast<int>(level.Visuals.size() - 1),
                   warn);
    }
    // Tells a list that broke off in the middle from one that simply ended; the visuals already
    // read are kept.
    if (cursor.brokenOff()) {
        warn.add(-1, "the visual list is cut short after " + std::to_string(level.Visuals.size()) +
                         " visuals");
    }
}

} // namespace

void LevelWarnings::add(int visual, const std::string& text) {
    // Counts every warning, including those not kept, so that finish can tell how many were left
    // out.
    ++m_count;
    if (m_level.Warnings.size() < kMaxLevelWarnings) {
        m_level.Warnings.push_back(visual >= 0 ? "visual " + std::to_string(visual) + ": " + text
                                               : text);
    }
}

void LevelWarnings::finish() {
    // Call once, after the last add: the line it appends is not in m_count and may take the list
    // one past kMaxLevelWarnings.
    if (m_count > m_level.Warnings.size()) {
        m_level.Warnings.push_back(std::to_string(m_count - m_level.Warnings.size()) +
                                   " more warnings not shown");
    }
}

// geom may be null: shaders and visuals are still read, and the level is marked as lacking its
// geometry. Path is left for the caller to set, as only sources are known here.
LevelData parseLevel(ByteSource& levelSource, ByteSource* geom) {
    LevelData level;
    LevelWarnings warn(level);
    if (levelSource.size() > kMaxLevelFileBytes) {
        level.Status = ReadStatus::TooLarge;
        level.Reason = "the level file holds " + std::to_string(levelSource.size()) +
                       " bytes, more than the " + std::to_string(kMaxLevelFileBytes) +
                       " a level file is read up to";
        return level;
    }
    ChunkCursor top(levelSource);
    const auto header = top.find(kChunkHeader);
    std::vector<std::uint8_t> headerBody;
    if (header) {
        headerBody = chunkBody(levelSource, *header);
    }
    // Covers a missing header chunk, one that is too short and one that could not be read, since
    // all three leave headerBody with fewer than 4 bytes.
    if (headerBody.size() < 4) {
        level.Status = ReadStatus::Malformed;
        level.Reason = "not a game level: no level header";
        return level;
    }
    level.Version = decodeUint16(headerBody.data());
    level.Quality = decodeUint16(headerBody.data() + 2);
    if (level.Version != kLevelVersion) {
        level.Status = ReadStatus::Refused;
        level.Reason = "level version " + std::to_string(level.Version) +
                       " is not supported; only version " + std::to_string(kLevelVersion) +
                       " is read";
        return level;
    }
    // A list that names more records than a level can use gives the level up: what was read
    // of it is let go and only the reason stays.
    const auto refused = [&level] {
        // Tested after each step that can fail the level, so no later step works on a list that
        // was given up halfway.
        if (level.ok()) {
            return false;
        }
        LevelData failed;
        // Copies only the status part, the code and its reason, and none of the records.
        static_cast<ReadStatus&>(failed) = static_cast<ReadStatus&>(level);
        failed.Warnings.clear();
        failed.Version = level.Version;
        failed.Quality = level.Quality;
        // Replaces the contents in place: warn refers to this same object and must stay valid.
        level = std::move(failed);
        return true;
    };
    if (auto shaders = top.find(kChunkShaders)) {
        readShaders(levelSource, *shaders, level, warn);
    } else {
        warn.add(-1, "the level has no shader list");
    }
    if (refused()) {
        return level;
    }
    if (auto visuals = top.find(kChunkVisuals)) {
        readVisuals(levelSource, *visuals, level, warn);
    } else {
        warn.add(-1, "the level has no visuals");
    }
    if (refused()) {
        return level;
    }
    // Filled while the geometry is read and used by resolveLevelDraws; it is not part of the
    // result.
    LevelIndexRuns runs;
    if (geom) {
        readLevelGeometry(*geom, level, warn, runs);
    } else {
        level.GeometryMissing = true;
        warn.add(-1, kLevelGeometryMissing);
    }
    if (refused()) {
        return level;
    }
    // Has to come after the visuals and buffers, because it checks each visual's references
    // against them.
    resolveLevelDraws(level, warn, runs);
    // Last, since resolving the draws can still add warnings.
    warn.finish();
    return level;
}

namespace {

LevelData readLevel(const std::string& folder, const std::string& levelPath) {
    FileByteSource levelFile(levelPath);
    // Without the level file there is nothing to parse, so this fails the whole read, while a
    // level.geom that does not open only leaves the geometry out.
    if (!levelFile.status().ok()) {
        LevelData level;
        level.Path = levelPath;
        const bool missing = levelFile.status().Status == ReadStatus::NotFound;
        level.Status = missing ? ReadStatus::NotFound : ReadStatus::CannotOpen;
        level.Reason = missing ? "no level file in " + folder : levelFile.status().Reason;
        return level;
    }
    FileByteSource geomFile(folder + "/level.geom");
    const bool geomOpened = geomFile.status().ok();
    // The level file is walked chunk by chunk, a few small reads for each visual: it is read
    // whole at once (a few megabytes in real levels) and walked in memory. One that grows past
    // its size while it is read keeps the size it had; one cut short keeps the bytes it still
    // has. A file past the size read up to is left to the parse to refuse.
    RawVector<std::uint8_t> levelBytes;
    std::unique_ptr<MemoryByteSource> levelMemory;
    if (levelFile.size() <= kMaxLevelFileBytes) {
        levelBytes.resize(static_cast<std::size_t>(levelFile.size()));
        // The count really read, not the size asked for, becomes the length of the memory source.
        const std::size_t got =
            levelBytes.empty() ? 0 : levelFile.readAt(0, levelBytes.data(), levelBytes.size());
        levelMemory = std::make_unique<MemoryByteSource>(levelBytes.data(), got);
    }
    // For a file over the limit, levelMemory is null and the file itself is passed; parseLevel
    // then asks only its size before refusing it.
    LevelData level = parseLevel(levelMemory ? static_cast<ByteSource&>(*levelMemory) : levelFile,
                                 geomOpened ? &geomFile : nullptr);
    level.Path = levelPath;
    // parseLevel gets the same null for a level.geom that is absent and one that cannot be opened.
    // The second case is told apart here, and its warning gives the real reason.
    if (!geomOpened && geomFile.status().Status == ReadStatus::CannotOpen &&
        level.Status == ReadStatus::Ok) {
        for (std::string& warning : level.Warnings) {
            // Equality works because a warning added with visual -1 carries no prefix.
            if (warning == kLevelGeometryMissing) {
                warning = "level.geom cannot be read (" + geomFile.status().Reason +
                          "): no geometry is drawn";
            }
        }
        // The file exists, so it no longer counts as missing.
        level.GeometryMissing = false;
    }
    return level;
}

} // namespace

LevelData readLevelFolder(const std::string& folder) {
    const std::string levelPath = folder + "/level";
    // A level that needs more memory than there is is refused alone, with the reason; what was
    // read of it is let go on the way out.
    try {
        // The work sits in its own function so that its buffers and partial level are freed by
        // unwinding before the handler builds the small failed result.
        return readLevel(folder, levelPath);
    } catch (const std::bad_alloc&) {
        LevelData level;
        level.Path = levelPath;
        setFailure(level, ReadStatus::CannotOpen, kNoMemoryReason);
        return level;
    }
}
