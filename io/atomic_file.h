#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Files replaced whole or not at all. The new bytes go to a staging entry beside the target, in
// the same folder (so on the same file system), named
//
//     "." + NAME + ".moxtrel-" + PID + "-" + six letters or digits
//
// NAME being the target's file name and PID the writer's process id. Once written, the staging
// entry's size is checked against what was written and it is synced, then renamed over the
// target. Whatever fails on the way, the old target stays as it was and the staging entry goes.
// A writer killed outright (SIGKILL, a power cut) cannot clean up; the next writer into the same
// folder removes staging entries whose process is no longer running (the first write of a
// process into a folder looks; later ones into the same folder do not look again).

// The pid in name when it is a staging entry's name as above, else 0.
pid_t stagingOwner(const std::string& name);

// Removes, in folder ("" for the current one), the staging files and folders of writers that
// are no longer running and belonged to this user. Only entries whose name follows the pattern
// exactly are touched; symbolic links are neither followed nor removed, and a folder is emptied
// through descriptors opened without following links. Entries of this process and of running
// processes stay. Failures are ignored: a leftover that cannot go does no harm to a new write.
void removeStaleStaging(const std::string& folder);

// One file. Not thread-safe itself: one object per target.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Removes stale staging in target's folder (the first time this process writes there), then
    // creates a new staging file beside target with mode (less the umask). 0, or the errno why
    // not (the folder takes no new file ...).
    int begin(const std::string& target, mode_t mode = 0666);
    int fd() const { return m_fd; }
    const std::string& stagingPath() const { return m_staging; }

    // Appends size bytes: 0 or the errno of the failing write ("No space left on device").
    int write(const void* data, std::size_t size);
    std::uint64_t written() const { return m_written; }

    // Checks the staging file holds every byte written, syncs it, renames it over the target and
    // syncs the folder. 0 or the errno why not; the staging file is gone either way.
    int commit();
    // Removes the staging file; the target is untouched.
    void abandon();

private:
    int m_fd = -1;
    std::string m_staging;
    std::string m_target;
    std::uint64_t m_written = 0;
};

// A set of files that appear together or not at all (a .gltf with its .bin and pictures): a
// staging folder beside the final place holds them until every one is written, checked and
// synced; then they are renamed into the final folder in the order staged, the last one being
// the file that names the others. Not thread-safe itself: one object per output.
class AtomicFileSet {
public:
    AtomicFileSet() = default;
    ~AtomicFileSet();
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    // Removes stale staging in finalPath's folder (the first time this process writes there) and
    // makes the staging folder there. 0 or the errno why not.
    int begin(const std::string& finalPath);
    const std::string& stagingFolder() const { return m_stageFolder; }
    const std::string& finalFolder() const { return m_finalFolder; }

    // Where the file baseName (no folder part) is written; recorded, so that it is removed if
    // the set is abandoned, and must be sealed before commit.
    std::string stage(const std::string& baseName);
    // Stages baseName and writes bytes to it whole, checked and synced (sealed). 0 or errno.
    int writeFile(const std::string& baseName, const void* data, std::size_t size);
    // For a staged file written by other code: checks it holds expectedSize bytes (EIO when
    // not) and syncs it. 0 or errno.
    int seal(const std::string& baseName, std::uint64_t expectedSize);

    // Renames every staged file into the final folder in the order staged. 0, or the errno of
    // the step that failed with failedPath naming the file: then the files renamed before are
    // removed again, so the final folder holds none of the set. A file not sealed fails with
    // EIO. The staging folder is gone either way.
    int commit(std::string& failedPath);
    void abandon();

    // The staged paths not yet committed, for a signal handler to remove.
    std::vector<std::string> stagedPaths() const;

private:
    struct Staged {
        std::string Name;
        bool Sealed = false;
    };
    Staged* find(const std::string& baseName);

    std::string m_finalFolder;
    std::string m_stageFolder;
    std::vector<Staged> m_files;
};
