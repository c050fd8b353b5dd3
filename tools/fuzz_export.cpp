// Runs the model export on arbitrary bytes: the .ogf reader, the bind as the command line does it
// (no GL, no texture read), and the glTF document built in memory (gltfBinaryInMemory). Beyond
// the sanitizers' own checks, it stops at once when the document breaks one of the rules a glTF
// validator checks first:
//   - no top-level array holds a null entry (a node with nothing set is written as null);
//   - every accessor's min and max are numbers (a NaN or infinity is written as null);
//   - every index of a primitive is below the vertex count of its POSITION accessor;
//   - the joints of a skin share one root node, which is its skeleton when it names one.
// A model that gives nothing to write is no fault.
#include "export/gltf_export.h"
#include "io/byte_source.h"
#include "ogf/ogf_parse.h"
#include "platform/message_sink.h"
#include "viewer/export_shown.h"
#include "viewer/open_command.h"
#include "viewer/viewer_core.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

class QuietSink : public MessageSink {
public:
    void showError(const UserMessage&) override {}
    void showPlain(const std::string&, const std::string&) override {}
};

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void require(bool holds) {
    if (!holds)
        __builtin_trap();
}

// The values of a scalar index accessor, read from the binary chunk.
std::vector<std::uint32_t> indexValues(const Json& document, const std::string& bin, int index) {
    const Json& accessor = document["accessors"].at(static_cast<std::size_t>(index));
    const Json& view = document["bufferViews"].at(accessor["bufferView"].get<std::size_t>());
    const std::size_t offset = view.value("byteOffset", std::size_t{0});
    const std::size_t count = accessor["count"].get<std::size_t>();
    const int type = accessor["componentType"].get<int>();
    const std::size_t width = type == 5121 ? 1 : type == 5123 ? 2 : 4;
    require(offset + count * width <= bin.size());
    std::vector<std::uint32_t> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, bin.data() + offset + i * width, width);
        values[i] = v;
    }
    return values;
}

void checkDocument(const std::string& glb) {
    require(glb.size() >= 20 && glb.compare(0, 4, "glTF") == 0);
    const std::size_t jsonLength = u32At(glb, 12);
    require(20 + jsonLength <= glb.size());
    const Json document = Json::parse(glb.substr(20, jsonLength));
    std::string bin;
    if (20 + jsonLength + 8 <= glb.size()) {
        const std::size_t binLength = u32At(glb, 20 + jsonLength);
        require(28 + jsonLength + binLength <= glb.size());
        bin = glb.substr(28 + jsonLength, binLength);
    }
    for (const auto& [name, value] : document.items())
        if (value.is_array())
            for (const Json& entry : value)
                require(!entry.is_null());
    if (document.contains("accessors"))
        for (const Json& accessor : document["accessors"])
            for (const char* bound : {"min", "max"})
                if (accessor.contains(bound))
                    for (const Json& v : accessor[bound])
                        require(v.is_number() && std::isfinite(v.get<double>()));
    if (document.contains("meshes"))
        for (const Json& mesh : document["meshes"])
            for (const Json& primitive : mesh["primitives"]) {
                if (!primitive.contains("indices"))
                    continue;
                const std::size_t vertices =
                    document["accessors"]
                        .at(primitive["attributes"]["POSITION"].get<std::size_t>())["count"]
                        .get<std::size_t>();
                for (const std::uint32_t index :
                     indexValues(document, bin, primitive["indices"].get<int>()))
                    require(index < vertices);
            }
    if (!document.contains("skins"))
        return;
    const std::size_t nodes = document["nodes"].size();
    std::vector<long> parent(nodes, -1);
    for (std::size_t n = 0; n < nodes; ++n)
        if (document["nodes"][n].contains("children"))
            for (const Json& child : document["nodes"][n]["children"]) {
                const std::size_t c = child.get<std::size_t>();
                require(c < nodes && parent[c] < 0);
                parent[c] = static_cast<long>(n);
            }
    for (const Json& skin : document["skins"]) {
        long root = -1;
        for (const Json& joint : skin["joints"]) {
            long at = joint.get<long>();
            for (std::size_t steps = 0; parent[static_cast<std::size_t>(at)] >= 0; ++steps) {
                require(steps < nodes); // no cycle
                at = parent[static_cast<std::size_t>(at)];
            }
            require(root < 0 || at == root);
            root = at;
        }
        if (skin.contains("skeleton"))
            require(skin["skeleton"].get<long>() == root);
    }
}

void exportBytes(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, size);
    ModelRead read;
    read.Path = "fuzz.ogf";
    read.Data = std::make_shared<OgfModelData>(parseOgf(source));
    QuietSink messages;
    ViewerSession session;
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.openRead(read);
    const ExportScene scene = exportSceneOf(core, "fuzz");
    if (scene.Meshes.empty())
        return;
    std::string glb;
    ExportReport report;
    if (!gltfBinaryInMemory(scene, glb, report)) {
        require(report.NothingToWrite);
        return;
    }
    checkDocument(glb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    exportBytes(data, size);
    return 0;
}
