/*
 * Checks IniFile on text held in memory, first as a reader and then as a writer. Two tables of
 * named cases drive the parameterized tests: one pairs a text with the value a lookup must give,
 * the other pairs a text and a list of writes with the exact text that must result. Builder
 * functions fill in the parts that the simpler read cases share. A few plain tests cover what the
 * tables leave out, namely a missing key, the text form of numbers and booleans, and refused
 * writes.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Picks the IniFile reader that a case goes through, and with it which of the expected fields is
// compared.
enum class Kind { String, Integer, Bool };

// Filled by position in the builders and the table, so a change in member order must be carried
// through to them. The fields that a kind does not use are set to 0 or an empty string.
struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    Kind kind;
    int defaultValue;         // Integer and Bool (0/1)
    int expected;             // Integer and Bool (0/1)
    std::string expectedText; // String
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failure would show the parameter as raw bytes instead of its name.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// The builders put these spellings in the text but repeat them as literals for the lookup. Change
// both together: with a mismatch the key would be missing, and cases that expect the default would
// still pass.
const std::string kFov = "FOV_Value.Value";
const std::string kBlend = "blend.Checked";

// The default is 85 and no value in the table spells 85, so an expected 85 means that the value
// was rejected.
ReadCase integerCase(const char* name, const std::string& value, int expected) {
    return {name,          "[settings]\n" + kFov + "=" + value + "\n",
            "settings",    "FOV_Value.Value",
            Kind::Integer, 85,
            expected,      ""};
}

// The default matters as much as the value. "0" is read with default true and must give false, so
// the result can only come from the text, while "true" with default false stays false because
// words are not numbers.
ReadCase boolCase(const char* name, const std::string& value, bool defaultValue, bool expected) {
    return {name,
            "[settings]\n" + kBlend + "=" + value + "\n",
            "settings",
            "blend.Checked",
            Kind::Bool,
            defaultValue ? 1 : 0,
            expected ? 1 : 0,
            ""};
}

// Takes the whole text rather than one value, so a case can vary blanks, quotes, line endings and
// leading bytes around the fixed section and key.
ReadCase stringCase(const char* name, const std::string& text, const std::string& expected) {
    return {name, text, "path", "textures", Kind::String, 0, 0, expected};
}

std::vector<ReadCase> readCases() {
    // Longer than the 2047 characters a read returns, so only the first 2047 come back. The last
    // case has exactly 2047 and must come back whole.
    const std::string longPath(3000, 'p');
    // Hexadecimal covers the full 32-bit pattern, so $FFFFFFFF gives -1, whereas decimal must fit
    // a signed int and 2147483648 falls back to 85. The hex limit is on the value, not the digit
    // count: 0x000000010 has nine digits and still gives 16.
    return {
        boolCase("bool_one", "1", false, true),
        boolCase("bool_two", "2", false, true),
        boolCase("bool_minus_one", "-1", false, true),
        boolCase("bool_hex_one", "0x1", false, true),
        boolCase("bool_zero", "0", true, false),
        boolCase("bool_word_true_gives_default_false", "true", false, false),
        boolCase("bool_word_yes_gives_default_true", "yes", true, true),
        boolCase("bool_empty_gives_default", "", true, true),
        integerCase("hex_0x", "0x3C", 60),
        integerCase("hex_0X", "0X3c", 60),
        integerCase("hex_dollar", "$10", 16),
        integerCase("hex_x", "x1f", 31),
        integerCase("hex_X", "X1F", 31),
        integerCase("hex_negative", "-$10", -16),
        integerCase("hex_all_bits_is_minus_one", "$FFFFFFFF", -1),
        integerCase("hex_over_32_bits", "$100000000", 85),
        integerCase("hex_leading_zeros", "0x000000010", 16),
        integerCase("hex_prefix_only", "0x", 85),
        integerCase("dollar_only", "$", 85),
        integerCase("hex_bad_digit", "0x3G", 85),
        integerCase("decimal", "500", 500),
        integerCase("zero", "0", 0),
        integerCase("plus_sign", "+7", 7),
        integerCase("blanks_then_sign", " -5", -5),
        integerCase("quoted_blanks_then_sign", "\" -5\"", -5),
        integerCase("blank_after_sign", "- 5", 85),
        integerCase("int32_max", "2147483647", 2147483647),
        integerCase("int32_min", "-2147483648", -2147483647 - 1),
        integerCase("above_int32", "2147483648", 85),
        integerCase("below_int32", "-2147483649", 85),
        integerCase("far_above_int32", "99999999999", 85),
        integerCase("word", "abc", 85),
        integerCase("trailing_text", "12abc", 85),
        integerCase("inner_blank", "1 2", 85),
        integerCase("sign_only", "-", 85),
        integerCase("empty", "", 85),
        integerCase("blanks_around_equals", "  60  ", 60),
        {"missing_section", "[path]\ntextures=C:\\tex\n", "settings", "FOV_Value.Value",
         Kind::Integer, 85, 85, ""},
        {"key_in_other_section", "[path]\nFOV_Value.Value=10\n[settings]\n", "settings",
         "FOV_Value.Value", Kind::Integer, 85, 85, ""},
        {"key_before_any_section", "FOV_Value.Value=10\n[settings]\n", "settings",
         "FOV_Value.Value", Kind::Integer, 85, 85, ""},
        {"names_ignore_case", "[SETTINGS]\nfov_value.VALUE=60\n", "settings", "FOV_Value.Value",
         Kind::Integer, 85, 60, ""},
        {"first_duplicate_wins", "[settings]\nFOV_Value.Value=10\nfov_value.value=20\n", "settings",
         "FOV_Value.Value", Kind::Integer, 85, 10, ""},
        {"first_duplicate_section_only", "[settings]\n[settings]\nFOV_Value.Value=10\n", "settings",
         "FOV_Value.Value", Kind::Integer, 85, 85, ""},
        {"comments_skipped",
         "[settings]\n;FOV_Value.Value=10\n  # FOV_Value.Value=11\nFOV_Value.Value=12\n",
         "settings", "FOV_Value.Value", Kind::Integer, 85, 12, ""},
        {"crlf_lines", "[settings]\r\nFOV_Value.Value=60\r\n", "settings", "FOV_Value.Value",
         Kind::Integer, 85, 60, ""},
        {"blanks_around_section_name", "  [ settings ]  \nFOV_Value.Value=60\n", "settings",
         "FOV_Value.Value", Kind::Integer, 85, 60, ""},
        stringCase("backslashes_literal", "[path]\ntextures=C:\\Games\\tex\n", "C:\\Games\\tex"),
        stringCase("blanks_trimmed", "[path]\n\ttextures  =  C:\\tex dir  \n", "C:\\tex dir"),
        stringCase("quotes_dropped", "[path]\ntextures=\"C:\\a b\"\n", "C:\\a b"),
        stringCase("lone_quote_kept", "[path]\ntextures=\"C:\\a\n", "\"C:\\a"),
        stringCase("byte_order_mark_skipped", "\xEF\xBB\xBF[path]\r\ntextures=C:\\tex\r\n",
                   "C:\\tex"),
        stringCase("eight_bit_bytes_kept", "[path]\ntextures=C:\\\xD2\xE5\xEA\xF1\n",
                   "C:\\\xD2\xE5\xEA\xF1"),
        stringCase("empty_value", "[path]\ntextures=\n", ""),
        stringCase("no_final_newline", "[path]\ntextures=C:\\tex", "C:\\tex"),
        stringCase("long_value_cut", "[path]\ntextures=" + longPath + "\n", std::string(2047, 'p')),
        stringCase("value_at_limit_kept", "[path]\ntextures=" + std::string(2047, 'q') + "\n",
                   std::string(2047, 'q')),
    };
}

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesValueOrDefault) {
    const ReadCase& c = GetParam();
    const IniFile file(c.text);
    switch (c.kind) {
    case Kind::String:
        // No expected text is "default", so a wrong fallback shows up. The empty_value case relies
        // on this: a key that is present with nothing after the equals sign gives an empty string,
        // not the default.
        EXPECT_EQ(file.readString(c.section, c.key, "default"), c.expectedText);
        break;
    case Kind::Integer:
        EXPECT_EQ(file.readInteger(c.section, c.key, c.defaultValue), c.expected);
        break;
    case Kind::Bool:
        EXPECT_EQ(file.readBool(c.section, c.key, c.defaultValue != 0), c.expected != 0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, IniRead, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             // The name becomes the end of the test's name, so it must be unique
                             // in the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A plain test can share the suite name because the parameterized ones are registered under the
// prefix, as Values/IniRead.
TEST(IniRead, MissingKeyGivesStringDefault) {
    const IniFile file("[path]\nother=1\n");
    EXPECT_EQ(file.readString("path", "textures", "fallback"), "fallback");
    // readString cannot tell a missing key from a value equal to the default; the empty optional
    // can.
    EXPECT_FALSE(file.readValue("path", "textures").has_value());
}

struct Write {
    const char* section;
    const char* key;
    const char* value;
};

// The writes run in order on one IniFile, so a later one sees the lines added by an earlier one.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<Write> writes;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<WriteCase> writeCases() {
    // In dominant_ending_wins three lines end in CRLF and one in LF, so the new d=4 line gets CRLF
    // while c=3 keeps its LF. A text without a final newline still has none after a key or section
    // is added.
    return {
        {"value_replaced_in_place_keeping_spelling_and_blanks",
         "[Settings]\n  BLEND.checked = 0   \n",
         {{"settings", "blend.Checked", "1"}},
         "[Settings]\n  BLEND.checked = 1   \n"},
        {"quoted_value_replaced_whole", "[s]\nk=\"old\"\n", {{"s", "k", "1"}}, "[s]\nk=1\n"},
        {"empty_value_filled", "[s]\nk=\n", {{"s", "k", "1"}}, "[s]\nk=1\n"},
        {"first_duplicate_updated", "[s]\nk=1\nK=2\n", {{"s", "k", "3"}}, "[s]\nk=3\nK=2\n"},
        {"new_key_after_last_key_before_comment_and_next_section",
         "[s]\na=1\n; note\n\n[t]\nb=2\n",
         {{"s", "c", "5"}, {"s", "d", "6"}},
         "[s]\na=1\nc=5\nd=6\n; note\n\n[t]\nb=2\n"},
        {"new_key_in_section_without_keys", "[s]\n[t]\n", {{"s", "c", "5"}}, "[s]\nc=5\n[t]\n"},
        {"new_key_at_end_without_final_newline", "[s]\na=1", {{"s", "c", "5"}}, "[s]\na=1\nc=5"},
        {"missing_section_after_blank_line",
         "[t]\nb=2\n",
         {{"s", "c", "5"}, {"s", "d", "6"}},
         "[t]\nb=2\n\n[s]\nc=5\nd=6\n"},
        {"missing_section_after_existing_blank_line",
         "[t]\nb=2\n\n",
         {{"s", "c", "5"}},
         "[t]\nb=2\n\n[s]\nc=5\n"},
        {"missing_section_without_final_newline",
         "[t]\nb=2",
         {{"s", "c", "5"}, {"s", "d", "6"}},
         "[t]\nb=2\n\n[s]\nc=5\nd=6"},
        {"missing_section_in_empty_text", "", {{"s", "c", "5"}}, "[s]\nc=5\n"},
        {"missing_section_after_byte_order_mark_only",
         "\xEF\xBB\xBF",
         {{"s", "c", "5"}},
         "\xEF\xBB\xBF[s]\nc=5\n"},
        {"crlf_followed",
         "[t]\r\nb=2\r\n",
         {{"t", "c", "5"}, {"s", "d", "6"}},
         "[t]\r\nb=2\r\nc=5\r\n\r\n[s]\r\nd=6\r\n"},
        {"crlf_value_replaced_keeping_ending",
         "[s]\r\nk=0\r\n",
         {{"s", "k", "12"}},
         "[s]\r\nk=12\r\n"},
        {"dominant_ending_wins",
         "[t]\r\nb=2\r\nc=3\n[u]\r\n",
         {{"t", "d", "4"}},
         "[t]\r\nb=2\r\nc=3\nd=4\r\n[u]\r\n"},
    };
}

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    IniFile file(c.before);
    for (const Write& w : c.writes) {
        // Stops at the first refused write, since the comparisons below would then only repeat
        // that failure.
        ASSERT_TRUE(file.writeString(w.section, w.key, w.value));
    }
    // Comparing the whole text also catches changes to comments, blanks, spelling or line endings
    // that the writes should have left alone.
    EXPECT_EQ(file.text(), c.after);
    for (const Write& w : c.writes) {
        // Runs after all the writes, so a case must not write the same key twice with different
        // values: the earlier one would no longer be found.
        EXPECT_EQ(file.readValue(w.section, w.key), std::string(w.value)) << w.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, IniWrite, testing::ValuesIn(writeCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(IniWrite, NumbersAndBooleansAsDecimalText) {
    IniFile file;
    file.writeBool("s", "on", true);
    file.writeBool("s", "off", false);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one negated int literal.
    file.writeInteger("s", "n", -2147483647 - 1);
    file.writeInteger("s", "p", 178);
    // Starting from an empty text, the first write creates the section with no blank line before
    // it, and later keys follow in the order written, with LF endings.
    EXPECT_EQ(file.text(), "[s]\non=1\noff=0\nn=-2147483648\np=178\n");
}

TEST(IniWrite, RefusesTextThatWouldBreakTheLines) {
    const std::string before = "[s]\nk=1\n";
    IniFile file(before);
    // Stored as it is, this value would end its line early and start a new section header.
    EXPECT_FALSE(file.writeString("s", "k", "1\n[evil]"));
    EXPECT_FALSE(file.writeString("s", "a=b", "1"));
    EXPECT_FALSE(file.writeString("s]x", "k", "1"));
    EXPECT_FALSE(file.writeString("s", "", "1"));
    EXPECT_FALSE(file.writeString("", "k", "1"));
    // Checked once after all five refusals, so none of them may have changed even part of the
    // text.
    EXPECT_EQ(file.text(), before);
}

} // namespace
