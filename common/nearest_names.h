#pragma once

// The "did you mean" of a name that matched nothing.

#include <cstddef>
#include <string>
#include <vector>

// The names among candidates nearest to name, at most count of them: first those that hold name
// (letter case aside), then the others, each group nearest first by edit distance (letter case
// aside).
std::vector<std::string> nearestNames(const std::string& name,
                                      const std::vector<std::string>& candidates,
                                      std::size_t count = 3);
