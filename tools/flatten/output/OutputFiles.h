#pragma once
// Every file a run writes, planned before the first byte: targets are resolved and checked
// (two outputs that are one file, an output that is the input, a folder or socket in the way,
// a folder that cannot be made or written), then written under temporary names beside their
// final ones, and renamed into place only when all of them are complete. Character devices,
// pipes and standard output ("-") are written straight, at the commit. A symbolic link is
// followed: its target is replaced and the link stays. A replaced file keeps its mode.
// Names of descriptors ("-", /dev/stdout, /dev/fd/N) write that descriptor, at the commit.
//
// Staged files and folders made for outputs are removed by Abort, by the destructor of an
// uncommitted OutputFiles, and on SIGINT, SIGTERM and SIGHUP once StopHandling is running. Staged
// files are hidden and named after the run's process id; those a killed run left behind are
// removed by the next run that writes to their folder (folders made for them stay).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "flatten/ByteSink.h"
#include "flatten/UsageError.h"

namespace flatten {

// The command line asks for outputs that cannot be written as asked (one file twice, the
// input, a name that is no file): a usage error.
struct OutputRefused : UsageError {
    using UsageError::UsageError;
};

class OutputFiles {
public:
    OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();  // Abort() unless committed

    // Adds a target and returns its index. `option` and `note` name it in messages:
    // ("-o", "f3.png", "frame 3") reads "-o f3.png (frame 3)". "-" is standard output.
    size_t Add(const std::string& option, const std::string& path, const std::string& note = "");

    // Resolves and checks every target against the others and the inputs, makes missing
    // folders and proves each folder writable. Throws OutputRefused for what the command line
    // got wrong and std::runtime_error for what the file system refuses; on either, nothing
    // is left behind. Call once, after every Add and before any Write.
    void Prepare(const std::vector<std::string>& inputPaths);
    void Prepare(const std::string& inputPath) { Prepare(std::vector<std::string>{inputPath}); }

    // Appends bytes to target i (its staged file is made on the first call). Different
    // targets may be written from different threads at once. Throws std::runtime_error.
    void Write(size_t target, const void* data, size_t size);
    // Target i is complete: its staged file is closed (Commit closes any still open).
    void Finish(size_t target);
    // Write and Finish in one.
    void Stage(size_t target, const std::vector<uint8_t>& bytes);
    // Target i is not written after all (an empty frame left out): nothing lands there, and
    // Commit does not count it as missing. Call before anything is written to it.
    void Drop(size_t target);
    // What `produce` hands its sink goes into target i in large writes (an encoder's small
    // chunks are gathered), and the target is finished; the file is never held whole.
    void Stage(size_t target, const std::function<void(const ByteSink&)>& produce);

    // Writes the direct targets, then renames every staged file into place. A failure
    // part-way leaves the files renamed so far (the message says how many) and removes the rest.
    void Commit();
    // Removes every staged file and the folders Prepare made. Safe to call more than once.
    void Abort();

    size_t size() const { return targets_.size(); }
    const std::string& Path(size_t target) const { return targets_[target].path; }

    // Aborts every OutputFiles alive in the process; for a stop (its handler or the deadline), which ends the
    // process next: a thread that then wants to stage or rename waits for that end. Returns
    // false when one had already been committed in full, so that the outputs are in place.
    static bool AbortAll();
    // Bytes written so far into pipes, devices and descriptors (standard output), which an
    // abort cannot take back.
    static uint64_t BytesWrittenStraight();

private:
    enum class Kind { NewFile, ReplaceFile, Direct, StandardOutput };
    struct Target {
        std::string option, path, note;
        Kind kind = Kind::NewFile;
        std::string final;      // the file renamed onto or opened: links resolved
        std::string identity;   // "dev:inode" of an existing file, else the normalised path
        mode_t mode = 0;        // of the file once in place
        std::string temporary;  // staged name, empty until the first Write
        int fd = -1;
        int descriptor = -1;  // StandardOutput: the descriptor written (1 for "-")
        bool finished = false;
        bool dropped = false;
        std::vector<uint8_t> bytes;  // direct targets: written at the commit
        std::unique_ptr<std::mutex> writing = std::make_unique<std::mutex>();
    };
    std::string Describe(const Target& t) const;
    void Resolve(Target& t);
    void CheckNameLengths(const Target& t) const;
    void MakeFolders();
    void OpenStaged(Target& t);
    void CloseStaged(Target& t);
    void AbortLocked(bool closeFiles);

    std::vector<Target> targets_;
    std::vector<std::string> madeFolders_;  // in the order made: parents first
    std::mutex mutex_;                      // staged names, folders, committed_, aborted_
    bool prepared_ = false;
    bool committed_ = false;
    bool aborted_ = false;
    bool stopped_ = false;  // aborted by a stop: the process is ending
};

}  // namespace flatten
