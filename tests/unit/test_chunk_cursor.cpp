// The chunk cursor over a byte source: walking, finding, descending, and where a walk breaks off.
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void putChunk(std::vector<std::uint8_t>& out, std::uint32_t id,
              const std::vector<std::uint8_t>& body) {
    putU32(out, id);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<Chunk> walk(ChunkCursor cursor) {
    std::vector<Chunk> chunks;
    Chunk chunk;
    while (cursor.next(chunk)) {
        chunks.push_back(chunk);
    }
    return chunks;
}

// Top level: chunk 1 (3 bytes), chunk 9 holding two children, chunk 0x8000000D (compressed 13),
// and a second chunk 1 that find must not return.
std::vector<std::uint8_t> sampleList() {
    std::vector<std::uint8_t> inner;
    putChunk(inner, 0, {1, 2});
    putChunk(inner, 1, {});
    std::vector<std::uint8_t> bytes;
    putChunk(bytes, 1, {7, 8, 9});
    putChunk(bytes, 9, inner);
    putChunk(bytes, 0x8000000Du, {5});
    putChunk(bytes, 1, {4});
    return bytes;
}

TEST(ChunkCursor, WalksFindsAndDescends) {
    const std::vector<std::uint8_t> bytes = sampleList();
    MemoryByteSource source(bytes.data(), bytes.size());
    ChunkCursor top(source);

    const std::vector<Chunk> chunks = walk(top);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].id, 1u);
    EXPECT_EQ(chunks[0].bodyOffset, 8u);
    EXPECT_EQ(chunks[0].bodySize, 3u);
    EXPECT_FALSE(chunks[0].compressed);
    EXPECT_EQ(chunks[1].id, 9u);
    EXPECT_EQ(chunks[1].bodyOffset, 19u);
    EXPECT_EQ(chunks[1].bodySize, 18u);
    EXPECT_EQ(chunks[2].id, 13u);
    EXPECT_TRUE(chunks[2].compressed);
    EXPECT_EQ(chunks[3].bodyOffset, bytes.size() - 1);

    ChunkCursor cursor(source);
    Chunk chunk;
    while (cursor.next(chunk)) {
    }
    EXPECT_FALSE(cursor.brokenOff());
    EXPECT_FALSE(cursor.next(chunk));

    // find walks from the start of the range whatever the cursor's position; the first wins.
    const std::optional<Chunk> header = cursor.find(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bodyOffset, 8u);
    const std::optional<Chunk> bones = top.find(13);
    ASSERT_TRUE(bones);
    EXPECT_TRUE(bones->compressed);
    EXPECT_FALSE(top.find(14));

    const std::optional<Chunk> children = top.find(9);
    ASSERT_TRUE(children);
    ChunkCursor inner = top.children(*children);
    const std::vector<Chunk> kids = walk(inner);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].id, 0u);
    EXPECT_EQ(kids[0].bodyOffset, 27u);
    EXPECT_EQ(kids[0].bodySize, 2u);
    EXPECT_EQ(kids[1].id, 1u);
    EXPECT_EQ(kids[1].bodySize, 0u);
    // A range's walk never reads past its end, even where the source goes on.
    EXPECT_FALSE(inner.find(13));
}

// Every prefix of the list: the chunks wholly inside it, then a clean end exactly where a chunk
// ends and a break-off anywhere else. A size past the end stops the walk for good.
TEST(ChunkCursor, BreaksOffAtCutHeadersAndSizesPastTheEnd) {
    const std::vector<std::uint8_t> bytes = sampleList();
    const std::vector<std::uint64_t> chunkEnds = {11, 37, 46, 55};
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        MemoryByteSource source(bytes.data(), length);
        ChunkCursor cursor(source);
        std::size_t whole = 0;
        Chunk chunk;
        while (cursor.next(chunk)) {
            ++whole;
            EXPECT_LE(chunk.bodyOffset + chunk.bodySize, length);
        }
        std::size_t expected = 0;
        bool clean = length == 0;
        for (std::uint64_t end : chunkEnds) {
            expected += end <= length ? 1 : 0;
            clean = clean || end == length;
        }
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(cursor.brokenOff(), !clean);
    }

    // An explicit range narrower than the source, and one reaching past it (held to its size).
    MemoryByteSource source(bytes.data(), bytes.size());
    ChunkCursor narrow(source, 0, 20);
    EXPECT_EQ(walk(narrow).size(), 1u);
    Chunk chunk;
    while (narrow.next(chunk)) {
    }
    EXPECT_TRUE(narrow.brokenOff());
    EXPECT_EQ(walk(ChunkCursor(source, 11, 1u << 30)).size(), 3u);
    EXPECT_TRUE(walk(ChunkCursor(source, 40, 30)).empty());

    std::vector<std::uint8_t> huge;
    putU32(huge, 3);
    putU32(huge, 0xFFFFFFFFu);
    putChunk(huge, 4, {1});
    MemoryByteSource hugeSource(huge.data(), huge.size());
    ChunkCursor hugeCursor(hugeSource);
    EXPECT_FALSE(hugeCursor.next(chunk));
    EXPECT_TRUE(hugeCursor.brokenOff());
    EXPECT_FALSE(hugeCursor.next(chunk));
    EXPECT_FALSE(hugeCursor.find(4));
}

} // namespace
