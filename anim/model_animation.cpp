/*
 * Gathers a model's skeleton and motions into one ModelAnimation. The embedded motions go in
 * first, then each motion reference is turned into a path, checked against the files already read
 * and the byte limit, and read as an .omf file. Every set enters through addSet, which keeps sets
 * and streamBones parallel: entry i of one belongs to entry i of the other. Problems with single
 * files end up in warnings or missing and the loading goes on, so callers look there and not for
 * an error.
 */
#include "anim/model_animation.h"

#include "anim/span_reader.h"
#include "io/file_byte_source.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// What a file of a type other than a regular file is, in words.
std::string fileTypeText(const fs::file_status& status) {
    switch (status.type()) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a named pipe";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// The regular file folder / parts[from...], each part matched in any letter case: the part as
// written first, then every other entry of that name in name order (so "Hands" and "hands" side
// by side are both looked in); empty when there is none. A last part that matches something
// other than a regular file (a named pipe, a device) is told in refused, the first such one.
fs::path resolveAnyCase(MotionFolderIndex& index, const fs::path& folder,
                        const std::vector<std::string>& parts, std::string& refused,
                        std::size_t from = 0) {
    // Tries one entry for parts[from] and, when it is a folder, goes on into it for the remaining
    // parts. An empty path means that this entry leads nowhere and the caller may try the next
    // one. fs::status follows links, so a link counts as what it points to.
    const auto tryEntry = [&](const fs::path& entry) -> fs::path {
        std::error_code error;
        const fs::file_status status = fs::status(entry, error);
        if (error || !fs::exists(status)) {
            return {};
        }
        if (from + 1 == parts.size()) {
            if (fs::is_regular_file(status)) {
                return entry;
            }
            // Only the first refusal is kept: the entry as written is tried before its other
            // spellings, so its reason wins over theirs.
            if (refused.empty()) {
                refused = entry.string() + ": " + fileTypeText(status) + ", not a regular file";
            }
            return {};
        }
        // The search backs up when a branch fails: if "Hands" exists but lacks the rest of the
        // path, the empty result sends the loop below on to "hands".
        return fs::is_directory(status) ? resolveAnyCase(index, entry, parts, refused, from + 1)
                                        : fs::path();
    };
    // The name as written needs no listing of the folder.
    const fs::path exact = tryEntry(folder / parts[from]);
    if (!exact.empty()) {
        return exact;
    }
    // The index returns a new vector, so the nested calls may add folders to it while this loop
    // runs.
    for (const std::string& other : index.othersAnyCase(folder.string(), parts[from])) {
        const fs::path found = tryEntry(folder / other);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

// The device and inode of the file at path (links followed); false when it cannot be had.
bool fileIdentity(const std::string& path, std::pair<unsigned long long, unsigned long long>& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // Both numbers are needed: an inode number is unique only within its device.
    id = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

// Takes over the set and binds it to the skeleton, so animation.skeleton must be filled before the
// first call.
void addSet(ModelAnimation& animation, MotionSet set) {
    for (const std::string& warning : set.warnings) {
        animation.warnings.push_back(set.source + ": " + warning);
    }
    // The binding is made while set still holds its contents, before the move below. If that
    // second push_back runs out of memory, streamBones is one entry longer than sets;
    // addMotionFile puts this right.
    animation.streamBones.push_back(bindStreams(set, animation.skeleton));
    animation.sets.push_back(std::move(set));
}

} // namespace

// Notes where the chunks lie without reading their bodies; an id that is absent leaves its
// optional empty. The bodies are read later, so loadModelAnimation needs a source with the same
// layout.
SkeletalChunks findSkeletalChunks(ByteSource& source) {
    const ChunkCursor top(source);
    SkeletalChunks chunks;
    chunks.boneNames = top.find(13);
    chunks.motions = top.find(14);
    chunks.motionParams = top.find(15);
    chunks.ik = top.find(16);
    chunks.motionRefs = top.find(19);
    chunks.motionRefs2 = top.find(24);
    return chunks;
}

std::vector<std::string> MotionFolderIndex::othersAnyCase(const std::string& folder,
                                                          const std::string& name) {
    auto known = m_folders.find(folder);
    if (known == m_folders.end()) {
        std::multimap<std::string, std::string> entries;
        // A folder that cannot be opened is stored below with no entries, so it too is tried only
        // once per index.
        if (DIR* const dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string entryName = entry->d_name;
                if (entryName != "." && entryName != "..") {
                    entries.emplace(lowerAscii(entryName), entryName);
                }
            }
            ::closedir(dir);
        }
        known = m_folders.emplace(folder, std::move(entries)).first;
    }
    std::vector<std::string> others;
    const auto range = known->second.equal_range(lowerAscii(name));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second != name) {
            others.push_back(it->second);
        }
    }
    // Entries with equal keys come out of the multimap in the order readdir gave them, which is
    // not fixed. Sorting makes the choice between "BIG.omf" and "Big.omf" the same on every run.
    std::sort(others.begin(), others.end());
    return others;
}

