#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A zero-filled buffer of size bytes for pixels. A large one (8 MiB and up) is first offered to
// the kernel as huge pages, so filling it takes one page fault every 2 MiB instead of one every
// 4 KiB. Throws std::bad_alloc as a vector does.
std::vector<std::uint8_t> newPixelBuffer(std::size_t size);

// The power of two a texture side is scaled to before upload: the nearest one, a side halfway
// between two rounding up (3 -> 4, 6 -> 8, 5 -> 4). This is the size gluBuild2DMipmaps would
// pick itself. A side of 0 or less gives 1.
int powerOfTwoSide(int side);

// Scales a tightly packed image (rows of width * bytesPerPixel bytes) to newWidth x newHeight by
// averaging the area each new pixel covers. GLU 9.0's own scaler leaves the last row empty when
// only the width changes, so images are brought to power-of-two sizes here before GLU sees them.
// With flipRows the source rows are read bottom to top, so the result is the scaled image of the
// source turned upside down, without a turned copy of the source.
// When each side shrinks by a whole power of two (2^a across, 2^b down, a + b <= 16), every new
// pixel is the mean of its 2^a x 2^b block rounded half up, worked out in integers
// (BoxReducer); scaleImageByArea gives the same bytes for those sizes, only slower.
// Returns an empty vector when a size or bytesPerPixel is not positive or pixels is null.
std::vector<std::uint8_t> scaleImage(const std::uint8_t* pixels, int width, int height,
                                     int bytesPerPixel, int newWidth, int newHeight,
                                     bool flipRows = false);

// scaleImage's general scaler, in floating point, for any pair of sizes.
std::vector<std::uint8_t> scaleImageByArea(const std::uint8_t* pixels, int width, int height,
                                           int bytesPerPixel, int newWidth, int newHeight,
                                           bool flipRows = false);

// Brings an image down by whole powers of two, fed one source row at a time in the order the
// rows are stored (top to bottom), so the source never has to be whole in memory. Each target
// pixel is the mean of the block of source pixels it covers, rounded half up: the bytes
// scaleImage gives for the same sizes. With flipRows the target's rows come out in reverse
// order (the scaled image turned upside down). Target rows are written to out, which must hold
// newWidth * newHeight * bytesPerPixel bytes, as soon as their last source row is in.
class BoxReducer {
public:
    // Whether BoxReducer takes these sizes: both sides positive and each one the new side times
    // a power of two, with at most 2^16 source pixels to a target pixel.
    static bool takes(int width, int height, int newWidth, int newHeight);

    // The sizes must be ones takes() accepts and bytesPerPixel 1 to 4.
    BoxReducer(int width, int height, int bytesPerPixel, int newWidth, int newHeight, bool flipRows,
               std::uint8_t* out);

    // The next source row: width * bytesPerPixel bytes. Rows past the height are ignored. A row
    // must stay as it is until the next one is added: 2 x 2 blocks are made from pairs of rows.
    void addRow(const std::uint8_t* row);

private:
    int m_height;
    int m_channels;
    int m_newWidth;
    int m_newHeight;
    int m_shiftX; // a: 2^a source columns to a target column
    int m_shiftY; // b: 2^b source rows to a target row
    bool m_flip;
    std::uint8_t* m_out;
    int m_rowsIn = 0;                        // source rows added so far
    const std::uint8_t* m_pending = nullptr; // the first row of a pair, for 2 x 2 blocks
    std::vector<std::uint32_t> m_sums;       // one target row's sums, when blocks are larger
};

// Brings an image down to any size no larger on either side, fed one source row at a time in
// the order the rows are stored (top to bottom), so the source never has to be whole in memory.
// Each target pixel is the mean of the source area it covers, each source pixel weighted by the
// part of it inside, worked out exactly in integers and rounded half up; scaleImageByArea gives
// the same up to its floating-point rounding (one step at most). Memory: a few rows of the
// target. With flipRows the target's rows come out in reverse order.
class AreaReducer {
public:
    // Whether AreaReducer takes these sizes: every side positive, at most 2^15, and no new side
    // above its old one.
    static bool takes(int width, int height, int newWidth, int newHeight);

    // The sizes must be ones takes() accepts and bytesPerPixel 1 to 4. out holds
    // newWidth * newHeight * bytesPerPixel bytes.
    AreaReducer(int width, int height, int bytesPerPixel, int newWidth, int newHeight,
                bool flipRows, std::uint8_t* out);

    // The next source row: width * bytesPerPixel bytes. Rows past the height are ignored.
    void addRow(const std::uint8_t* row);

private:
    int m_width;
    int m_height;
    int m_channels;
    int m_newWidth;
    int m_newHeight;
    bool m_flip;
    std::uint8_t* m_out;
    int m_rowsIn = 0;
    int m_targetRow = 0;
    std::vector<std::uint32_t> m_column;      // per source column: its first target column
    std::vector<std::uint32_t> m_columnShare; // and the part of it that falls there
    std::vector<std::uint32_t> m_rowSums;     // one source row brought to the new width
    std::vector<std::uint64_t> m_current;     // the target row being summed
    std::vector<std::uint64_t> m_next;        // what the last row gave to the one after
};

// One mipmap level from the one above it, byte for byte as GLU 9.0's gluBuild2DMipmaps makes it
// for 8-bit channels on power-of-two sizes: with both sides above 1, each new pixel is
// (a + b + c + d + 2) / 4 of its 2 x 2 block, channel by channel; with one side 1 (a row or a
// column), (a + b) / 2 of its pair, rounded down. Writes max(1, width / 2) x max(1, height / 2)
// pixels to out, which may be pixels itself (the level is then built in place). A 1 x 1 image,
// a size below 1 or a null pointer writes nothing.
void halveMipmapLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel,
                      std::uint8_t* out);
