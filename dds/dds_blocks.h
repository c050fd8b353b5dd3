#pragma once

#include "dds/dds_check.h"

#include <cstddef>
#include <cstdint>

// The block layouts (DXT1 to DXT5) decoded to 8-bit RGBA, byte for byte as the image library
// (DevIL 1.7.8) decodes them, so a texture looks the same whichever of the two decodes it:
// - colours widened from 5:6:5 by repeating their top bits, except that in DXT1 the library fills
//   blue's low bits from red's top bits, and that is kept;
// - DXT1 blocks whose first colour is not above the second have a third colour (c0 + c1) / 2
//   and a fourth (c0 + 2 c1 + 1) / 3 with alpha 0; otherwise, and always in DXT3 and DXT5, the
//   two between are (2 c0 + c1 + 1) / 3 and (c0 + 2 c1 + 1) / 3; DXT1 alpha is 255 elsewhere;
// - DXT3 alpha widened from 4 bits by repeating them;
// - DXT5 alpha a0 and a1 with six between, (6 a0 + a1 + 3) / 7 to (a0 + 6 a1 + 3) / 7, when
//   a0 > a1; otherwise four between, (4 a0 + a1 + 2) / 5 to (a0 + 4 a1 + 2) / 5, then 0 and 255.
// DXT2 and DXT4 decode as DXT3 and DXT5, the colour still multiplied by alpha.

// Whether format is one of the block layouts.
bool isBlockFormat(DdsFormat format);

// Bytes of one 4 x 4 block of a block layout: 8 for DXT1, 16 for the others.
std::size_t blockBytes(DdsFormat format);

// Decodes one row of blocks of a block layout: the (width + 3) / 4 blocks at blocks, which
// cover four rows of pixels. Pixel row j of them (j < rows, rows 1 to 4; fewer at the image's
// foot) goes to rowOut[j] as width RGBA pixels (width * 4 bytes); the columns past width in the
// last block are dropped. Nothing is checked: the blocks must be there and width above 0.
void decodeBlockRow(DdsFormat format, const std::uint8_t* blocks, int width, int rows,
                    std::uint8_t* const rowOut[4]);

// Bytes of one level of a block layout: ((width + 3) / 4) * ((height + 3) / 4) blocks.
std::size_t blockLevelBytes(DdsFormat format, int width, int height);

// Copies one row of blocks of a level of the given width from from to into (which must not
// overlap), each block's pixel rows reversed: rows of them, the level's height, at most 4.
void copyBlockRowTurned(DdsFormat format, const std::uint8_t* from, std::uint8_t* into, int width,
                        int rows);

// Turns one level of a block layout upside down in place, without decoding it: the rows of
// blocks in reverse order and, inside every block, its pixel rows in reverse order (of a level
// under 4 pixels high, only the rows it has). The level then reads bottom row first, as GL takes
// it, and decodes to the same pixels turned over. blocks holds blockLevelBytes(format, width,
// height) bytes; width and height are above 0.
void flipBlockLevel(DdsFormat format, std::uint8_t* blocks, int width, int height);
