// --fit, --wireframe, --lighting, --axes and --no-axes: taken by --render only.
#include "cli/options.h"

#include <gtest/gtest.h>

// Parses one line with view flags on both sides of --render, one with none of them, and then a
// table of lines that must be refused, each with a piece of the expected message. The flags are
// plain switches, so a value as in --fit=1 is an error. The axes setting has three states: on, off
// and not given.
TEST(CommandLineViewFlags, TakenWithRenderAndRefusedElsewhere) {
    const CliOptions all = parseCommandLine(
        {"--lighting", "--render", "m.ogf", "-o", "x.png", "--fit", "--wireframe"});
    ASSERT_EQ(all.Action, CliAction::Render) << all.Error;
    EXPECT_TRUE(all.Fit);
    EXPECT_TRUE(all.Wireframe);
    EXPECT_TRUE(all.Lighting);
    const CliOptions none = parseCommandLine({"--render", "m.ogf", "-o", "x.png"});
    EXPECT_FALSE(none.Fit || none.Wireframe || none.Lighting);
    // Without --axes or --no-axes the settings file decides.
    EXPECT_FALSE(none.ShowAxes.has_value());
    // An empty optional equals neither true nor false, so this comparison and the next also prove
    // that a value was set.
    EXPECT_EQ(parseCommandLine({"--render", "m.ogf", "-o", "x.png", "--no-axes"}).ShowAxes, false);
    EXPECT_EQ(parseCommandLine({"--axes", "--render", "m.ogf", "-o", "x.png"}).ShowAxes, true);

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case refused[] = {
        {{"m.ogf", "--fit"}, "--fit needs --render"},
        {{"--info", "m.ogf", "--wireframe"}, "--wireframe needs --render"},
        {{"--lighting"}, "--lighting needs --render"},
        {{"--render", "m.ogf", "-o", "x.png", "--fit=1"}, "unexpected value"},
        {{"--info", "m.ogf", "--no-axes"}, "--no-axes needs --render"},
        {{"m.ogf", "--axes"}, "--axes needs --render"},
        {{"--render", "m.ogf", "-o", "x.png", "--axes", "--no-axes"}, "cannot be used together"},
    };
    for (const Case& c : refused) {
        const CliOptions options = parseCommandLine(c.arguments);
        EXPECT_EQ(options.Action, CliAction::UsageError) << c.error;
        EXPECT_NE(options.Error.find(c.error), std::string::npos) << options.Error;
    }
}
