// The loader's mesh reports: which block went into which entry, with its texture name and
// vertex format, and why a block was refused. --info builds its report on them.
#include "io/byte_source.h"
#include "ogf/ogf_parse.h"
#include "scene/ogf_model.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Each parameterised case edits the description of a file with two good meshes, builds its bytes,
// loads them and flattens the loader's reports into plain records. The record list is compared as
// a whole, so a missing, extra or reordered report fails as surely as a wrong field. The edit has
// to come before the bytes are built, and the recorder reads the reports after the load. A
// separate test trims the built bytes by hand to reach the cut-short refusal.
struct Seen {
    bool Accepted;
    int Block;
    std::string Name;
    std::uint32_t Format; // 0 when not read
    // Counted from 0 for an accepted mesh and -1 for a refused one. It is compared in both cases,
    // so a refused mesh that claims an entry fails.
    int Slot;
    MeshRefusal Refusal;
    std::int64_t Value;
    // Refusal and Value count only for a refused record, because accepted() fills them with
    // CutShort and 0 as mere placeholders. Accepted is compared first, so testing this side's flag
    // is enough for both.
    bool operator==(const Seen& o) const {
        return Accepted == o.Accepted && Block == o.Block && Name == o.Name && Format == o.Format &&
               Slot == o.Slot && (Accepted || Refusal == o.Refusal) &&
               (Accepted || Value == o.Value);
    }
};

// GoogleTest finds this through argument-dependent lookup when a comparison fails. The stream goes
// back to decimal after the format, or the slot and value would print in hex.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << (s.Accepted ? "accepted" : "refused") << " block " << s.Block << " '" << s.Name
        << "' format " << std::hex << s.Format << std::dec << " slot " << s.Slot << " refusal "
        << static_cast<int>(s.Refusal) << " value " << s.Value;
}

// The mesh reports of a read, walked in order as a caller walks them.
struct Recorder {
    std::vector<Seen> Events;
    // Kept out of Events because a position depends on the file's layout; the test asks only that
    // each is above zero.
    std::vector<std::int64_t> Positions;

    explicit Recorder(const OgfModelData& data) {
        for (const OgfReport& report : data.Reports) {
            if (report.What == OgfReport::Kind::Warning)
                continue;
            const MeshReadEvent& e = report.Mesh;
            // What is neither a warning nor Accepted is recorded as refused. A format that was not
            // read becomes 0 whatever e.Format holds, as the NegativeNameLength case expects.
            Events.push_back({report.What == OgfReport::Kind::Accepted, e.Block, e.TextureName,
                              e.HaveFormat ? e.Format : 0, e.Slot, e.Refusal, e.Value});
            Positions.push_back(e.Position);
        }
    }
};

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto A = kOgfFormat64;
constexpr auto B = kOgfFormat60;

struct ObserverCase {
    std::string Name;
    std::function<void(OgfFileSpec&)> Change;
    std::vector<Seen> Expected;
    std::vector<std::string> Messages; // the "ident" texts
};

void PrintTo(const ObserverCase& c, std::ostream* os) {
    *os << c.Name;
}

Seen accepted(int block, const std::string& name, std::uint32_t format, int slot) {
    return {true, block, name, format, slot, MeshRefusal::CutShort, 0};
}
Seen refused(int block, const std::string& name, std::uint32_t format, MeshRefusal why,
             std::int64_t value) {
    return {false, block, name, format, -1, why, value};
}

