/*
 * Reads a shader library into a map from shader name to ShaderBlender, and turns a blender into a
 * draw state. readFile loads the whole file under a size limit and hands it to parse, which walks
 * the top-level chunks and then the blenders nested in them; readBlender decodes the fixed
 * descriptor and readProperties the labelled values after it. Reads are checked against the bytes
 * left, and a failure ends only the level it occurs in, so what was read before it is kept. draw
 * needs nothing but the blender it is given.
 */
#include "gamedata/shader_library.h"

#include "common/basics.h"

#include "io/safe_open.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kBlendersChunk = 2;
// Marks a compressed chunk in its id. parse tests it on the blender chunks; a top-level id with
// the bit set, such as 0x80000002, differs from kBlendersChunk and is passed over anyway.
constexpr std::uint32_t kCompressedBit = 0x80000000u;
// The sum of the descriptor's fields: 8 + 128 + 32 + 4 + 2 + 2. The version follows the first
// four, hence its offset of 172.
constexpr std::size_t kDescriptorSize = 176;
constexpr std::size_t kClassIdSize = 8;
constexpr std::size_t kNameOffset = 8;
constexpr std::size_t kNameSize = 128;
constexpr std::size_t kVersionOffset = 172;
constexpr std::size_t kFieldSize = 64; // matrix, constant, texture, object and string values
// One choice of a token property: a 4-byte value and a 64-byte field, 68 bytes together.
constexpr std::size_t kTokenSize = 4 + 64;

// The numbers are those stored in the file and must not be renumbered. The enum is unscoped so
// that a raw u32 can be compared with it directly.
enum PropertyType : std::uint32_t {
    kMarker = 0,
    kMatrix = 1,
    kConstant = 2,
    kTexture = 3,
    kInteger = 4,
    kFloat = 5,
    kBool = 6,
    kToken = 7,
    kClassId = 8,
    kObject = 9,
    kString = 10,
};

