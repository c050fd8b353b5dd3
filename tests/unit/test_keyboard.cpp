// The keyboard logic against a scripted source: start and release, the poll with its recovery
// from lost input, and the arrow keys' effect on the camera.
#include "input/keyboard.h"
#include "input/keyboard_idle.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace {

// Value-initialising the snapshot sets every code not listed to 0, so a test names just the keys
// it cares about. If a code is listed twice, the later value wins.
KeyboardSnapshot snapshotWith(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> keys) {
    KeyboardSnapshot snapshot{};
    for (const auto& [code, value] : keys) {
        snapshot[code] = value;
    }
    return snapshot;
}

// Plays back a list of read results and records every call in order.
class ScriptedKeyboardSource : public KeyboardSource {
public:
    // One scripted answer. The snapshot counts only when the result is Ok, so the failing entries
    // in the tests leave it out and it stays all zero.
    struct Read {
        KeyReadResult result;
        KeyboardSnapshot snapshot{};
    };

    // Has to be set before InitKeyboard runs, since create() returns it as it stands at that
    // moment.
    bool createResult = true;
    std::deque<Read> reads;
    // Each call appends its name and a trailing space, so a single string comparison checks which
    // calls were made, how often and in what order.
    std::string calls;

    bool create() override {
        calls += "create ";
        return createResult;
    }
    void acquire() override { calls += "acquire "; }
    KeyReadResult readState(KeyboardSnapshot& state) override {
        calls += "read ";
        // Running past the script fails the test without stopping it. Failed is returned so that
        // the code under test still gets a defined result and front() is not called on an empty
        // deque.
        if (reads.empty()) {
            ADD_FAILURE() << "read beyond the script";
            return KeyReadResult::Failed;
        }
        // Copied out before pop_front(), which destroys the element that front() refers to.
        Read next = reads.front();
        reads.pop_front();
        if (next.result == KeyReadResult::Ok) {
            state = next.snapshot;
        } else {
            // A misbehaving device that scribbles while failing must not reach the snapshot.
            state.fill(0x80);
        }
        return next.result;
    }
    void release() override { calls += "release "; }
};

// The two snapshots share no held key, so a test can tell a kept snapshot from a replaced one, and
// the yaw that Left causes from the lift that Up causes.
const KeyboardSnapshot kOld = snapshotWith({{DIK_LEFT, 0x80}});
const KeyboardSnapshot kFresh = snapshotWith({{DIK_UP, 0x80}, {0x1E, 0x80}});

class KeyboardPoll : public testing::Test {
protected:
    // Clearing the log drops the "create acquire " of the start, so each test compares only what
    // its polls did. The old snapshot is put in place afterwards, as the state that a failed read
    // must leave alone.
    void SetUp() override {
        ASSERT_TRUE(InitKeyboard(keyboard, source));
        source.calls.clear();
        keyboard.KeyState = kOld;
    }

    // Declared before the keyboard, which keeps a pointer to it: members are destroyed in reverse
    // order, so the source outlives that pointer.
    ScriptedKeyboardSource source;
    KeyboardState keyboard;
};

TEST(KeyboardStart, CreatesThenAcquires) {
    ScriptedKeyboardSource source;
    KeyboardState keyboard;
    EXPECT_TRUE(InitKeyboard(keyboard, source));
    EXPECT_EQ(source.calls, "create acquire ");
    EXPECT_EQ(keyboard.KeyboardDevice, &source);

    ReleaseKeyboard(keyboard);
    EXPECT_EQ(source.calls, "create acquire release ");
    EXPECT_EQ(keyboard.KeyboardDevice, nullptr);
}

