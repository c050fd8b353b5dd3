/*
 * Derives what a motion list shows from the model's motion entries: source labels, repeat marks,
 * an order and a filter test. The functions keep no state. Labels and repeat marks come back one
 * per motion, in the order of the input, while motionOrder gives indices into it. Names are
 * compared through lowerByte, which folds A to Z alone, so bytes of other alphabets have to match
 * exactly.
 */
#include "viewer/motion_list.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace {

char lowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), lowerByte);
    return out;
}

} // namespace

std::vector<std::string> motionSourceNames(const std::vector<MotionEntry>& motions) {
    std::vector<std::string> names;
    names.reserve(motions.size());
    for (const MotionEntry& motion : motions) {
        if (motion.Source == "embedded" || motion.Source.empty()) {
            names.push_back("embedded");
            continue;
        }
        // Either kind of slash ends the folder part: "a\b/walk.omf" gives "walk.omf".
        const std::size_t slash = motion.Source.find_last_of("/\\");
        names.push_back(slash == std::string::npos ? motion.Source
                                                   : motion.Source.substr(slash + 1));
    }
    return names;
}

std::vector<bool> repeatedMotionNames(const std::vector<MotionEntry>& motions) {
    std::unordered_map<std::string, int> counts;
    for (const MotionEntry& motion : motions)
        ++counts[lowered(motion.Name)];
    std::vector<bool> repeated;
    repeated.reserve(motions.size());
    // The second pass needs the full counts: with "Run" and "run" both entries read 2, so the
    // first is marked as well as the second.
    for (const MotionEntry& motion : motions)
        repeated.push_back(counts[lowered(motion.Name)] > 1);
    return repeated;
}

std::vector<std::size_t> motionOrder(const std::vector<MotionEntry>& motions, MotionSort sort) {
    std::vector<std::size_t> order(motions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (sort == MotionSort::ByName) {
        // Lowered once per motion, not at each comparison; indexed by motion, as the values in
        // order are.
        std::vector<std::string> keys;
        keys.reserve(motions.size());
        for (const MotionEntry& motion : motions)
            keys.push_back(lowered(motion.Name));
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    }
    return order;
}

bool motionNameMatches(const std::string& name, const std::string& filter) {
    if (filter.empty())
        return true;
    const auto equal = [](char a, char b) { return lowerByte(a) == lowerByte(b); };
    return std::search(name.begin(), name.end(), filter.begin(), filter.end(), equal) != name.end();
}
