#pragma once

#include "viewer/model_animator.h"

#include <cstddef>
#include <string>
#include <vector>

// What the "motions" section shows of a model's motions: their sources, the names given by more
// than one source, their order and the filter. No Qt; the window puts these on its controls.

enum class MotionSort {
    FileOrder, // as the sets are read: the model's own, then each .omf file in turn
    ByName,    // by name, letter case aside; equal names in file order
};

// Per motion, its source as the list shows it: "embedded", or the file name of its .omf (the
// folders left out).
std::vector<std::string> motionSourceNames(const std::vector<MotionEntry>& motions);

// Per motion, whether another motion of the list has the same name (letter case aside).
std::vector<bool> repeatedMotionNames(const std::vector<MotionEntry>& motions);

// The motions' indices in the order asked for.
std::vector<std::size_t> motionOrder(const std::vector<MotionEntry>& motions, MotionSort sort);

// Whether name holds filter anywhere, letter case aside (ASCII); an empty filter matches all.
bool motionNameMatches(const std::string& name, const std::string& filter);