// A failed create is not followed by an acquire, but the source must stay attached to the
// keyboard: otherwise the later ReleaseKeyboard could not reach it and "release " would be missing
// from the log.
TEST(KeyboardStart, FailedCreateReturnsFalseAndIsStillReleased) {
    ScriptedKeyboardSource source;
    source.createResult = false;
    KeyboardState keyboard;
    EXPECT_FALSE(InitKeyboard(keyboard, source));
    EXPECT_EQ(source.calls, "create ");

    ReleaseKeyboard(keyboard);
    EXPECT_EQ(source.calls, "create release ");
}

TEST(KeyboardStart, ReleaseIsSafeWhenEmptyAndWhenRepeated) {
    KeyboardState empty;
    ReleaseKeyboard(empty);
    EXPECT_EQ(empty.KeyboardDevice, nullptr);

    ScriptedKeyboardSource source;
    KeyboardState keyboard;
    InitKeyboard(keyboard, source);
    ReleaseKeyboard(keyboard);
    // The first release set the device pointer to null, so this one must not call the source
    // again; the log holds a single "release ".
    ReleaseKeyboard(keyboard);
    EXPECT_EQ(source.calls, "create acquire release ");
}

TEST_F(KeyboardPoll, GoodReadReplacesTheSnapshot) {
    source.reads = {{KeyReadResult::Ok, kFresh}};
    EXPECT_TRUE(PollKeyboard(keyboard));
    EXPECT_EQ(keyboard.KeyState, kFresh);
    EXPECT_EQ(source.calls, "read ");
}

TEST_F(KeyboardPoll, LostInputIsReacquiredAndReadAgain) {
    source.reads = {{KeyReadResult::InputLost}, {KeyReadResult::Ok, kFresh}};
    EXPECT_TRUE(PollKeyboard(keyboard));
    EXPECT_EQ(keyboard.KeyState, kFresh);
    EXPECT_EQ(source.calls, "read acquire read ");
}

// Whatever the second failure is, the poll gives up after one re-acquire. The source fills the
// buffer it is given with 0x80 on both reads, so a poll that let a failed read write into KeyState
// would not end with kOld.
TEST_F(KeyboardPoll, LostForGoodWhenTheSecondReadFails) {
    for (KeyReadResult second : {KeyReadResult::InputLost, KeyReadResult::Failed}) {
        source.calls.clear();
        source.reads = {{KeyReadResult::InputLost}, {second}};
        EXPECT_FALSE(PollKeyboard(keyboard));
        EXPECT_EQ(keyboard.KeyState, kOld);
        EXPECT_EQ(source.calls, "read acquire read ");
    }
}

// A true result means that the keyboard is not lost, not that the snapshot is new: a plain failure
// returns true as well and leaves the old keys in force.
TEST_F(KeyboardPoll, OtherFailureKeepsTheOldSnapshotSilently) {
    source.reads = {{KeyReadResult::Failed}};
    EXPECT_TRUE(PollKeyboard(keyboard));
    EXPECT_EQ(keyboard.KeyState, kOld);
    EXPECT_EQ(source.calls, "read "); // no re-acquire for anything but lost input
}

TEST_F(KeyboardPoll, RecoveryIsTriedAgainOnEveryPoll) {
    // Each poll uses up two entries: the first loses the input and fails its retry, the second
    // loses it again and recovers.
    source.reads = {{KeyReadResult::InputLost},
                    {KeyReadResult::Failed},
                    {KeyReadResult::InputLost},
                    {KeyReadResult::Ok, kFresh}};
    EXPECT_FALSE(PollKeyboard(keyboard));
    EXPECT_TRUE(PollKeyboard(keyboard));
    EXPECT_EQ(keyboard.KeyState, kFresh);
}

TEST(KeyboardPollWithoutDevice, ReportsTheKeyboardLost) {
    KeyboardState keyboard;
    keyboard.KeyState = kOld;
    EXPECT_FALSE(PollKeyboard(keyboard));
    EXPECT_EQ(keyboard.KeyState, kOld);
}

// Each step as the rule has it: the sum in double, stored as float.
float stepped(float value, double step) {
    return static_cast<float>(static_cast<double>(value) + step);
}

