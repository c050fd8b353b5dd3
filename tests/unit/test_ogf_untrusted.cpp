// A file is untrusted input: broken lengths, counts, indices and positions, and files cut short
// at every byte. None may crash the loader or hand the draw a mesh it cannot draw safely.
#include "scene/ogf_model.h"
#include "tests/support/ogf_checks.h"
#include "tests/support/ogf_writer.h"

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

struct UntrustedCase {
    std::string Name;
    std::function<void(OgfFileSpec&)> Break;
    // The entries in use afterwards, by texture name ("a" the first mesh, "b" the second).
    std::vector<std::string> MeshesLeft;
    std::vector<std::string> TextureRequests;
};

OgfFileSpec twoMeshFile() {
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b")};
    return file;
}

std::vector<UntrustedCase> untrustedCases() {
    const std::vector<std::string> both = {"a.dds", "b.dds"};
    return {
        // The head's string is never used: a long one is moved past, a negative or missing one
        // leaves no position to find a mesh by.
        {"StringLongerThan1024IsSkipped",
         [](OgfFileSpec& f) { f.Description.assign(5000, 'x'); },
         {"a", "b"},
         both},
        {"NegativeStringLengthLeavesNoMesh", [](OgfFileSpec& f) { f.L = -1; }, {}, {}},
        {"StringLengthBeyondFileLeavesNoMesh", [](OgfFileSpec& f) { f.L = kInt32Max; }, {}, {}},
        // Texture-name lengths: a negative or missing field refuses the mesh before its texture.
        {"NegativeNameLengthRefusesMesh",
         [](OgfFileSpec& f) { f.Meshes[0].T = -1; },
         {"b"},
         {"b.dds"}},
        {"NameLengthBeyondFileRefusesMesh",
         [](OgfFileSpec& f) { f.Meshes[1].T = kInt32Max; },
         {"a"},
         {"a.dds"}},
        // Vertex and index counts that the file cannot back refuse the mesh after its texture
        // was asked for; the other mesh moves into the first entry.
        {"NegativeVertexCount", [](OgfFileSpec& f) { f.Meshes[0].NV = -1; }, {"b"}, both},
        {"HugeVertexCount", [](OgfFileSpec& f) { f.Meshes[0].NV = kInt32Max; }, {"b"}, both},
        {"VertexCountOneBeyondTheBytes", [](OgfFileSpec& f) { f.Meshes[1].NV = 4; }, {"a"}, both},
        {"NegativeIndexCount", [](OgfFileSpec& f) { f.Meshes[1].NI = -1; }, {"a"}, both},
        {"HugeIndexCount", [](OgfFileSpec& f) { f.Meshes[0].NI = kInt32Max; }, {"b"}, both},
        {"IndexCountBeyondTheBytes", [](OgfFileSpec& f) { f.Meshes[1].NI = 20; }, {"a"}, both},
        // Indices: VertexCount names the extra zero vertex and is allowed; beyond it refuses.
        {"IndexEqualToVertexCountIsKept",
         [](OgfFileSpec& f) {
             f.Meshes[0].Indices = {0, 3, 2};
         },
         {"a", "b"},
         both},
        {"IndexBeyondVertexCountRefusesMesh",
         [](OgfFileSpec& f) {
             f.Meshes[0].Indices = {0, 4, 2};
         },
         {"b"},
         both},
        {"LargestIndexRefusesMesh",
         [](OgfFileSpec& f) {
             f.Meshes[1].Indices = {0xFFFF, 1, 2};
         },
         {"a"},
         both},
        // Positions are 32-bit sums; one that wraps, or lands before the file or past its end,
        // finds nothing there.
        {"FirstPositionOverflows", [](OgfFileSpec& f) { f.S1 = kInt32Max; }, {"b"}, {"b.dds"}},
        {"FirstPositionNegative", [](OgfFileSpec& f) { f.S1 = -1000; }, {"b"}, {"b.dds"}},
        {"SecondPositionOverflows", [](OgfFileSpec& f) { f.S4 = kInt32Max - 4; }, {"a"}, {"a.dds"}},
        {"SecondPositionPastEnd", [](OgfFileSpec& f) { f.S4 = 100000; }, {"a"}, {"a.dds"}},
        // The second child's own size and a slide window only bound what comes after the two
        // meshes; broken, they leave both meshes as they were.
        {"SecondChildSizePastTheChildren",
         [](OgfFileSpec& f) { f.Meshes[1].Size = 100000; },
         {"a", "b"},
         both},
        {"SecondChildSizeNegative",
         [](OgfFileSpec& f) { f.Meshes[1].Size = -8; },
         {"a", "b"},
         both},
        {"SlideWindowCountPastItsChunk",
         [](OgfFileSpec& f) {
             f.Meshes[0].SlideWindows = {{0, 1, 3}};
             f.Meshes[0].SlideWindowCount = 0x7FFFFFFF;
         },
         {"a", "b"},
         both},
        {"SlideWindowPastTheIndices",
         [](OgfFileSpec& f) {
             f.Meshes[1].SlideWindows = {{0xFFFFFFF0, 0xFFFF, 3}};
         },
         {"a", "b"},
         both},
        {"SecondPositionAtEnd",
         [](OgfFileSpec& f) {
             f.Meshes.pop_back();
             f.S2 = 0; // a second mesh is looked for right where the file ends
             f.Trailer.assign(8, 0);
         },
         {"a"},
         {"a.dds"}},
    };
}