// Blocks count from 1 and slots from 0, and a refused mesh uses up its block number but no slot:
// with block 1 refused, block 2 lands in slot 0. The value is the offending number read as signed,
// so 0xFFFFFFFF is expected as -1.
std::vector<ObserverCase> observerCases() {
    return {
        {"TwoGoodMeshes",
         [](OgfFileSpec&) {},
         {accepted(1, "a", A, 0), accepted(2, "b", B, 1)},
         {}},
        {"UnknownFirstFormatMovesSecondIntoFirstEntry",
         [](OgfFileSpec& f) { f.Meshes[0].Format = 0x10; },
         {refused(1, "a", 0x10, MeshRefusal::UnknownFormat, 16), accepted(2, "b", B, 0)},
         {"16"}},
        {"UnknownFormatShowsAsSignedNumber",
         [](OgfFileSpec& f) { f.Meshes[1].Format = 0xFFFFFFFF; },
         {accepted(1, "a", A, 0), refused(2, "b", 0xFFFFFFFF, MeshRefusal::UnknownFormat, -1)},
         {"-1"}},
        {"NegativeNameLength",
         [](OgfFileSpec& f) { f.Meshes[0].T = -5; },
         {refused(1, "", 0, MeshRefusal::BadNameLength, -5), accepted(2, "b", B, 0)},
         {}},
        {"HugeVertexCount",
         [](OgfFileSpec& f) { f.Meshes[1].NV = kInt32Max; },
         {accepted(1, "a", A, 0), refused(2, "b", B, MeshRefusal::BadVertexCount, kInt32Max)},
         {}},
        {"NegativeIndexCount",
         [](OgfFileSpec& f) { f.Meshes[0].NI = -1; },
         {refused(1, "a", A, MeshRefusal::BadIndexCount, -1), accepted(2, "b", B, 0)},
         {}},
        {"IndexPastTheExtraVertex",
         [](OgfFileSpec& f) {
             // The value told is the index itself, 4, and not its place in the list, 2.
             f.Meshes[0].Indices = {0, 1, 4};
         },
         {refused(1, "a", A, MeshRefusal::IndexOutOfRange, 4), accepted(2, "b", B, 0)},
         {}},
        // A block that fails the mesh test is no mesh: nothing is told of it.
        {"BlockFailingTheMeshTestIsNotTold",
         [](OgfFileSpec& f) {
             // Block 2 keeps its number although block 1 is not reported, so the numbers count
             // blocks in the file and not reports.
             f.Meshes[0].H0 = 0;
             f.Meshes[0].H1 = 0;
         },
         {accepted(2, "b", B, 0)},
         {}},
    };
}

class MeshObserver : public testing::TestWithParam<ObserverCase> {};

TEST_P(MeshObserver, TellsEachMeshBlockOnce) {
    const ObserverCase& c = GetParam();
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(A, "a"), makeTriangleMesh(B, "b")};
    c.Change(file);
    const std::vector<std::uint8_t> bytes = buildOgf(file);
    LoadedOgf loaded;
    loaded.load(bytes);
    const TOGFModel& model = *loaded.Model;
    const Recorder recorder(*model.Data);

    EXPECT_EQ(recorder.Events, c.Expected);
    EXPECT_EQ(loaded.Messages.texts(), c.Messages);
    // What was accepted into an entry in use is what the model holds there.
    for (const Seen& s : recorder.Events) {
        // The slot is checked against MeshCount before it is used as an index into Materials.
        if (s.Accepted && s.Slot < model.MeshCount) {
            EXPECT_EQ(model.Materials[std::size_t(s.Slot)].VertexCount, 3);
        }
    }
    for (std::int64_t position : recorder.Positions)
        EXPECT_GT(position, 0);
}

// Case names become test names, so GoogleTest needs them unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, MeshObserver, testing::ValuesIn(observerCases()),
                         [](const auto& info) { return info.param.Name; });

// A file that ends right after a mesh's vertex format refuses that mesh as cut short; its
// texture was already asked for, since the texture comes before the vertex block.
TEST(MeshObserverCutShort, FileEndingAfterTheFormat) {
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(B, "a")};
    std::vector<std::uint8_t> bytes = buildOgf(file);
    // Read low byte first these make 0x12071980, which B has to equal for the search to find the
    // mesh's format.
    const std::uint8_t format[4] = {0x80, 0x19, 0x07, 0x12};
    const auto at = std::search(bytes.begin(), bytes.end(), format, format + 4);
    // Stops here when nothing was found, since at + 4 would then lie past the end of the vector.
    ASSERT_NE(at, bytes.end());
    bytes.erase(at + 4, bytes.end());
    LoadedOgf loaded;
    loaded.load(bytes);
    const Recorder recorder(*loaded.Model->Data);

    EXPECT_EQ(loaded.Model->MeshCount, 0);
    // Name and format are still reported, as both were read before the cut.
    EXPECT_EQ(recorder.Events, (std::vector<Seen>{refused(1, "a", B, MeshRefusal::CutShort, 0)}));
    EXPECT_EQ(loaded.Textures.Requests.size(), 1u);
}

} // namespace
