#include "Shared/FileUtil.h"

#include "Shared/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velquist::FileUtil {

namespace fs = std::filesystem;

namespace {

std::string describe(const std::string& what, const fs::path& path, int error)
{
    return what + " " + path.string() + ": " + std::strerror(error);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool isMkstempCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Temporary files of earlier writes of `target` that were killed before their rename. A fresh one
// may belong to a writer still at work and stays unless `olderThan` is zero.
void removeTemporaries(const fs::path& target, std::chrono::seconds olderThan)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string targetName = target.filename().string();
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().string(), targetName))
            continue;
        std::error_code statError;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), statError)) || statError)
            continue;
        const auto modified = fs::last_write_time(it->path(), statError);
        if (!statError && now - modified >= olderThan)
            fs::remove(it->path(), statError);
    }
}

// A temporary file beside its target, written, flushed and given its mode; or why it could not be.
struct Temporary
{
    fs::path path;
    std::string error;
};

Temporary writeTemporary(const fs::path& path, const std::string& bytes, mode_t mode)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + name + "...".
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp-";
    name += "XXXXXX";
    std::string pattern = (folder / name).string();
    FileDescriptor file(::mkstemp(pattern.data()));
    if (!file)
        return {{}, describe("cannot create a temporary file in", folder, errno)};
    const int fd = file.get();
    const fs::path temporary(pattern);
    auto fail = [&](const std::string& what) {
        const int saved = errno;
        file.reset();
        ::unlink(temporary.c_str());
        return Temporary{{}, describe(what, path, saved)};
    };
    if (!writeAll(fd, bytes.data(), bytes.size()))
        return fail("cannot write");
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the mode of");
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    // Closed by hand: on some file systems only close() reports that the bytes did not land.
    if (::close(file.release()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        return {{}, describe("cannot close", path, saved)};
    }
    return {temporary, {}};
}

