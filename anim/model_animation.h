#pragma once

// Everything that moves a model: its skeleton and the motions that drive it, from the model's
// own chunks, from the .omf files it names and from files the user adds.

#include "anim/motion.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "common/read_status.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The top-level chunks of a skeletal model that bones and motions are read from.
struct SkeletalChunks {
    std::optional<Chunk> boneNames;    // 13
    std::optional<Chunk> motions;      // 14
    std::optional<Chunk> motionParams; // 15
    std::optional<Chunk> ik;           // 16
    std::optional<Chunk> motionRefs;   // 19
    std::optional<Chunk> motionRefs2;  // 24
};
// The first chunk of each of those ids at the top level of source.
SkeletalChunks findSkeletalChunks(ByteSource& source);

// Where an .omf a model names was looked for.
struct MotionFileLookup {
    std::string found;              // the file, empty when none was found
    std::vector<std::string> tried; // the paths looked at, in order
    // When nothing was found: the first entry of the reference's name that is no regular file (a
    // named pipe, a device, a folder), with what it is.
    std::string refused;
};

// The entries of the folders that motion references are looked up in, by their names in lower
// case: each folder is listed the first time a name in it is not found as written, and never
// again while the index lives (one model's lookups share one).
class MotionFolderIndex {
public:
    // The entries of folder, other than name itself, equal to name ignoring ASCII letter case,
    // in name order; none when the folder cannot be read.
    std::vector<std::string> othersAnyCase(const std::string& folder, const std::string& name);
    // Folders listed so far.
    std::size_t foldersRead() const { return m_folders.size(); }

private:
    std::map<std::string, std::multimap<std::string, std::string>> m_folders;
};

// Finds the .omf file of a motion reference (backslash or slash separated, without ".omf") for
// the model at modelPath, as the game does: under meshesFolder, the "meshes" folder of the
// model's own game tree (findGameTree; empty when the model lies in none), then beside the
// model. Each folder and the file name (with ".omf" added) match in any letter case. A reference
// with a ".." component, or an absolute one, is not looked up. index, when given, keeps the
// folders' listings for the next lookups.
MotionFileLookup findMotionFile(const std::string& meshesFolder, const std::string& modelPath,
                                const std::string& reference, MotionFolderIndex* index = nullptr);

struct MissingMotionFile {
    std::string reference; // as the model names it
    std::string tried;     // the first path looked at (where the game keeps it)
    std::string reason;    // why what was found there is not read; empty: nothing was found
};

// The most bytes of .omf files read for the references of one model; the files past it are not
// read, with a warning. A file that several references name (in whatever spelling) is read once.
constexpr std::uint64_t kMaxMotionFileBytesPerModel = std::uint64_t{256} << 20;

struct ModelAnimation {
    Skeleton skeleton;
    std::vector<MotionSet> sets; // in order: embedded, the model's references, added files
    std::vector<std::vector<int>> streamBones; // per set: bindStreams of it
    std::vector<MissingMotionFile> missing;
    std::vector<std::string> warnings; // the skeleton's and the sets' own, with their source

    bool hasSkeleton() const { return !skeleton.empty(); }
    std::size_t motionCount() const;
    // The first motion of that name (any letter case) in the sets' order: true with set and
    // motion set to where it is.
    bool find(const std::string& name, std::size_t& set, std::size_t& motion) const;
};

// Reads the skeleton and the motions of the model at modelPath from the skeletal chunks source
// holds (the kept chunks of the parse, OgfSkeletalChunks): the model's own motions (chunks 14
// and 15) and the .omf files its references name (chunk 19, else chunk 24), looked up by
// findMotionFile with meshesFolder, each file read once however many references lead to it. A
// reference not found is listed in missing; an .omf that cannot be read (also for want of
// memory) adds a warning. Never fails.
ModelAnimation loadModelAnimation(ByteSource& source, const SkeletalChunks& chunks,
                                  const std::string& modelPath, const std::string& meshesFolder);

// Adds the motions of an .omf file (the window's Open Motions, the command line's --motions).
// Returns how the file was read: NotFound ("no such file") or CannotOpen when it cannot be
// opened or there is not enough memory to read it, and nothing is added; Ok otherwise, its
// warnings those of the set read.
ReadStatus addMotionFile(ModelAnimation& animation, const std::string& omfPath);
