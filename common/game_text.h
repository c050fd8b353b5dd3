#pragma once

// The game stores its names (textures, shaders, bones, motions) as Windows-1251 bytes. Wherever
// such a name becomes text for another program or for the user (a glTF document, the --info
// report, the window), it is decoded here, so every place shows the same letters and none can
// be handed bytes that are not UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

// The code point of one Windows-1251 byte. 0x00-0x7F are ASCII, 0xC0-0xFF the Cyrillic letters
// U+0410-U+044F; the one byte the code page leaves undefined (0x98) is U+FFFD.
inline char32_t cp1251CodePoint(unsigned char byte) {
    static constexpr char16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
        0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    };
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return static_cast<char32_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

// code (below U+10000) appended to text as UTF-8.
inline void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A name's Windows-1251 bytes as UTF-8 text: ASCII as it is (control characters too: escaping
// them is the output's business), every other byte the letter the code page gives it, 0x98 as
// U+FFFD. The result is always valid UTF-8; a name of ASCII comes back unchanged.
inline std::string gameText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        appendUtf8(text, cp1251CodePoint(static_cast<unsigned char>(c)));
    return text;
}
