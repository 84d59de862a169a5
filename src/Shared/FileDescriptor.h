#pragma once

#include <unistd.h>

namespace velquist {

// The one owner of an open POSIX descriptor: closed when the owner goes, so an early return
// cannot leak it, and handed on only by moving or `release()`, so nothing closes it twice. Costs
// an int and allocates nothing: the hook client holds its socket in one.
class FileDescriptor
{
  public:
    constexpr FileDescriptor() noexcept = default;
    // Takes `fd` as it comes from open(), socket() and the like: a negative one owns nothing.
    constexpr explicit FileDescriptor(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}
    ~FileDescriptor() { closeNow(); }

    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    constexpr int get() const noexcept { return m_fd; }
    constexpr bool valid() const noexcept { return m_fd >= 0; }
    constexpr explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it: the caller owns it now.
    constexpr int release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Closes what is held and takes `fd` (none by default).
    void reset(int fd = -1) noexcept
    {
        if (fd == m_fd)
            return;
        closeNow();
        m_fd = fd < 0 ? -1 : fd;
    }

  private:
    void closeNow() noexcept
    {
        // Linux frees the number even when close() is interrupted: a second close could shut a
        // descriptor another thread has just been given, so it is never retried.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

} // namespace velquist