void PrintTo(const UntrustedCase& c, std::ostream* os) {
    *os << c.Name;
}

class OgfUntrusted : public testing::TestWithParam<UntrustedCase> {};

TEST_P(OgfUntrusted, RefusesWhatIsBrokenAndKeepsTheRest) {
    const UntrustedCase& c = GetParam();
    OgfFileSpec file = twoMeshFile();
    c.Break(file);
    LoadedOgf loaded;
    loaded.Textures.Available = {{"a.dds", 1}, {"b.dds", 2}};
    loaded.load(buildOgf(file));

    std::vector<std::string> requested;
    for (const auto& request : loaded.Textures.Requests) {
        requested.push_back(request.second);
    }
    EXPECT_EQ(requested, c.TextureRequests);
    EXPECT_TRUE(loaded.Messages.Messages.empty());
    expectDrawableModel(*loaded.Model);
    ASSERT_EQ(loaded.Model->MeshCount, static_cast<std::int32_t>(c.MeshesLeft.size()));
    for (std::size_t m = 0; m < c.MeshesLeft.size(); ++m) {
        EXPECT_EQ(loaded.Model->Materials[m].Texture, c.MeshesLeft[m] == "a" ? 1u : 2u)
            << "entry " << m;
        EXPECT_EQ(loaded.Model->Materials[m].VertexCount, 3) << "entry " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OgfUntrusted, testing::ValuesIn(untrustedCases()),
                         [](const testing::TestParamInfo<UntrustedCase>& info) {
                             return info.param.Name;
                         });

// A texture name longer than the 1024-byte name buffer is cut there, and the mesh is read on
// from after all its bytes.
TEST(OgfUntrustedName, LongNameIsCutTo1024BytesAndSkippedWhole) {
    OgfFileSpec file = twoMeshFile();
    file.Meshes[0].TextureField = std::string(3000, 'n');
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    ASSERT_EQ(loaded.Textures.Requests.size(), 2u);
    EXPECT_EQ(loaded.Textures.Requests[0].second, std::string(1024, 'n') + ".dds");
    ASSERT_EQ(loaded.Model->MeshCount, 2);
    EXPECT_EQ(loaded.Model->Materials[0].VertexCount, 3);
    EXPECT_EQ(loaded.Model->Materials[0].Vertices[2].X, 7.0f);
}

// Every prefix of a valid two-mesh file: a mesh is kept exactly when all its bytes arrived,
// and nothing in between may crash, be shown or reach the draw broken.
TEST(OgfTruncated, EveryPrefixLoadsSafely) {
    OgfFileSpec file = twoMeshFile();
    file.Meshes[1].Extra.clear();
    const std::vector<std::uint8_t> whole = buildOgf(file);
    // The second mesh's data ends where the trailer (a 20-byte chunk) begins.
    const std::size_t trailerSize = 20;
    const std::size_t secondEnd = whole.size() - trailerSize;

    std::int32_t previousCount = 0;
    std::size_t firstKeptAt = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + length);
        LoadedOgf loaded;
        loaded.load(prefix);
        expectDrawableModel(*loaded.Model);
        EXPECT_TRUE(loaded.Messages.Messages.empty());
        EXPECT_LE(loaded.Textures.Requests.size(), 2u);
        const std::int32_t count = loaded.Model->MeshCount;
        ASSERT_GE(count, previousCount) << "a longer prefix lost a mesh";
        if (count == 1 && previousCount == 0) {
            firstKeptAt = length;
        }
        if (length < secondEnd) {
            EXPECT_LE(count, 1);
        } else {
            EXPECT_EQ(count, 2);
        }
        previousCount = count;
    }
    EXPECT_GT(firstKeptAt, 0u);
    EXPECT_LT(firstKeptAt, secondEnd);
}

