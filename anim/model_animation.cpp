#include "anim/model_animation.h"

#include "anim/span_reader.h"
#include "ogf/file_byte_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The entries of folder named name in any letter case: the exact name first when it is there,
// then the others in name order.
std::vector<fs::path> entriesAnyCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    std::vector<fs::path> matches;
    const fs::path exact = folder / name;
    if (fs::exists(exact, error)) {
        matches.push_back(exact);
    }
    const std::string key = lowerAscii(name);
    std::vector<fs::path> others;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry != name && lowerAscii(entry) == key) {
            others.push_back(it->path());
        }
    }
    std::sort(others.begin(), others.end());
    matches.insert(matches.end(), others.begin(), others.end());
    return matches;
}

// The regular file folder / parts[from...], each part matched in any letter case (every folder
// that matches is tried, so "Hands" and "hands" side by side are both looked in); empty when
// there is none.
fs::path resolveAnyCase(const fs::path& folder, const std::vector<std::string>& parts,
                        std::size_t from = 0) {
    std::error_code error;
    for (const fs::path& entry : entriesAnyCase(folder, parts[from])) {
        if (from + 1 == parts.size()) {
            if (fs::is_regular_file(entry, error)) {
                return entry;
            }
        } else if (fs::is_directory(entry, error)) {
            const fs::path found = resolveAnyCase(entry, parts, from + 1);
            if (!found.empty()) {
                return found;
            }
        }
    }
    return {};
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void addSet(ModelAnimation& animation, MotionSet set) {
    for (const std::string& warning : set.warnings) {
        animation.warnings.push_back(set.source + ": " + warning);
    }
    animation.streamBones.push_back(bindStreams(set, animation.skeleton));
    animation.sets.push_back(std::move(set));
}

} // namespace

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

MotionFileLookup findMotionFile(const std::string& meshesFolder, const std::string& modelPath,
                                const std::string& reference) {
    MotionFileLookup lookup;
    std::vector<std::string> parts;
    std::string part;
    for (char c : reference + "\\") {
        if (c == '\\' || c == '/') {
            if (part == "..") {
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
    if (parts.empty() || reference.front() == '/' || reference.front() == '\\') {
        return lookup;
    }
    parts.back() += ".omf";

    std::error_code error;
    const fs::path model = fs::absolute(fs::path(modelPath), error).lexically_normal();
    const fs::path beside = model.parent_path();
    if (!meshesFolder.empty()) {
        const fs::path folder = meshesFolder;
        fs::path written = folder;
        for (const std::string& p : parts) {
            written /= p;
        }
        lookup.tried.push_back(written.string());
        const fs::path found = resolveAnyCase(folder, parts);
        if (!found.empty()) {
            lookup.found = found.string();
            return lookup;
        }
    }
    lookup.tried.push_back((beside / parts.back()).string());
    const fs::path found = resolveAnyCase(beside, {parts.back()});
    if (!found.empty()) {
        lookup.found = found.string();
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
    animation.skeleton = readSkeleton(source, chunks.boneNames, chunks.ik);
    for (const std::string& warning : animation.skeleton.warnings) {
        animation.warnings.push_back("bones: " + warning);
    }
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
    for (const std::string& reference : references) {
        const MotionFileLookup lookup = findMotionFile(meshesFolder, modelPath, reference);
        if (lookup.found.empty()) {
            animation.missing.push_back(
                {reference, lookup.tried.empty() ? std::string() : lookup.tried.front()});
            continue;
        }
        const ReadStatus read = addMotionFile(animation, lookup.found);
        if (!read.ok()) {
            animation.missing.push_back({reference, lookup.found});
            animation.warnings.push_back(lookup.found + ": " + read.Reason);
        }
    }
    return animation;
}

ReadStatus addMotionFile(ModelAnimation& animation, const std::string& omfPath) {
    FileByteSource file(omfPath);
    ReadStatus status = file.status();
    if (!status.ok())
        return status;
    MotionSet set = readOmf(file);
    set.source = omfPath;
    status.Warnings = set.warnings;
    addSet(animation, std::move(set));
    return status;
}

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
        ranked.push_back({{!holds, editDistance(key, lower)}, candidate});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& entry : ranked) {
        if (out.size() >= count) {
            break;
        }
        if (std::find(out.begin(), out.end(), entry.second) == out.end()) {
            out.push_back(entry.second);
        }
    }
    return out;
}