// The keys of one pass and the exact lift and yaw expected after it, from a start of 1.0 and 10.0.
struct ArrowCase {
    const char* name;
    KeyboardSnapshot keys;
    float lift;
    float yaw;
};

class ArrowKeys : public testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowKeys, StepTheCamera) {
    const ArrowCase& c = GetParam();
    CameraState camera;
    // Zoom and pan get values of their own so that a stray change to either would show.
    camera.Zoom = 1.5f;
    camera.PanX = 3.0f;
    camera.CameraLift = 1.0f;
    camera.ModelYaw = 10.0f;
    applyArrowKeys(c.keys, camera);
    EXPECT_EQ(camera.CameraLift, c.lift);
    EXPECT_EQ(camera.ModelYaw, c.yaw);
    EXPECT_EQ(camera.Zoom, 1.5f);
    EXPECT_EQ(camera.PanX, 3.0f);
}

// A key counts as held only at exactly 0x80: 0x81 and 0xFF have the high bit set too and still
// move nothing. Up lowers the lift by 0.05 and Down raises it; Left adds 2 to the yaw and Right
// takes 2 away. The case names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ArrowKeys,
    testing::Values(
        ArrowCase{"None", KeyboardSnapshot{}, 1.0f, 10.0f},
        ArrowCase{"Up", snapshotWith({{DIK_UP, 0x80}}), stepped(1.0f, -0.05), 10.0f},
        ArrowCase{"Down", snapshotWith({{DIK_DOWN, 0x80}}), stepped(1.0f, 0.05), 10.0f},
        ArrowCase{"Left", snapshotWith({{DIK_LEFT, 0x80}}), 1.0f, 12.0f},
        ArrowCase{"Right", snapshotWith({{DIK_RIGHT, 0x80}}), 1.0f, 8.0f},
        ArrowCase{"UpAt0x81IsNotHeld", snapshotWith({{DIK_UP, 0x81}}), 1.0f, 10.0f},
        ArrowCase{"LeftAt0xFFIsNotHeld", snapshotWith({{DIK_LEFT, 0xFF}}), 1.0f, 10.0f},
        ArrowCase{"RightAt0x01IsNotHeld", snapshotWith({{DIK_RIGHT, 0x01}}), 1.0f, 10.0f},
        ArrowCase{"AllOtherKeysHeld",
                  [] {
                      KeyboardSnapshot keys;
                      keys.fill(0x80);
                      // Every code starts at 0x80 and just the four arrows are cleared, so a step
                      // taken for any other key would show.
                      for (std::uint8_t code : {DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT}) {
                          keys[code] = 0;
                      }
                      return keys;
                  }(),
                  1.0f, 10.0f}),
    [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

TEST(ArrowKeysOrder, UpThenDownInDoublePrecision) {
    // From 0, Up then Down does not come back to 0: -0.05 rounds to a float first. The other
    // order, or steps of the float 0.05f, would give a different value.
    const float upThenDown = stepped(stepped(0.0f, -0.05), 0.05);
    // These two checks guard the test itself: if another order or float steps gave the same value,
    // the comparison below would prove nothing. Up then Down leaves about -7.45e-10, Down then Up
    // the same amount above 0, and the float steps exactly 0.
    ASSERT_NE(upThenDown, stepped(stepped(0.0f, 0.05), -0.05));
    ASSERT_NE(upThenDown, 0.0f - 0.05f + 0.05f);

    CameraState camera;
    applyArrowKeys(snapshotWith({{DIK_UP, 0x80}, {DIK_DOWN, 0x80}}), camera);
    EXPECT_EQ(camera.CameraLift, upThenDown);
}

TEST(ArrowKeysOrder, LeftThenRight) {
    // Near 2^26 floats are 4 apart below and 8 apart above, so the order shows in the result.
    const float start = 67108860.0f; // 2^26 - 4
    // Both sums fall halfway between two floats and round to the even one. Left first: 67108862
    // becomes 67108864, and taking 2 away gives 67108862 again, so it ends at 67108864. Right
    // first: 67108858 becomes 67108856 and stays there.
    const float leftThenRight = stepped(stepped(start, 2.0), -2.0);
    ASSERT_NE(leftThenRight, stepped(stepped(start, -2.0), 2.0));

    CameraState camera;
    camera.ModelYaw = start;
    applyArrowKeys(snapshotWith({{DIK_LEFT, 0x80}, {DIK_RIGHT, 0x80}}), camera);
    EXPECT_EQ(camera.ModelYaw, leftThenRight);
}

TEST(ArrowKeysRepeat, HundredUpStepsAccumulateInDoublePerStep) {
    const KeyboardSnapshot up = snapshotWith({{DIK_UP, 0x80}});
    for (float start : {0.0f, 0.1f, -1.0f, 7.5f}) {
        float expected = start;
        float naive = start;
        for (int i = 0; i < 100; ++i) {
            expected = stepped(expected, -0.05);
            naive -= 0.05f;
        }
        CameraState camera;
        camera.CameraLift = start;
        for (int i = 0; i < 100; ++i) {
            applyArrowKeys(up, camera);
        }
        EXPECT_EQ(camera.CameraLift, expected) << "from " << start;
        // Rounding to float at each step may happen to agree with the double sums for some start,
        // so the difference is demanded only where there is one.
        if (naive != expected) {
            EXPECT_NE(camera.CameraLift, naive) << "from " << start;
        }
    }
}

TEST(KeyboardIdlePass, AppliesTheFreshSnapshotWhileAModelIsShown) {
    ScriptedKeyboardSource source;
    KeyboardState keyboard;
    InitKeyboard(keyboard, source);
    // The retry succeeds within the same pass, so the loss is not reported and the Up key of the
    // new snapshot already moves the camera.
    source.reads = {{KeyReadResult::InputLost}, {KeyReadResult::Ok, kFresh}};
    CameraState camera;
    int lost = 0;
    keyboardIdlePass(keyboard, true, camera, [&] { ++lost; });
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(camera.CameraLift, stepped(0.0f, -0.05));
}

TEST(KeyboardIdlePass, PollsAndReportsButMovesNothingWithoutAModel) {
    ScriptedKeyboardSource source;
    KeyboardState keyboard;
    InitKeyboard(keyboard, source);
    source.reads = {{KeyReadResult::InputLost}, {KeyReadResult::Failed}};
    keyboard.KeyState = kOld;
    CameraState camera;
    int lost = 0;
    keyboardIdlePass(keyboard, false, camera, [&] { ++lost; });
    EXPECT_EQ(lost, 1);
    // Both scripted reads are used up, which shows that the poll and its retry run without a model
    // too. The kept snapshot holds Left, so a yaw still at 0 shows that the keys were not applied.
    EXPECT_TRUE(source.reads.empty());
    EXPECT_EQ(camera.ModelYaw, 0.0f);
}

TEST(KeyboardIdlePass, LostKeyboardStillAppliesTheKeptSnapshotAfterReporting) {
    ScriptedKeyboardSource source;
    KeyboardState keyboard;
    InitKeyboard(keyboard, source);
    source.reads = {{KeyReadResult::InputLost}, {KeyReadResult::InputLost}};
    keyboard.KeyState = kOld; // Left held
    CameraState camera;
    std::string order;
    // The callback looks at the yaw when it is called: still 0 means that the report came before
    // the keys were applied, while "late " would mean after. The yaw of 2 at the end is the step
    // for the kept Left key.
    keyboardIdlePass(keyboard, true, camera,
                     [&] { order += camera.ModelYaw == 0.0f ? "lost " : "late "; });
    EXPECT_EQ(order, "lost ");
    EXPECT_EQ(camera.ModelYaw, 2.0f);
}

} // namespace
