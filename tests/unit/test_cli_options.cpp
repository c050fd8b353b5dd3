// The command line, parsed as the executable does before any application object exists: which
// mode each line asks for, with what, and which lines are usage errors (exit 64).
#include "cli/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A table pairs argument lists, without the program name, with the options they should give, and
// one parameterised test walks it. A row fills its columns in the order they are declared and
// leaves the rest at their defaults, which stand for options not given. For a usage error only the
// message is checked, so the columns between the action and the error text are filler there. The
// tests after the table cover the repeatable export options, malformed sizes and the wording of
// the help, version and error texts.
struct LineCase {
    std::vector<std::string> Arguments;
    CliAction Action;
    std::string ModelFile = {};
    std::string OutputFile = {};
    // A row that sets a later column has to spell out both sizes first. Those rows write 601,
    // which must equal kDefaultImageSide for the accepted lines among them to pass.
    int Width = kDefaultImageSide;
    int Height = kDefaultImageSide;
    bool Json = false;
    const char* TextureFolder = nullptr; // null: not given
    // When null, the test still asks for some message on a single line.
    const char* ErrorHas = nullptr;      // a piece of the usage error
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "moxtrel";
    // Quotes make an empty argument visible and keep one with spaces, such as '--textures=d i r',
    // in one piece.
    for (const std::string& a : c.Arguments)
        *os << " '" << a << "'";
}

