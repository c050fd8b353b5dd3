/*
 * Ranks candidates by whether they contain the name and then by edit distance, both on lowercased
 * copies, and returns the best ones in their original spelling.
 */
#include "common/nearest_names.h"

#include "common/basics.h"

#include <algorithm>
#include <utility>

namespace {

std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the distance table, rewritten for each letter of a; it starts as the cost of
    // building each prefix of b from nothing.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of deleting, inserting and replacing, the last free when the letters
            // match. "cat" to "cart" ends at 1, the inserted r. The old row[j] was saved above
            // because the next column needs it as its diagonal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::vector<std::string> nearestNames(const std::string& name,
                                      const std::vector<std::string>& candidates,
                                      std::size_t count) {
    // Names that hold the name given (letter case aside) come first, the nearest of them first:
    // "stand_run" finds "stand_run_attack_0" before "stand_turn".
    std::vector<std::pair<std::pair<bool, std::size_t>, std::string>> ranked;
    const std::string key = lowerAscii(name);
    for (const std::string& candidate : candidates) {
        const std::string lower = lowerAscii(candidate);
        const bool holds = !key.empty() && lower.find(key) != std::string::npos;
        // Negated because false sorts before true. An empty name is held by none, so shorter
        // candidates then come first.
        ranked.push_back({{!holds, editDistance(key, lower)}, candidate});
    }
    // Stable, so equally ranked names keep the order of candidates.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& entry : ranked) {
        if (out.size() >= count) {
            break;
        }
        // Exact repeats use up no place in count, but spellings differing in case count
        // separately.
        if (std::find(out.begin(), out.end(), entry.second) == out.end()) {
            out.push_back(entry.second);
        }
    }
    return out;
}