MotionFileLookup findMotionFile(const std::string& meshesFolder, const std::string& modelPath,
                                const std::string& reference, MotionFolderIndex* index) {
    MotionFolderIndex ownIndex;
    MotionFolderIndex& folders = index ? *index : ownIndex;
    MotionFileLookup lookup;
    std::vector<std::string> parts;
    std::string part;
    // The added backslash ends the last part, so no extra step is needed after the loop. Empty and
    // "." parts drop out: "a\\.\\b/c" gives a, b, c.
    for (char c : reference + "\\") {
        if (c == '\\' || c == '/') {
            if (part == "..") {
                // Leaves tried empty as well as found, which tells the caller that no path was
                // looked at.
                return lookup;
            }
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    // parts.empty() must be tested first: front() has no meaning on an empty reference.
    if (parts.empty() || reference.front() == '/' || reference.front() == '\\') {
        return lookup;
    }
    // The ending is appended, not swapped in, so a dot in the name survives: "walk.v2" becomes
    // "walk.v2.omf".
    parts.back() += ".omf";

    std::error_code error;
    // A bare file name has an empty parent path; making it absolute first gives the current folder
    // as the place beside the model.
    const fs::path model = fs::absolute(fs::path(modelPath), error).lexically_normal();
    const fs::path beside = model.parent_path();
    if (!meshesFolder.empty()) {
        const fs::path folder = meshesFolder;
        fs::path written = folder;
        for (const std::string& p : parts) {
            written /= p;
        }
        lookup.tried.push_back(written.string());
        const fs::path found = resolveAnyCase(folders, folder, parts, lookup.refused);
        if (!found.empty()) {
            lookup.found = found.string();
            return lookup;
        }
    }
    lookup.tried.push_back((beside / parts.back()).string());
    // Only the file name is looked for here. The folders of the reference count under meshesFolder
    // alone, so "actors\\walk" is sought beside the model as "walk.omf".
    const fs::path found = resolveAnyCase(folders, beside, {parts.back()}, lookup.refused);
    if (!found.empty()) {
        lookup.found = found.string();
        // An entry turned down under meshesFolder no longer matters once a readable candidate
        // turns up here.
        lookup.refused.clear();
    }
    return lookup;
}

std::size_t ModelAnimation::motionCount() const {
    std::size_t count = 0;
    for (const MotionSet& set : sets) {
        count += set.motions.size();
    }
    return count;
}

// Searches the sets in order, so an embedded motion hides one of the same name from a later file.
// On false, set and motion keep the values the caller gave them.
bool ModelAnimation::find(const std::string& name, std::size_t& set, std::size_t& motion) const {
    const std::string key = lowerAscii(name);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t m = 0; m < sets[s].motions.size(); ++m) {
            if (lowerAscii(sets[s].motions[m].name) == key) {
                set = s;
                motion = m;
                return true;
            }
        }
    }
    return false;
}

