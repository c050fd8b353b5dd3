// --fit, --wireframe and --lighting: taken by --render only.
#include "cli/options.h"

#include <gtest/gtest.h>

TEST(CommandLineViewFlags, TakenWithRenderAndRefusedElsewhere) {
    const CliOptions all = parseCommandLine(
        {"--lighting", "--render", "m.ogf", "-o", "x.png", "--fit", "--wireframe"});
    ASSERT_EQ(all.Action, CliAction::Render) << all.Error;
    EXPECT_TRUE(all.Fit);
    EXPECT_TRUE(all.Wireframe);
    EXPECT_TRUE(all.Lighting);
    const CliOptions none = parseCommandLine({"--render", "m.ogf", "-o", "x.png"});
    EXPECT_FALSE(none.Fit || none.Wireframe || none.Lighting);

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case refused[] = {
        {{"m.ogf", "--fit"}, "--fit needs --render"},
        {{"--info", "m.ogf", "--wireframe"}, "--wireframe needs --render"},
        {{"--lighting"}, "--lighting needs --render"},
        {{"--render", "m.ogf", "-o", "x.png", "--fit=1"}, "unexpected value"},
    };
    for (const Case& c : refused) {
        const CliOptions options = parseCommandLine(c.arguments);
        EXPECT_EQ(options.Action, CliAction::UsageError) << c.error;
        EXPECT_NE(options.Error.find(c.error), std::string::npos) << options.Error;
    }
}
