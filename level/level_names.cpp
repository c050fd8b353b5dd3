/*
 * Turns the numbers of level data into words, splits shader names, totals what is drawn, and
 * decides which folder a path means as a level. The text helpers work only from their arguments
 * and the constant tables, so they can be called in any order. The path helpers ask the file
 * system through stat, and startsLikeLevelFile reads eight bytes when the presence of files does
 * not settle the question.
 */
#include "level/level_data.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

namespace {

// Indexed by the type code, so the order must not change. The last entry, 17, has a name but no
// matching entry in kTypeSizes.
const char* const kTypeNames[] = {"FLOAT1",   "FLOAT2",   "FLOAT3",   "FLOAT4",   "D3DCOLOR",
                                  "UBYTE4",   "SHORT2",   "SHORT4",   "UBYTE4N",  "SHORT2N",
                                  "SHORT4N",  "USHORT2N", "USHORT4N", "UDEC3",    "DEC3N",
                                  "FLOAT16_2", "FLOAT16_4", "UNUSED"};
// Bytes taken by one element, in step with kTypeNames: code 2, FLOAT3, takes 12.
const unsigned kTypeSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
const char* const kUsageNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                   "PSIZE",    "TEXCOORD",    "TANGENT",      "BINORMAL",
                                   "TESSFACTOR", "POSITIONT", "COLOR",        "FOG",
                                   "DEPTH",    "SAMPLE"};

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path ending in a slash would give an empty name, which is why levelFolderOf trims first.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "level" gives ".", "/level" gives "/", and "maps/a/level" gives "maps/a", so a file name can be
// appended to the result in every case.
std::string dirName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

const char* levelStatusWord(ReadStatus::Code status) {
    switch (status) {
    case ReadStatus::Ok: return "ok";
    case ReadStatus::NotFound: return "not found";
    case ReadStatus::CannotOpen: return "cannot open";
    case ReadStatus::Refused: return "refused";
    case ReadStatus::Malformed: return "malformed";
    case ReadStatus::TooLarge: return "too large";
    }
    // Reached only by a value that is none of the codes above. Without a default case, compilers
    // can warn when a new code has no word.
    return "unknown";
}

const char* levelVisualTypeWord(std::uint8_t type) {
    switch (type) {
    case 0: return "normal";
    case 1: return "hierarchy";
    case 2: return "progressive";
    case 3:
    case 4:
    case 5:
    case 10: return "skeleton";
    case 6: return "lod";
    case 7: return "tree";
    case 8:
    case 9: return "particles";
    case 11: return "tree-progressive";
    case 12: return "fluid";
    default: return "unknown";
    }
}

// The part before the first slash is the engine shader and the rest is a comma-separated texture
// list: "a/b,c" gives "a" with textures "b" and "c".
LevelShader splitLevelShader(const std::string& name) {
    LevelShader shader;
    shader.Name = name;
    const std::size_t slash = name.find('/');
    // Without a slash the length is npos, so substr takes the whole name.
    shader.EngineShader = name.substr(0, slash);
    if (slash == std::string::npos) {
        return shader;
    }
    std::size_t at = slash + 1;
    // After a trailing comma, at equals the size: the search then finds no comma, nothing is added
    // and the loop ends.
    while (at <= name.size()) {
        const std::size_t comma = name.find(',', at);
        const std::size_t end = comma == std::string::npos ? name.size() : comma;
        // Empty pieces are dropped, so "a/b,,c" gives two textures and a texture's place can
        // differ from its place in the text.
        if (end > at) {
            shader.Textures.push_back(name.substr(at, end - at));
        }
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    return shader;
}

unsigned vertexElementSize(std::uint8_t type) {
    // 0 means the size is not known, which includes code 17.
    return type < sizeof kTypeSizes / sizeof kTypeSizes[0] ? kTypeSizes[type] : 0;
}

std::string vertexElementTypeName(std::uint8_t type) {
    return type < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[type]
                                                          : "TYPE" + std::to_string(type);
}

std::string vertexElementUsageName(std::uint8_t usage) {
    return usage < sizeof kUsageNames / sizeof kUsageNames[0] ? kUsageNames[usage]
                                                             : "USAGE" + std::to_string(usage);
}

std::string vertexElementText(const LevelVertexElement& element) {
    // Usage 5, usage index 0 and type 1 give "TEXCOORD0:FLOAT2".
    return vertexElementUsageName(element.Usage) + std::to_string(element.UsageIndex) + ":" +
           vertexElementTypeName(element.Type);
}

std::size_t LevelData::drawnVisuals() const {
    std::size_t count = 0;
    for (const LevelVisual& visual : Visuals) {
        count += visual.Drawn ? 1 : 0;
    }
    return count;
}

std::uint64_t LevelData::drawnTriangles() const {
    std::uint64_t count = 0;
    for (const LevelVisual& visual : Visuals) {
        // The division is made for each visual before adding, so leftover indices of two visuals
        // never combine into a triangle.
        count += visual.Drawn ? visual.DrawIndexCount / 3 : 0;
    }
    return count;
}

bool startsLikeLevelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8] = {};
    // A file shorter than eight bytes fails here.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    const auto word = [&](int at) {
        // Bytes are joined lowest first, whatever the machine's own order. Each is widened before
        // its shift, as a high byte moved up 24 bits would not fit an int.
        return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 |
               std::uint32_t(head[at + 2]) << 16 | std::uint32_t(head[at + 3]) << 24;
    };
    // The bytes of a header chunk: id 1, then a body of 4 bytes, which parseLevel splits into
    // version and quality.
    return word(0) == 1 && word(4) == 4;
}

std::string levelFolderOf(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::string trimmed = path;
    // Stops at one character so that "/" stays the root.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    if (isDirectory(trimmed)) {
        // A level often comes as its `level` file and lightmaps alone: such a folder is still the
        // level's (its reading then says there is nothing to draw), when its `level` file begins
        // as a level's does.
        const std::string level = trimmed + "/level";
        if (!isRegularFile(level))
            return {};
        return isRegularFile(trimmed + "/level.geom") || startsLikeLevelFile(level)
                   ? trimmed
                   : std::string();
    }
    // For a file, either of the two names leads to its folder: "maps/a/level.geom" gives "maps/a"
    // if "maps/a/level" exists.
    const std::string name = baseName(trimmed);
    if (name != "level" && name != "level.geom") {
        return {};
    }
    const std::string folder = dirName(trimmed);
    // A `level` file alone (an older layout keeps its buffers inside) is still a level to open:
    // the reader then says what it misses.
    return isRegularFile(folder + "/level") ? folder : std::string();
}