// The mode a rewrite of `path` gets.
mode_t modeFor(const fs::path& path, mode_t newFileMode, ModePolicy policy)
{
    struct stat existing
    {
    };
    // lstat: with a link that is replaced, the mode to keep is not that of the file it names.
    if (policy == ModePolicy::keepExisting && ::lstat(path.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    return newFileMode;
}

// After a rename over `path`: stale temporaries go, and the rename is made durable.
void finishReplacing(const fs::path& path)
{
    // A minute-old temporary of this file has no writer left.
    removeTemporaries(path, std::chrono::minutes(1));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
}

// How often a replacement puts back saves that keep landing before it gives up.
constexpr int kPutBackSwaps = 4;

// Renames a replaced version of `target` held under `held` to the first free
// "<target>.velquist-conflict[.N]"; the new name, or empty when none could be had.
fs::path keepAside(const fs::path& held, const fs::path& target)
{
    for (int slot = 1; slot <= 100; ++slot) {
        fs::path kept = target;
        kept += slot == 1 ? std::string(".velquist-conflict") : ".velquist-conflict." + std::to_string(slot);
        // A hard link never replaces a name that exists; the temporary's name goes once it holds.
        if (::link(held.c_str(), kept.c_str()) == 0) {
            ::unlink(held.c_str());
            return kept;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// The largest file a move copies.
constexpr std::size_t kMaxCopiedFile = std::size_t(1) << 30;

void step(const MoveHook& hook, MoveStep at)
{
    if (hook)
        hook(at);
}

void syncFolder(const fs::path& folder)
{
    if (const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
}

// The names in `folder`, sorted; none when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(const fs::path& folder)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
        if (ec)
            return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    if (ec)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// Copies `from` to the new name `to` and flushes it: a file with its mode, a link as a link, a
// folder with everything in it (but the `skip` names at the top, and sockets or pipes, which hold
// nothing). At the top, a link to a folder is copied as the folder it names when `options` says so.
FileResult copyTree(const fs::path& from, const fs::path& to, const CopyOptions& options, bool top)
{
    std::error_code ec;
    fs::file_status status = fs::symlink_status(from, ec);
    if (!ec && top && options.followTopLink && fs::is_symlink(status))
        status = fs::status(from, ec);
    if (ec)
        return {"cannot copy " + from.string() + ": " + ec.message()};
    struct stat info
    {
    };
    if (::stat(from.c_str(), &info) != 0 && !fs::is_symlink(status))
        return {describe("cannot copy", from, errno)};
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
        if (ec)
            return {"cannot copy " + from.string() + ": " + ec.message()};
        return {};
    }
    if (fs::is_directory(status)) {
        // Writable while it fills; its own mode once full.
        if (::mkdir(to.c_str(), 0700) != 0)
            return {describe("cannot create", to, errno)};
        const auto names = namesIn(from);
        if (!names)
            return {"cannot list " + from.string()};
        for (const std::string& name : *names) {
            if (top && std::find(options.skip.begin(), options.skip.end(), name) != options.skip.end())
                continue;
            if (auto copied = copyTree(from / name, to / name, options, false); !copied)
                return copied;
        }
        ::chmod(to.c_str(), info.st_mode & 07777);
        syncFolder(to);
        return {};
    }
    if (!fs::is_regular_file(status))
        return {};
    const FileRead bytes = read(from, kMaxCopiedFile);
    if (!bytes.ok())
        return {bytes.error};
    FileDescriptor file(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 07777));
    if (!file)
        return {describe("cannot create", to, errno)};
    // In two halves, with the step between: a crash can cut a copy anywhere, and a test cuts it
    // inside the bytes.
    const std::size_t half = bytes.bytes.size() / 2;
    if (!writeAll(file.get(), bytes.bytes.data(), half))
        return {describe("cannot write", to, errno)};
    step(options.hook, MoveStep::copying);
    if (!writeAll(file.get(), bytes.bytes.data() + half, bytes.bytes.size() - half) ||
        ::fsync(file.get()) != 0)
        return {describe("cannot write", to, errno)};
    if (::close(file.release()) != 0)
        return {describe("cannot close", to, errno)};
    return {};
}

} // namespace

FileRead read(const fs::path& path, std::size_t maxBytes)
{
    FileRead result;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.get();
    if (!file) {
        result.status =
            errno == ENOENT || errno == ENOTDIR ? FileRead::Status::missing : FileRead::Status::unreadable;
        result.error = describe("cannot open", path, errno);
        return result;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = FileRead::Status::notRegular;
        result.error = path.string() + " is not a regular file";
        return result;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        result.status = FileRead::Status::tooLarge;
        result.error = path.string() + " is too large";
        return result;
    }
    // Read straight into the result, which has room for the size the file had plus one byte, so
    // the read that meets the end is usually the second; a file that grew meanwhile makes it
    // larger. No buffer on the stack: the hook client reads a file here on every run, and a large
    // frame costs it page faults.
    std::string& bytes = result.bytes;
    const std::size_t expected = std::min(static_cast<std::size_t>(info.st_size), maxBytes);
    bytes.resize(std::max<std::size_t>(expected + 1, 256));
    const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, limit));
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = FileRead::Status::unreadable;
            result.error = describe("cannot read", path, errno);
            bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        size += static_cast<size_t>(n);
        if (size > maxBytes) {
            result.status = FileRead::Status::tooLarge;
            result.error = path.string() + " is too large";
            bytes.clear();
            return result;
        }
    }
    bytes.resize(size);
    result.status = FileRead::Status::ok;
    return result;
}

fs::path resolveSymlinks(const fs::path& path)
{
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec)
            return current;
        fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

bool isExecutableFile(const fs::path& path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isTemporaryName(const std::string& name, const std::string& target)
{
    const std::string prefix = "." + target + ".tmp-";
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!isMkstempCharacter(name[i]))
            return false;
    }
    return true;
}

void removeTemporariesOf(const fs::path& target)
{
    removeTemporaries(target, std::chrono::seconds(0));
}

FileResult writeOwnFile(const fs::path& path, const std::string& bytes)
{
    return writeAtomically(path, bytes, 0600, ModePolicy::force, LinkPolicy::moveLinkAside);
}

FileResult writeAtomically(const fs::path& requested, const std::string& bytes, mode_t newFileMode,
                           ModePolicy policy, LinkPolicy links)
{
    std::error_code linkError;
    const bool isLink = fs::is_symlink(fs::symlink_status(requested, linkError));
    if (isLink && links == LinkPolicy::moveLinkAside && moveAside(requested).empty())
        return {"cannot move the link " + requested.string() + " aside"};
    const fs::path path = links == LinkPolicy::follow ? resolveSymlinks(requested) : requested;
    const Temporary temporary = writeTemporary(path, bytes, modeFor(path, newFileMode, policy));
    if (!temporary.error.empty())
        return {temporary.error};
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.path.c_str());
        return {describe("cannot replace", path, saved)};
    }
    finishReplacing(path);
    return {};
}

