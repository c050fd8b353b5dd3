#pragma once

#include <string>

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