// A bounded view of bytes; every read checks what is left.
class Cursor {
public:
    // Borrows the bytes without copying them, so they must outlive the cursor.
    Cursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Cannot wrap below zero, because m_at moves only after a check that the bytes are there.
    std::size_t left() const { return m_size - m_at; }
    // Puts the value together from its lowest byte up, whatever the host's byte order or the
    // alignment: 02 00 00 00 reads as 2. On failure neither value nor the position changes.
    bool u32(std::uint32_t& value) {
        if (left() < 4)
            return false;
        value = std::uint32_t(m_data[m_at]) | std::uint32_t(m_data[m_at + 1]) << 8 |
                std::uint32_t(m_data[m_at + 2]) << 16 | std::uint32_t(m_data[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool s32(int& value) {
        std::uint32_t raw = 0;
        if (!u32(raw))
            return false;
        std::int32_t signedValue;
        // Copies the bit pattern, so FF FF FF FF becomes -1 without relying on an out-of-range
        // conversion.
        std::memcpy(&signedValue, &raw, sizeof signedValue);
        value = signedValue;
        return true;
    }
    bool skip(std::size_t count) {
        // Compares with what is left instead of adding count to m_at, a sum that a huge count
        // could overflow.
        if (left() < count)
            return false;
        m_at += count;
        return true;
    }
    // A zero-terminated string; false when no zero byte is left.
    bool stringZ(std::string& value) {
        const void* end = std::memchr(m_data + m_at, 0, left());
        if (!end)
            return false;
        const std::size_t length = static_cast<const std::uint8_t*>(end) - (m_data + m_at);
        value.assign(reinterpret_cast<const char*>(m_data + m_at), length);
        // Steps over the zero byte as well, so an empty string still moves the cursor by one.
        m_at += length + 1;
        return true;
    }
    const std::uint8_t* here() const { return m_data + m_at; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The size of the data of a property of type, with what follows the type's fixed part read
// from the cursor for tokens and class ids; false when the type is unknown or the counts do not
// fit the bytes.
bool skipPropertyData(Cursor& cursor, std::uint32_t type) {
    // The sizes must be exact: one wrong step and the next type and label would be read from the
    // middle of other data.
    switch (type) {
    case kMarker:
        return true;
    case kMatrix:
    case kConstant:
    case kTexture:
    case kObject:
    case kString:
        return cursor.skip(kFieldSize);
    case kInteger:
    case kFloat:
        // Three 4-byte values; readProperties takes the first of an integer and skips the other 8
        // bytes.
        return cursor.skip(12);
    case kBool:
        return cursor.skip(4);
    case kToken: {
        std::uint32_t selected = 0;
        std::uint32_t count = 0;
        if (!cursor.u32(selected) || !cursor.u32(count))
            return false;
        // Dividing the bytes left avoids overflow in the product: 700 bytes hold at most 700 / 68
        // = 10 tokens, so a count of 11 fails.
        if (count > cursor.left() / kTokenSize)
            return false;
        return cursor.skip(std::size_t(count) * kTokenSize);
    }
    case kClassId: {
        std::uint32_t count = 0;
        // Eight bytes stand before the count here, against four for a token, and each counted item
        // takes eight.
        if (!cursor.skip(8) || !cursor.u32(count))
            return false;
        if (count > cursor.left() / 8)
            return false;
        return cursor.skip(std::size_t(count) * 8);
    }
    default:
        // The size of an unknown type is not known, so the next property cannot be found and the
        // walk has to stop.
        return false;
    }
}

// Takes a value only when both type and label match, and skips other properties to stay in step.
// The cursor is a copy, so the caller's does not move. If a label is repeated, the later value
// replaces the earlier one.
void readProperties(Cursor cursor, ShaderBlender& blender) {
    while (cursor.left() > 0) {
        std::uint32_t type = 0;
        std::string label;
        if (!cursor.u32(type) || !cursor.stringZ(label))
            return;
        if (type == kInteger && (label == "Priority" || label == "Alpha ref")) {
            int value = 0;
            // All 12 bytes must be present before the value is stored; a property cut short leaves
            // the field as it was.
            if (!cursor.s32(value) || !cursor.skip(8))
                return;
            (label == "Priority" ? blender.Priority : blender.AlphaRef) = value;
        } else if (type == kBool && (label == "Strict sorting" || label == "Use alpha-channel" ||
                                     label == "Alpha-Blend")) {
            std::uint32_t value = 0;
            if (!cursor.u32(value))
                return;
            const bool on = value != 0;
            if (label == "Strict sorting")
                blender.StrictSorting = on;
            else if (label == "Use alpha-channel")
                blender.UseAlpha = on;
            else
                blender.AlphaBlend = on;
        } else if (!skipPropertyData(cursor, type)) {
            return;
        }
    }
}

bool readBlender(const std::uint8_t* data, std::size_t size, std::string& name,
                 ShaderBlender& blender) {
    // This one check covers the fixed offsets read below, the highest being byte 173.
    if (size < kDescriptorSize)
        return false;
    // The class id is a u64 whose most significant byte is its first character.
    char classId[kClassIdSize];
    // The u64 is stored lowest byte first, so the copy runs backwards: "MODEL   " lies in the file
    // as "   LEDOM".
    for (std::size_t i = 0; i < kClassIdSize; ++i)
        classId[i] = static_cast<char>(data[kClassIdSize - 1 - i]);
    // The length is given because classId has no terminating zero. Trailing spaces are kept, and
    // draw compares with them.
    blender.ClassId.assign(classId, kClassIdSize);
    const char* nameField = reinterpret_cast<const char*>(data + kNameOffset);
    // The search is bounded because a name may fill all 128 bytes with no zero; it is then taken
    // whole.
    const void* nameEnd = std::memchr(nameField, 0, kNameSize);
    name.assign(nameField, nameEnd ? static_cast<const char*>(nameEnd) - nameField : kNameSize);
    blender.Version =
        static_cast<std::uint16_t>(data[kVersionOffset] | data[kVersionOffset + 1] << 8);
    // A blender of exactly 176 bytes gets an empty cursor and keeps the default properties.
    readProperties(Cursor(data + kDescriptorSize, size - kDescriptorSize), blender);
    return true;
}

// Calls each(id, data, size) for every chunk of the list held in data..data+size whose size fits;
// the walk ends at the first chunk that does not.
template <typename Each> void walkChunks(const std::uint8_t* data, std::size_t size, Each each) {
    Cursor cursor(data, size);
    // With 8 bytes left both header reads succeed, so their results need no test. A shorter tail
    // is ignored.
    while (cursor.left() >= 8) {
        std::uint32_t id = 0;
        std::uint32_t chunkSize = 0;
        cursor.u32(id);
        cursor.u32(chunkSize);
        if (chunkSize > cursor.left())
            return;
        each(id, cursor.here(), std::size_t(chunkSize));
        cursor.skip(chunkSize);
    }
}


} // namespace

ShaderLibrary ShaderLibrary::parse(const std::uint8_t* data, std::size_t size) {
    ShaderLibrary library;
    // The size is tested first so that memcmp stays inside the data. An empty file's pointer,
    // which may be null, is not read here or in the walk.
    if (size >= 8 && std::memcmp(data, "shENGINE", 8) == 0)
        return library;
    // If several top-level chunks have the blender id, all of them add to the same map.
    walkChunks(data, size, [&](std::uint32_t id, const std::uint8_t* body, std::size_t length) {
        if (id != kBlendersChunk)
            return;
        walkChunks(body, length,
                   [&](std::uint32_t blenderId, const std::uint8_t* bytes, std::size_t bytesSize) {
                       if (blenderId & kCompressedBit)
                           return;
                       std::string name;
                       ShaderBlender blender;
                       if (readBlender(bytes, bytesSize, name, blender))
                           library.m_blenders.emplace(name, blender); // the first one wins
                   });
    });
    return library;
}

ReadStatus ShaderLibrary::readFile(const std::string& path, ShaderLibrary& library) {
    // Emptied before anything can fail, so an early return does not leave the blenders of a
    // previous file.
    library = ShaderLibrary();
    ReadStatus status;
    status.Path = path;
    OpenRules rules;
    rules.MaxSize = kMaxFileSize;
    UntrustedFile file;
    switch (file.open(path, rules)) {
    case OpenOutcome::Opened:
        break;
    case OpenOutcome::NotFound:
        setFailure(status, ReadStatus::NotFound, std::strerror(file.error()));
        return status;
    case OpenOutcome::NotRegular:
    case OpenOutcome::Link:
        setFailure(status, ReadStatus::CannotOpen, "not a regular file");
        return status;
    case OpenOutcome::TooLarge:
        setFailure(status, ReadStatus::TooLarge,
                   "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB, not read");
        return status;
    case OpenOutcome::Directory:
    case OpenOutcome::Failed:
        setFailure(status, ReadStatus::CannotOpen, std::strerror(file.error()));
        return status;
    }
    std::vector<std::uint8_t> bytes;
    // readAll gives an errno value, with 0 for success.
    if (const int error = file.readAll(bytes); error != 0) {
        setFailure(status, ReadStatus::CannotOpen, std::strerror(error));
        return status;
    }
    // parse reports no errors: a file that opens but holds no usable blender gives an empty
    // library, not a failure.
    library = parse(bytes.data(), bytes.size());
    return status;
}

// The pointer leads into the map, so it is good only while this library lives and is not assigned
// to, as readFile does.
const ShaderBlender* ShaderLibrary::find(const std::string& name) const {
    const auto found = m_blenders.find(name);
    return found == m_blenders.end() ? nullptr : &found->second;
}

std::optional<ShaderDraw> ShaderLibrary::draw(const ShaderBlender& blender) {
    // The forward pass takes alpha references below this, or strictly sorted blenders.
    constexpr int kForwardReference = 16;
    ShaderDraw result;
    if (blender.ClassId == "MODEL   ") {
        if (blender.UseAlpha) {
            // A reference of 8 blends, 128 is alpha-tested at 128, and 128 with strict sorting
            // blends with AlphaRef back at 0. Negative references fall below 16 and blend too; 300
            // is cut to 255.
            const bool forward = blender.AlphaRef < kForwardReference || blender.StrictSorting;
            result.Mode = forward ? DrawMode::Blend : DrawMode::AlphaTest;
            result.AlphaRef = forward ? 0 : std::min(std::max(blender.AlphaRef, 0), 255);
        }
        return result;
    }
    if (blender.ClassId == "MODELEbB") {
        if (blender.AlphaBlend)
            result.Mode = DrawMode::Blend;
        else
            result.IgnoreAlpha = true;
        return result;
    }
    // Makes classifyShader keep the name's own result. Unlit is not set in this function, so that
    // caller fills it in from the name.
    return std::nullopt;
}