// The children after the first two, and those of groups, are found by each one's size: a size
// that points outside its parent ends that walk, and a block is read only within its own bytes.
struct ChildrenCase {
    std::string Name;
    std::function<void(OgfFileSpec&)> Break;
    std::vector<std::string> MeshesLeft;
};

void PrintTo(const ChildrenCase& c, std::ostream* os) {
    *os << c.Name;
}

// The bytes of mesh as one child chunk of a file: its header and body.
std::int32_t childChunkBytes(const OgfMeshSpec& mesh) {
    OgfFileSpec one;
    one.Meshes = {mesh};
    return static_cast<std::int32_t>(buildOgf(one).size() - buildOgf(OgfFileSpec{}).size());
}

// Meshes a and b, then c, then a group of d and e, then f.
OgfFileSpec manyChildrenFile() {
    OgfFileSpec file;
    OgfMeshSpec group;
    group.Children = {makeTriangleMesh(kOgfFormat64, "d"), makeTriangleMesh(kOgfFormat60, "e")};
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b"),
                   makeTriangleMesh(kOgfStaticFormat, "c"), group,
                   makeTriangleMesh(kOgfFormat76, "f")};
    return file;
}

std::vector<ChildrenCase> childrenCases() {
    return {
        {"Unbroken", [](OgfFileSpec&) {}, {"a", "b", "c", "d", "e", "f"}},
        {"ThirdChildSizeNegative", [](OgfFileSpec& f) { f.Meshes[2].Size = -1; }, {"a", "b"}},
        {"ThirdChildSizePastTheChildren",
         [](OgfFileSpec& f) { f.Meshes[2].Size = 0x7FFFFFF0; },
         {"a", "b"}},
        // Cut inside its own vertices: c is refused, and the walk lands inside c, where no
        // size fits.
        {"ThirdChildSizeCutsItsMesh", [](OgfFileSpec& f) { f.Meshes[2].Size = 120; }, {"a", "b"}},
        {"ThirdChildSizeHidesTheRest",
         [](OgfFileSpec& f) { f.Meshes[2].Size = 200000; },
         {"a", "b"}},
        {"GroupChildSizePastTheGroup",
         [](OgfFileSpec& f) { f.Meshes[3].Children[1].Size = 5000; },
         {"a", "b", "c", "d", "f"}},
        {"GroupChildSizeNegative",
         [](OgfFileSpec& f) { f.Meshes[3].Children[0].Size = -100; },
         {"a", "b", "c", "f"}},
        // The children chunk's own size: shorter, it ends the walk inside the group; longer,
        // the chunks after it are walked too and hold no mesh.
        {"ChildrenEndInsideTheGroup",
         [](OgfFileSpec& f) {
             f.S2 = childChunkBytes(f.Meshes[0]) + childChunkBytes(f.Meshes[1]) +
                    childChunkBytes(f.Meshes[2]) + 40;
         },
         {"a", "b", "c"}},
        {"ChildrenRunPastTheirChunk",
         [](OgfFileSpec& f) { f.S2 = static_cast<std::int32_t>(buildOgf(f).size()); },
         {"a", "b", "c", "d", "e", "f"}},
    };
}

class OgfUntrustedChildren : public testing::TestWithParam<ChildrenCase> {};

TEST_P(OgfUntrustedChildren, WalkEndsWhereASizePointsOutside) {
    const ChildrenCase& c = GetParam();
    OgfFileSpec file = manyChildrenFile();
    c.Break(file);
    LoadedOgf loaded;
    loaded.load(buildOgf(file));
    EXPECT_TRUE(loaded.Messages.Messages.empty());
    expectDrawableModel(*loaded.Model);
    std::vector<std::string> names;
    for (std::int32_t m = 0; m < loaded.Model->MeshCount; ++m) {
        const TMaterial& mesh = loaded.Model->Materials[static_cast<std::size_t>(m)];
        names.push_back(mesh.TextureName);
        EXPECT_EQ(mesh.VertexCount, 3) << mesh.TextureName;
    }
    EXPECT_EQ(names, c.MeshesLeft);
}

INSTANTIATE_TEST_SUITE_P(Files, OgfUntrustedChildren, testing::ValuesIn(childrenCases()),
                         [](const testing::TestParamInfo<ChildrenCase>& info) {
                             return info.param.Name;
                         });

