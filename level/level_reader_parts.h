#pragma once

// The level reader's steps, shared by its source files only.

#include "level/level_data.h"
#include "io/chunk_cursor.h"

// Collects warnings, up to kMaxLevelWarnings kept; finish() adds the count of those left out.
class LevelWarnings {
public:
    explicit LevelWarnings(LevelData& level) : m_level(level) {}
    // visual < 0: a warning about no one visual.
    void add(int visual, const std::string& text);
    void finish();

private:
    LevelData& m_level;
    std::size_t m_count = 0;
};

// The largest index of each run of kIndexRun indices of every index buffer, taken while its
// bytes were still in the cache: the check of a visual's indices reads these for the whole runs
// its range covers, and the indices themselves only at its two ends.
constexpr std::size_t kIndexRun = 32;
struct LevelIndexRuns {
    std::vector<RawVector<std::uint16_t>> Largest; // by index buffer
};

// Reads level.geom's header, vertex buffers, index buffers and slide-window records into level.
void readLevelGeometry(ByteSource& geom, LevelData& level, LevelWarnings& warn,
                       LevelIndexRuns& runs);
// Decides for each visual whether and what it draws, checking every reference it makes.
void resolveLevelDraws(LevelData& level, LevelWarnings& warn, const LevelIndexRuns& runs);