Replacement replaceIfUnchanged(const fs::path& requested, const std::string& bytes,
                               const std::string& expected, const ReplaceHook& hook)
{
    using Status = Replacement::Status;
    const fs::path path = resolveSymlinks(requested);
    const Temporary temporary = writeTemporary(path, bytes, modeFor(path, 0600, ModePolicy::keepExisting));
    if (!temporary.error.empty())
        return {Status::failed, temporary.error};
    const char* const held = temporary.path.c_str();
    const auto step = [&hook](ReplaceStep at) {
        if (hook)
            hook(at);
    };
    step(ReplaceStep::beforeSwap);
    // No check before a rename can tell that nobody renames over the file between the check and
    // the rename. So the two are swapped in one step, and what came out is compared afterwards:
    // our bytes are in place only when what they replaced is what they were made from.
    if (::renameat2(AT_FDCWD, held, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        const int saved = errno;
        if (saved == ENOENT) {
            ::unlink(held);
            return {Status::missing, path.string() + " was removed while it was written"};
        }
        if (saved != EINVAL && saved != ENOSYS) {
            ::unlink(held);
            return {Status::failed, describe("cannot replace", path, saved)};
        }
        // A file system that cannot swap two names (some network and FUSE ones) gets the check
        // just before a plain rename: a rename by someone else between the two still wins over
        // theirs there, and nowhere else.
        if (const FileRead current = read(path); !current.ok() || current.bytes != expected) {
            ::unlink(held);
            return {Status::changed, path.string() + " changed while it was written"};
        }
        if (::rename(held, path.c_str()) != 0) {
            const int error = errno;
            ::unlink(held);
            return {Status::failed, describe("cannot replace", path, error)};
        }
        finishReplacing(path);
        return {Status::replaced, {}};
    }
    step(ReplaceStep::afterSwap);
    // What the swap took out sits under the temporary's name. When it is not what was expected,
    // someone saved the file after it was read: their version goes back in place, and what that
    // second swap takes out must be ours. When it is not (yet another save landed meanwhile), that
    // newer save goes back in place in its turn; the older save it replaced is kept aside rather
    // than dropped, since it may hold an edit the newer one lacks.
    std::string expectedOut = expected;
    std::string placed = bytes;
    for (int swap = 0;; ++swap) {
        const FileRead out = read(held);
        if (out.ok() && out.bytes == expectedOut) {
            if (swap < 2) {
                // The bytes our edit was made from (kept in its backup), or our own new bytes.
                ::unlink(held);
            } else if (const fs::path kept = keepAside(temporary.path, path); kept.empty()) {
                ::unlink(held);
            }
            finishReplacing(path);
            return swap == 0 ? Replacement{Status::replaced, {}}
                             : Replacement{Status::changed, path.string() + " changed while it was written"};
        }
        if (swap == kPutBackSwaps) {
            // Saves keep landing: whatever came out last is kept rather than deleted.
            const fs::path kept = keepAside(temporary.path, path);
            return {Status::failed, path.string() +
                                        " kept changing while it was written; a version that "
                                        "was replaced meanwhile is kept in " +
                                        (kept.empty() ? temporary.path : kept).string()};
        }
        if (::renameat2(AT_FDCWD, held, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
            const fs::path kept = keepAside(temporary.path, path);
            return {Status::failed, describe("cannot put back the version saved meanwhile of", path, errno) +
                                        "; it is kept in " + (kept.empty() ? temporary.path : kept).string()};
        }
        step(ReplaceStep::afterPutBack);
        expectedOut = std::move(placed);
        placed = out.ok() ? out.bytes : std::string();
    }
}

FileResult ensurePrivateDirectory(const fs::path& path)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {describe("cannot create", path, errno)};
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {path.string() + " is not a folder"};
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return {describe("cannot set the mode of", path, errno)};
    return {};
}

fs::path partialCopyOf(const fs::path& to)
{
    return to.parent_path() / ("." + to.filename().string() + ".velquist-partial");
}

fs::path movedAsideOf(const fs::path& from)
{
    return from.parent_path() / ("." + from.filename().string() + ".velquist-moved");
}

FileResult copyWhole(const fs::path& from, const fs::path& to, const CopyOptions& options)
{
    const fs::path partial = partialCopyOf(to);
    std::error_code ec;
    // What a copy cut short left: never a name anyone reads.
    fs::remove_all(partial, ec);
    if (auto copied = copyTree(from, partial, options, true); !copied) {
        fs::remove_all(partial, ec);
        return copied;
    }
    step(options.hook, MoveStep::copied);
    // One rename puts the whole copy in place, and never over something that appeared meanwhile.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST || (error != EINVAL && error != ENOSYS) ||
            ::rename(partial.c_str(), to.c_str()) != 0) {
            fs::remove_all(partial, ec);
            return {describe("cannot put the copy in place at", to,
                             error == EINVAL || error == ENOSYS ? errno : error)};
        }
    }
    syncFolder(to.parent_path());
    step(options.hook, MoveStep::placed);
    return {};
}

