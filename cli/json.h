#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The document of a JSON report: members kept in the order they are set, numbers as the single
// precision floats the models hold (so that each is written in its own shortest form). Strings
// hold bytes as they were read, text or not: they become JSON text only when written, through
// jsonString, so nothing else may serialise the document (nlohmann's dump would refuse such
// bytes and writes numbers in another form).
using JsonValue = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                       std::int64_t, std::uint64_t, float>;

// value as one line of JSON: ", " between items, ": " after a key, strings (keys too) through
// jsonString, numbers through jsonNumber (so NaN and the infinities give null).
std::string jsonText(const JsonValue& value);
// That line and a newline, written to out.
void writeJsonLine(std::ostream& out, const JsonValue& value);

// bytes as a JSON string, quotes included. Valid UTF-8 is kept; '"', '\\' and the control
// characters are escaped (U+0000 to U+001F and U+007F as \uXXXX, or \n, \t and their kin); each
// byte that does not begin a valid UTF-8 sequence (a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF, a sequence cut short) is read as the game's
// Windows-1251 (cp1251CodePoint), so a name embedded in a message keeps its letters. Names on
// their own are decoded whole with gameText before they get here.
std::string jsonString(const std::string& bytes);

// The shortest decimal text that reads back as value (1, -0, 0.1, 1e+20). Infinities and NaN,
// which JSON cannot hold, give "null".
std::string jsonNumber(float value);

// The same text for people: "inf", "-inf" and "nan" where jsonNumber gives "null".
std::string decimalText(float value);