// Every prefix of files with children past the first two, a nested group and progressive
// meshes, whole and with their windows and sizes broken: nothing may crash, be shown or reach
// the draw broken, and a longer prefix never loses a mesh.
TEST(OgfTruncated, EveryPrefixOfANestedProgressiveFileLoadsSafely) {
    const auto progressive = [](std::uint32_t format, const std::string& name) {
        OgfMeshSpec mesh = makeTriangleMesh(format, name);
        mesh.Indices = {0, 1, 2, 2, 1, 0, 0, 2, 1};
        mesh.SlideWindows = {{3, 2, 3}, {6, 1, 3}};
        return mesh;
    };
    OgfMeshSpec inner;
    inner.Children = {progressive(kOgfFormat70, "d")};
    OgfMeshSpec group;
    group.Children = {makeTriangleMesh(kOgfStaticFormat, "c"), inner};
    OgfFileSpec whole;
    whole.Meshes = {progressive(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b"), group,
                    progressive(4, "e")};

    std::vector<std::pair<std::string, OgfFileSpec>> files = {{"whole", whole}};
    files.emplace_back("window outside", whole);
    files.back().second.Meshes[0].SlideWindows[0].Offset = 8;
    files.emplace_back("window count too big", whole);
    files.back().second.Meshes[3].SlideWindowCount = 9;
    files.emplace_back("group child size too big", whole);
    files.back().second.Meshes[2].Children[1].Size = 0x10000;
    files.emplace_back("child size too small", whole);
    files.back().second.Meshes[2].Size = 20;

    for (const auto& [name, layout] : files) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = buildOgf(layout);
        std::int32_t previousCount = 0;
        std::int32_t count = 0;
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
            LoadedOgf loaded;
            loaded.load(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
            expectDrawableModel(*loaded.Model);
            EXPECT_TRUE(loaded.Messages.Messages.empty());
            EXPECT_LE(loaded.Textures.Requests.size(), 5u);
            count = loaded.Model->MeshCount;
            ASSERT_GE(count, previousCount) << "a longer prefix lost a mesh";
            previousCount = count;
        }
        EXPECT_GE(count, 2);
    }
}

// A sparse file of 128 GiB whose one mesh claims two billion records, or two billion indices:
// the file could back the read, but not the memory; the mesh is refused before any allocation.
TEST(OgfHugeClaims, SparseFileWithHugeCountsIsRefused) {
    for (const bool hugeIndices : {false, true}) {
        SCOPED_TRACE(hugeIndices ? "indices" : "vertices");
        TempDir dir;
        OgfFileSpec file;
        file.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
        if (hugeIndices) {
            file.Meshes[0].NI = 2000000000;
        } else {
            file.Meshes[0].NV = 2000000000;
        }
        const std::string path = dir.file("huge.ogf");
        ASSERT_TRUE(writeBytes(path, buildOgf(file)));
        ASSERT_EQ(::truncate(path.c_str(), 128ll << 30), 0) << "no sparse file here";

        FakeTextureProvider textures;
        TOGFModel model;
        EXPECT_EQ(model.LoadFromFile(path, "tex", textures).Status, ReadStatus::Ok);
        const MeshReports reports = MeshReports::of(model.Data.get());
        EXPECT_EQ(model.MeshCount, 0);
        ASSERT_EQ(reports.Refused.size(), 1u);
        EXPECT_EQ(reports.Refused[0].Refusal, MeshRefusal::TooLarge);
        EXPECT_EQ(reports.Refused[0].Value, 2000000000);
    }
}

// Memory that cannot be had for a mesh the limits allow refuses that mesh; the process goes on.
// Run in a child process whose address space is kept small.
TEST(OgfHugeClaims, AllocationThatFailsRefusesTheMesh) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    TempDir dir;
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b")};
    file.Meshes[0].NV = 8000000; // 512 MB of records: zeros, from a sparse file
    const std::string path = dir.file("big.ogf");
    std::vector<std::uint8_t> bytes = buildOgf(file);
    ASSERT_TRUE(writeBytes(path, bytes));
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // What the process has mapped now, and 256 MiB more.
        unsigned long long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + (256ull << 20);
        int status = 10;
        if (::setrlimit(RLIMIT_AS, &limit) == 0) {
            FakeTextureProvider textures;
            TOGFModel model;
            model.LoadFromFile(path, "tex", textures);
            const MeshReports reports = MeshReports::of(model.Data.get());
            status = reports.Refused.size() == 1 &&
                             reports.Refused[0].Refusal == MeshRefusal::OutOfMemory
                         ? 0
                         : 11;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended on a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace
