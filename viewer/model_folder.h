#pragma once

#include <string>
#include <vector>

// The files beside a model, for stepping through a folder and for the recent list. No GL, no Qt.

// The .ogf files of folder (names ending in ".ogf" in any letter case, regular files or links
// to them), as paths folder + "/" + name, in the order of their names compared without regard
// to ASCII letter case (names equal that way in byte order). Empty when the folder cannot be
// read.
std::vector<std::string> modelFilesIn(const std::string& folder);

// The .ogf file step places after current (-1: before it) among modelFilesIn(current's folder),
// wrapping around at either end. A current file that is no longer there counts from where its
// name would stand. Empty when the folder holds no other .ogf file (current itself is returned
// when it is the only one) or cannot be read.
std::string neighbourModelFile(const std::string& current, int step);

// The folder part of path ("" for a bare name, "/" for a file at the root).
std::string folderOf(const std::string& path);

// What the File > "Recent" menu shows of a name of the list.
struct RecentEntry {
    std::string Path;
    bool Present = false; // a regular file (or a link to one) is there; otherwise shown greyed
};
std::vector<RecentEntry> recentEntries(const std::vector<std::string>& files);