ModelAnimation loadModelAnimation(ByteSource& source, const SkeletalChunks& chunks,
                                  const std::string& modelPath, const std::string& meshesFolder) {
    ModelAnimation animation;
    // The skeleton comes first because addSet binds the streams of every set to it.
    animation.skeleton = readSkeleton(source, chunks.boneNames, chunks.ik);
    for (const std::string& warning : animation.skeleton.warnings) {
        animation.warnings.push_back("bones: " + warning);
    }
    // One of the two chunks is enough to enter: readMotionSet then returns an empty set whose
    // warning says which one is lacking.
    if (chunks.motions || chunks.motionParams) {
        MotionSet set = readMotionSet(source, chunks.motions, chunks.motionParams);
        set.source = "embedded";
        addSet(animation, std::move(set));
    }
    std::vector<std::string> refWarnings;
    const std::vector<std::string> references =
        readMotionRefs(source, chunks.motionRefs, chunks.motionRefs2, &refWarnings);
    for (const std::string& warning : refWarnings) {
        animation.warnings.push_back("motion references: " + warning);
    }
    // Each folder is listed once for all the references, and each file read once whatever
    // spelling leads to it ("big", "BIG", "./big"), within a bound on the bytes read.
    MotionFolderIndex folders;
    std::set<std::pair<unsigned long long, unsigned long long>> filesRead;
    std::uint64_t bytesRead = 0;
    for (const std::string& reference : references) {
        const MotionFileLookup lookup =
            findMotionFile(meshesFolder, modelPath, reference, &folders);
        if (lookup.found.empty()) {
            // tried is empty for a reference that was rejected unsearched, hence the test before
            // front().
            animation.missing.push_back(
                {reference, lookup.tried.empty() ? std::string() : lookup.tried.front(),
                 lookup.refused});
            if (!lookup.refused.empty()) {
                animation.warnings.push_back("motion reference \"" + reference +
                                             "\": " + lookup.refused);
            }
            continue;
        }
        std::pair<unsigned long long, unsigned long long> id;
        const bool identified = fileIdentity(lookup.found, id);
        // A repeat is neither missing nor worth a warning: its motions are already in the sets.
        if (identified && filesRead.count(id)) {
            continue;
        }
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(lookup.found, sizeError);
        // Tested before reading, and a file that does not fit is passed over without ending the
        // loop. With 200 MiB read, a 100 MiB file is skipped (300 > 256), yet a 50 MiB file after
        // it is still read (250).
        if (!sizeError && bytesRead + size > kMaxMotionFileBytesPerModel) {
            animation.warnings.push_back(
                lookup.found + ": not read: the motion files of this model would pass " +
                std::to_string(kMaxMotionFileBytesPerModel >> 20) + " MiB");
            continue;
        }
        const ReadStatus read = addMotionFile(animation, lookup.found);
        if (!read.ok()) {
            animation.missing.push_back({reference, lookup.found, read.Reason});
            animation.warnings.push_back(lookup.found + ": " + read.Reason);
            continue;
        }
        bytesRead += sizeError ? 0 : size;
        if (identified) {
            // Recorded only after a successful read, so another reference to a file that failed
            // tries it again.
            filesRead.insert(id);
        }
    }
    return animation;
}

ReadStatus addMotionFile(ModelAnimation& animation, const std::string& omfPath) {
    FileByteSource file(omfPath);
    ReadStatus status = file.status();
    if (!status.ok())
        return status;
    // A file too large for the memory left is this file's failure, not the model's.
    try {
        MotionSet set = readOmf(file);
        set.source = omfPath;
        // Copied before the move below empties set. These warnings carry no source prefix; addSet
        // adds it to the animation's own copies.
        status.Warnings = set.warnings;
        addSet(animation, std::move(set));
    } catch (const std::bad_alloc&) {
        // Drops the binding whose set never arrived, so that both vectors have equal length again
        // and an index still fits both.
        if (animation.streamBones.size() > animation.sets.size()) {
            animation.streamBones.resize(animation.sets.size());
        }
        setFailure(status, ReadStatus::CannotOpen, "not enough memory to read it");
        status.Warnings.clear();
    }
    return status;
}