// Several rows fix which rule wins. Help and version get past a missing model or a second file, as
// "--render --help" and "--version a.ogf b.ogf" show, but an unknown option after --help still
// makes the line an error. A second file is refused for the window yet taken with --info, where
// ModelFile holds the first.
std::vector<LineCase> lineCases() {
    using A = CliAction;
    // The dot ends the escape \xFF because it is no hex digit; a letter from a to f in its place
    // would be read as part of the escape.
    const std::string bytes("m\xE9\xFF.ogf"); // not UTF-8: must reach the loader unchanged
    // Values are given in each accepted form: apart, after '=', and joined to the short option as
    // in -oout.png. That last form is why "-odd.ogf" needs "--" before it, or it would read as -o
    // with the value dd.ogf. The size 1X4096 tries both limits at once and a capital X as the
    // separator.
    return {
        {{}, A::Window},
        {{"model.ogf"}, A::Window, "model.ogf"},
        {{"--", "-odd.ogf"}, A::Window, "-odd.ogf"},
        {{bytes}, A::Window, bytes},
        {{"-h"}, A::Help},
        {{"--help", "--bogus-after-help-is-still-an-error"}, A::UsageError},
        {{"--render", "--help"}, A::Help},
        {{"-v"}, A::Version},
        {{"--version", "a.ogf", "b.ogf"}, A::Version},
        {{"--info", "m.ogf"}, A::Info, "m.ogf"},
        {{"m.ogf", "--info", "--json"}, A::Info, "m.ogf", {}, 601, 601, true},
        {{"--info", "m.ogf", "--textures", "dir"}, A::Info, "m.ogf", {}, 601, 601, false, "dir"},
        {{"--info", "--textures=d i r", "m.ogf"}, A::Info, "m.ogf", {}, 601, 601, false, "d i r"},
        {{"--render", "m.ogf", "-o", "out.png"}, A::Render, "m.ogf", "out.png"},
        {{"--render", "m.ogf", "-oout.png"}, A::Render, "m.ogf", "out.png"},
        {{"--render", "m.ogf", "--output=out.png", "--size", "256x128"},
         A::Render,
         "m.ogf",
         "out.png",
         256,
         128},
        {{"--render", "m.ogf", "-o", "o.png", "--size=1X4096", "--textures", "t"},
         A::Render,
         "m.ogf",
         "o.png",
         1,
         4096,
         false,
         "t"},
        // The last of a repeated option wins, as with getopt.
        {{"--render", "m.ogf", "-o", "a.png", "-o", "b.png"}, A::Render, "m.ogf", "b.png"},

        {{"--bogus"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "unknown option '--bogus'"},
        {{"-x"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "unknown option '-x'"},
        {{"-help"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "unknown option"},
        {{"a.ogf", "b.ogf"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "only one"},
        {{"--info", "a.ogf", "dir"}, A::Info, "a.ogf"},
        {{"--info", "d", "--jobs", "0"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "--jobs"},
        {{"d", "--jobs=2"},
         A::UsageError,
         {},
         {},
         601,
         601,
         false,
         nullptr,
         "--jobs needs --info, --render or --export"},
        {{""}, A::UsageError, {}, {}, 601, 601, false, nullptr, "empty"},
        {{"--info"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "--info needs a model"},
        {{"--render", "-o", "x.png"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "model"},
        {{"--render", "m.ogf"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "-o"},
        {{"--render", "m.ogf", "-o"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "missing"},
        {{"--render", "m.ogf", "-o", ""}, A::UsageError},
        {{"--info", "--render", "m.ogf"},
         A::UsageError,
         {},
         {},
         601,
         601,
         false,
         nullptr,
         "together"},
        {{"m.ogf", "-o", "x.png"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "--render"},
        {{"--info", "m.ogf", "-o", "x.png"}, A::UsageError},
        {{"m.ogf", "--json"}, A::UsageError, {}, {}, 601, 601, false, nullptr, "--json"},
        {{"--render", "m.ogf", "-o", "x", "--json"}, A::UsageError},
        {{"m.ogf", "--size", "9x9"}, A::UsageError},
        // The window takes a texture folder for its run too.
        {{"m.ogf", "--textures", "t"}, A::Window, "m.ogf", {}, 601, 601, false, "t"},
        {{"--info", "m.ogf", "--textures="}, A::UsageError},
        {{"--info", "--json=yes", "m.ogf"},
         A::UsageError,
         {},
         {},
         601,
         601,
         false,
         nullptr,
         "unexpected value"},
    };
}

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, ParsesAsExpected) {
    const LineCase& c = GetParam();
    const CliOptions options = parseCommandLine(c.Arguments);
    // A wrong action ends the case here, since the other fields would only add noise. The error
    // text is printed so that an unexpected refusal tells its reason.
    ASSERT_EQ(options.Action, c.Action) << options.Error;
    if (c.Action == CliAction::UsageError) {
        EXPECT_FALSE(options.Error.empty());
        // The message carries no newline of its own; the line built from it by usageErrorLine has
        // exactly one, at its end.
        EXPECT_EQ(options.Error.find('\n'), std::string::npos);
        if (c.ErrorHas) {
            EXPECT_NE(options.Error.find(c.ErrorHas), std::string::npos) << options.Error;
        }
        // The remaining columns hold filler for a refused line, so they are not compared.
        return;
    }
    EXPECT_EQ(options.ModelFile, c.ModelFile);
    EXPECT_EQ(options.OutputFile, c.OutputFile);
    EXPECT_EQ(options.Width, c.Width);
    EXPECT_EQ(options.Height, c.Height);
    EXPECT_EQ(options.Json, c.Json);
    EXPECT_EQ(options.HaveTextureFolder, c.TextureFolder != nullptr);
    // Comparing a std::string with a null pointer is undefined, so the text is compared only when
    // the row gives one.
    if (c.TextureFolder) {
        EXPECT_EQ(options.TextureFolder, c.TextureFolder);
    }
}

// With no name function GoogleTest numbers the cases from 0, so a row added in the middle
// renumbers those after it. The printed command line tells which row failed.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, testing::ValuesIn(lineCases()));

// Each side of --size is 1 to 4096, in decimal digits.
// --export takes the models shown beside the one exported and the motions to write, each
// repeatable and in the order given; --animation belongs to --export alone, without --motion.
TEST(CommandLineExport, WithAndAnimationAreCollected) {
    // Each option is given once with its value apart and once after '=', with the two options
    // interleaved. Both forms must add to the same list, and each list must keep the order of the
    // line.
    const CliOptions options =
        parseCommandLine({"--export", "hands.ogf", "-o", "pair.glb", "--with", "weapon.ogf",
                          "--animation", "shoot", "--with=knife.ogf", "--animation=Idle"});
    ASSERT_EQ(options.Action, CliAction::Export) << options.Error;
    EXPECT_EQ(options.WithFiles, (std::vector<std::string>{"weapon.ogf", "knife.ogf"}));
    EXPECT_EQ(options.Animations, (std::vector<std::string>{"shoot", "Idle"}));
    // Each line is complete apart from the rule it breaks, so that another complaint, such as a
    // missing -o, cannot take the place of the expected one.
    const struct {
        std::vector<std::string> Arguments;
        const char* Says;
    } refused[] = {
        {{"--render", "m.ogf", "-o", "m.png", "--animation", "shoot"},
         "--animation needs --export"},
        {{"m.ogf", "--animation", "shoot"}, "--animation needs --export"},
        {{"--export", "m.ogf", "-o", "m.glb", "--animation", ""}, "--animation needs a motion"},
        {{"--export", "m.ogf", "-o", "m.glb", "--animation", "a", "--motion", "a"},
         "--animation and --motion cannot be used together"},
        {{"--info", "m.ogf", "--with", "w.ogf"}, "--with needs --render, --export or the window"},
    };
    for (const auto& c : refused) {
        const CliOptions bad = parseCommandLine(c.Arguments);
        EXPECT_EQ(bad.Action, CliAction::UsageError) << c.Says;
        EXPECT_NE(bad.Error.find(c.Says), std::string::npos) << bad.Error;
    }
}

TEST(CommandLineSize, BadSizesAreUsageErrors) {
    // The sizes with 4097 are one past the limit, on either side. 99999999999 does not fit in 32
    // bits and must be refused rather than wrap to a smaller number. The signs and the leading
    // space are forms that strtol would accept. 0x10 is bad both as a lone hex number and as a
    // width of 0 with a height of 10.
    for (const char* size :
         {"", "x", "0x10", "10x0", "4097x10", "10x4097", "10", "10x", "x10", "-5x10", "+5x10",
          "10x10x10", " 10x10", "1e2x10", "99999999999x1", "10*10"}) {
        // Names the size in a failure, as the checks below are the same lines for all of them.
        SCOPED_TRACE(size);
        const CliOptions options =
            parseCommandLine({"--render", "m.ogf", "-o", "x.png", "--size", size});
        EXPECT_EQ(options.Action, CliAction::UsageError);
        EXPECT_NE(options.Error.find("--size"), std::string::npos) << options.Error;
    }
}

TEST(CommandLineTexts, HelpNamesEveryOptionAndUsageErrorIsOneLine) {
    const std::string help = helpText();
    // Bare numbers like 64 would match anywhere in the text. The second list is stricter: each
    // status must start a line, right-aligned to four columns and followed by two spaces, so a
    // change to the help's layout has to be made there too.
    for (const char* option : {"--info", "--json", "--render", "--output", "--size", "--textures",
                               "--help", "--version", "64", "66", "70", "73"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Every exit status on a line of its own; skinned models are shown too.
    for (const char* status : {"\n   0  ", "\n   1  ", "\n  64  ", "\n  65  ", "\n  66  ",
                               "\n  70  ", "\n  73  ", "\n  74  "})
        EXPECT_NE(help.find(status), std::string::npos) << status;
    EXPECT_EQ(help.find("static models"), std::string::npos);
    EXPECT_EQ(versionText(), std::string("moxtrel ") + MOXTREL_VERSION + "\n");
    const std::string line = usageErrorLine("unknown option '--x'");
    // rfind with position 0 can match only at the very start, so a result of 0 means the line
    // begins with this text.
    EXPECT_EQ(line.rfind("moxtrel: unknown option '--x'", 0), 0u);
    // The first newline is also the last character, so there is exactly one. An empty line would
    // pass this, with npos on both sides, but fails the check before it.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

} // namespace