FileResult removeMoved(const fs::path& from, const MoveHook& hook)
{
    // Renamed aside first: a crash while removing leaves no half folder under the old name, and
    // the next start removes what is left aside.
    const fs::path aside = movedAsideOf(from);
    std::error_code ec;
    fs::remove_all(aside, ec);
    if (::rename(from.c_str(), aside.c_str()) != 0)
        return {describe("cannot remove", from, errno)};
    step(hook, MoveStep::setAside);
    fs::remove_all(aside, ec);
    if (ec)
        return {"cannot remove " + aside.string() + " after copying it: " + ec.message()};
    return {};
}

FileResult move(const fs::path& from, const fs::path& to, const MoveHook& hook)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    if (errno != EXDEV)
        return {describe("cannot move", from, errno)};
    if (auto copied = copyWhole(from, to, {.hook = hook}); !copied)
        return copied;
    return removeMoved(from, hook);
}

bool resumeMove(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(partialCopyOf(to), ec);
    fs::remove_all(movedAsideOf(from), ec);
    if (!fs::exists(fs::symlink_status(from, ec)) || !fs::exists(fs::symlink_status(to, ec)) ||
        !sameContents(from, to))
        return false;
    return removeMoved(from, {}).ok();
}

bool sameContents(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const auto first = fs::symlink_status(a, ec);
    const auto second = fs::symlink_status(b, ec);
    if (ec || first.type() != second.type())
        return false;
    if (fs::is_symlink(first))
        return fs::read_symlink(a, ec) == fs::read_symlink(b, ec) && !ec;
    if (fs::is_regular_file(first)) {
        const FileRead left = read(a, kMaxCopiedFile);
        const FileRead right = read(b, kMaxCopiedFile);
        return left.ok() && right.ok() && left.bytes == right.bytes;
    }
    if (!fs::is_directory(first))
        return true; // a socket or a pipe holds nothing
    const auto left = namesIn(a);
    const auto right = namesIn(b);
    if (!left || !right || *left != *right)
        return false;
    return std::all_of(left->begin(), left->end(),
                       [&](const std::string& name) { return sameContents(a / name, b / name); });
}

fs::path moveAside(const fs::path& path)
{
    // The first free name; with every name taken, the oldest copy makes room.
    fs::path chosen;
    fs::path oldest;
    fs::file_time_type oldestTime = fs::file_time_type::max();
    for (int slot = 1; slot <= kKeptAsideCopies; ++slot) {
        fs::path target = path;
        target += slot == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(slot);
        std::error_code ec;
        const auto status = fs::symlink_status(target, ec);
        if (!fs::exists(status)) {
            chosen = target;
            break;
        }
        const auto modified =
            fs::is_symlink(status) ? fs::file_time_type::min() : fs::last_write_time(target, ec);
        if (ec || modified < oldestTime) {
            oldestTime = ec ? fs::file_time_type::min() : modified;
            oldest = target;
        }
    }
    if (chosen.empty()) {
        std::error_code ec;
        if (oldest.empty() || !fs::remove(oldest, ec))
            return {};
        chosen = oldest;
    }
    if (::rename(path.c_str(), chosen.c_str()) == 0)
        return chosen;
    return {};
}

} // namespace velquist::FileUtil
