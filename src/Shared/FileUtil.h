#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist {

// The outcome of a file operation: empty `error` means success.
struct FileResult
{
    std::string error;
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// A bounded read of a regular file. Only `missing` may be treated as "no content yet"; a file that
// exists but cannot be read must be left alone.
struct FileRead
{
    enum class Status { ok, missing, unreadable, notRegular, tooLarge };
    Status status = Status::missing;
    std::string bytes;
    std::string error;
    bool ok() const { return status == Status::ok; }
};

namespace FileUtil {

// Reads a regular file of at most `maxBytes`. Opened without blocking, so a FIFO or device named
// by mistake is refused rather than waited on.
FileRead read(const std::filesystem::path& path, std::size_t maxBytes = 64 * 1024 * 1024);

// Replaces `path` with `bytes` so that readers see the old or the new content, never a mix: a
// temporary file beside the target is written, flushed, given a mode and renamed over it. The mode
// is the existing file's, or `newFileMode` for a new file; our own state files pass
// `ModePolicy::force` to always get it.
enum class ModePolicy { keepExisting, force };
// What a symlink at `path` means. A user's configuration may be a link into a dotfiles folder, so
// it is followed and the link survives. A backup replaces the link itself, never the file it names.
// Our own files are never written through a link: the link is moved aside like a corrupt file and
// a regular file takes its place.
enum class LinkPolicy { follow, replaceLink, moveLinkAside };
FileResult writeAtomically(const std::filesystem::path& path, const std::string& bytes,
                           mode_t newFileMode = 0600, ModePolicy policy = ModePolicy::keepExisting,
                           LinkPolicy links = LinkPolicy::follow);

// The outcome of `replaceIfUnchanged`.
struct Replacement
{
    enum class Status {
        replaced, // our bytes are in place, over what they were made from
        changed,  // someone saved the file meanwhile: their version is in place and ours is gone
        missing,  // the file was removed meanwhile; nothing was created
        failed,   // nothing of ours is in place; `error` says why
    };
    Status status = Status::failed;
    std::string error;
};
// The moments of a replacement at which a test makes another writer save the file.
enum class ReplaceStep { beforeSwap, afterSwap, afterPutBack };
using ReplaceHook = std::function<void(ReplaceStep)>;
// Puts `bytes` in place of the file `path` names (following links, keeping its mode) provided it
// still holds `expected`, the bytes the new ones were made from. A save by anyone else, by rename or
// in place, that lands before ours is never lost: it is found after the swap and put back, and the
// result is `changed`, for the caller to redo its edit on what they saved. (A program that opened
// the file before the swap and writes into it only after the comparison writes into the replaced
// file, as it would after any save by rename; no swap can see a write that has not happened yet.)
Replacement replaceIfUnchanged(const std::filesystem::path& path, const std::string& bytes,
                               const std::string& expected, const ReplaceHook& hook = {});

// One of our own files in the support folder: mode 0600, never written through a symlink.
FileResult writeOwnFile(const std::filesystem::path& path, const std::string& bytes);

// The path a symlink chain finally names (the path itself when it is no link); relative links
// are resolved against their folder. Stops after 40 hops.
std::filesystem::path resolveSymlinks(const std::filesystem::path& path);

// Whether `path` names (through any links) a regular file this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

// Creates `path` (and missing parents) so that the final folder has mode 0700.
FileResult ensurePrivateDirectory(const std::filesystem::path& path);

// The steps of a move that copies, at which a test stops it as a crash would.
enum class MoveStep {
    copying,  // half of a file is copied (repeated for every file)
    copied,   // the copy is whole under its temporary name
    placed,   // the copy is in place under its own name
    setAside, // the original is renamed aside, to be removed
};
using MoveHook = std::function<void(MoveStep)>;

struct CopyOptions
{
    // Names at the top of a folder that are not copied.
    std::vector<std::string> skip = {};
    // A link at the top that names a folder is copied as that folder's contents.
    bool followTopLink = false;
    MoveHook hook = {};
};

// Copies the file, link or folder `from` to `to`, which must not exist: the copy is made and
// flushed under a temporary name beside `to` (`partialCopyOf`), then put in place by one rename, so
// `to` never names half a copy. A copy cut short before is removed first.
FileResult copyWhole(const std::filesystem::path& from, const std::filesystem::path& to,
                     const CopyOptions& options = {});
std::filesystem::path partialCopyOf(const std::filesystem::path& to);

// Removes what was copied whole elsewhere: renamed aside (`movedAsideOf`) in one step, then
// removed, so a crash never leaves half of it under its name.
FileResult removeMoved(const std::filesystem::path& from, const MoveHook& hook = {});
std::filesystem::path movedAsideOf(const std::filesystem::path& from);

// Moves a file or folder. Within a file system that is one rename; across two it is `copyWhole`,
// then `removeMoved`. A crash at any moment leaves `from` whole, or `to` whole, or both.
FileResult move(const std::filesystem::path& from, const std::filesystem::path& to,
                const MoveHook& hook = {});

// Finishes a `move` a crash cut short: what it left half made or half removed goes, and when both
// `from` and `to` are present with the same contents (the copy was put in place, the original not
// removed yet) the original is removed. True when that happened.
bool resumeMove(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether two files, links or folders (recursively) hold the same.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b);

// How many kept-aside copies of one file stay; the oldest goes to make room for a new one, so
// the latest bad bytes are always kept.
inline constexpr int kKeptAsideCopies = 5;

// Renames an unreadable or unparsable file to "<name>.corrupt" (or ".corrupt.N" when taken) so a
// later save does not write over what the user may still want. Returns the new path, empty on
// failure.
std::filesystem::path moveAside(const std::filesystem::path& path);

// Whether `name` is a temporary that `writeAtomically` makes for a file named `target`: a dot, the
// target's name, ".tmp-" and the six characters mkstemp chooses. Nothing else matches.
bool isTemporaryName(const std::string& name, const std::string& target);

// Removes the temporaries that killed writers of `target` left beside it, however old. Only for
// callers that know no writer of `target` is at work (they hold its lock, or it is ours alone).
void removeTemporariesOf(const std::filesystem::path& target);

} // namespace FileUtil
} // namespace velquist
