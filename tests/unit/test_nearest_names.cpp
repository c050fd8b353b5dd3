// The "did you mean" of a name that matched nothing: names that hold it first, then the nearest
// by edit distance, letter case aside.
#include "common/nearest_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NearestNames, HoldersFirstThenByEditDistanceLetterCaseAside) {
    const std::vector<std::string> names = {"idle", "reload", "reload_empty", "walk"};
    EXPECT_EQ(nearestNames("RELAOD", names, 1), (std::vector<std::string>{"reload"}));
    EXPECT_EQ(nearestNames("wlak", names, 2), (std::vector<std::string>{"walk", "idle"}));
    EXPECT_TRUE(nearestNames("x", {}).empty());
    // A name that holds the one asked for ranks before a nearer one that does not.
    const std::vector<std::string> runs = {"stand_turn", "stand_idle", "STAND_RUN_attack_0",
                                           "walk_run", "stand_run_fwd"};
    EXPECT_EQ(nearestNames("stand_run", runs, 3),
              (std::vector<std::string>{"stand_run_fwd", "STAND_RUN_attack_0", "stand_turn"}));
}

} // namespace
