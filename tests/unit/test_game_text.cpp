#include "common/game_text.h"

#include <gtest/gtest.h>

#include <string>

// Bytes of each region of the code page against the letters it gives them, as UTF-8.
TEST(GameText, Windows1251BytesAsUtf8) {
    struct Case {
        std::string Bytes, Text;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"bip01_spine", "bip01_spine"},                           // ASCII unchanged
             Case{std::string("\x01\x7f", 2), std::string("\x01\x7f", 2)}, // control bytes kept
             Case{"\xE0", "\xD0\xB0"},                                     // а, U+0430
             Case{"\xC0\xFF", "\xD0\x90\xD1\x8F"}, // А and я, the ends of the block
             Case{"\xA8\xB8", "\xD0\x81\xD1\x91"}, // Ё ё
             Case{"\x80\x8F", "\xD0\x82\xD0\x8F"}, // Ђ Џ
             Case{"\x88", "\xE2\x82\xAC"},         // the euro sign
             Case{"\xB9", "\xE2\x84\x96"},         // №
             Case{"\xA0", "\xC2\xA0"},             // no-break space
             Case{"\x98", "\xEF\xBF\xBD"},         // undefined: U+FFFD
             Case{"\xD0\xB8", "\xD0\xA0\xD1\x91"}, // UTF-8 bytes are read as 1251
             Case{"act\xE8\xE2\xED\xFB\xE9.dds", "act\xD0\xB8\xD0\xB2\xD0\xBD\xD1\x8B\xD0\xB9.dds"},
         }) {
        EXPECT_EQ(gameText(c.Bytes), c.Text) << c.Bytes;
    }
}

// Every byte gives one code point, and what comes out is UTF-8 whatever went in.
TEST(GameText, EveryByteDecodes) {
    for (int b = 0; b < 256; ++b) {
        const char32_t code = cp1251CodePoint(static_cast<unsigned char>(b));
        EXPECT_TRUE(code == 0xFFFD ? b == 0x98 : code < 0xFFFD) << b;
        if (b >= 0x80)
            EXPECT_GE(code, 0xA0u) << b;
    }
}
