#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velquist {

// The ids of sessions that went for want of room, the last `capacity` remembered, in memory fixed
// at the first one (24 bytes a place): a crowd of agents far past the live bound is remembered
// without a byte more per session ever seen. An id is kept as a fingerprint of its 64-bit hash
// (the bits the ring's slot number leaves), so two ids may, very rarely, read as one.
class EvictedSessions
{
  public:
    // `capacity` is rounded up to a power of two (at most 2^24).
    explicit EvictedSessions(std::size_t capacity);

    // Remembers `id` as the newest. An id is kept until `capacity` others were remembered after it
    // (or it is forgotten).
    void remember(std::string_view id);
    void forget(std::string_view id);
    bool contains(std::string_view id) const;
    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return std::size_t{1} << m_slotBits; }

  private:
    // A table entry: the fingerprint above the ring slot's bits; 0 is an empty entry.
    std::uint64_t fingerprint(std::string_view id) const;
    // The table index holding `fingerprint`, else the table's size.
    std::size_t locate(std::uint64_t fingerprint) const;
    void erase(std::size_t index);

    const unsigned m_slotBits;
    std::vector<std::uint64_t> m_ring;  // by age: the fingerprint each slot holds, 0 when free
    std::vector<std::uint64_t> m_table; // open addressing, at most half full
    std::size_t m_next = 0;
    std::size_t m_count = 0;
};

} // namespace velquist
