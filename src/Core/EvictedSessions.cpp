#include "Core/EvictedSessions.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>

namespace velquist {

EvictedSessions::EvictedSessions(std::size_t capacity)
    : m_slotBits(static_cast<unsigned>(
          std::countr_zero(std::bit_ceil(std::clamp<std::size_t>(capacity, 2, 1 << 24)))))
{
}

std::uint64_t EvictedSessions::fingerprint(std::string_view id) const
{
    // libstdc++'s string hash mixes all 64 bits; the top ones make the fingerprint, never 0.
    const std::uint64_t print = std::uint64_t{std::hash<std::string_view>{}(id)} >> m_slotBits;
    return print == 0 ? 1 : print;
}

std::size_t EvictedSessions::locate(std::uint64_t print) const
{
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t index = print & mask;; index = (index + 1) & mask) {
        const std::uint64_t entry = m_table[index];
        if (entry == 0)
            return m_table.size();
        if (entry >> m_slotBits == print)
            return index;
    }
}

bool EvictedSessions::contains(std::string_view id) const
{
    return !m_table.empty() && locate(fingerprint(id)) != m_table.size();
}

void EvictedSessions::remember(std::string_view id)
{
    if (m_table.empty()) {
        // Made at the first eviction: most users never have one.
        m_ring.assign(std::size_t{1} << m_slotBits, 0);
        m_table.assign(m_ring.size() * 2, 0);
    }
    forget(id);
    const std::uint64_t print = fingerprint(id);
    if (const std::uint64_t oldest = m_ring[m_next]; oldest != 0) {
        erase(locate(oldest));
        --m_count;
    }
    m_ring[m_next] = print;
    const std::size_t mask = m_table.size() - 1;
    std::size_t index = print & mask;
    while (m_table[index] != 0)
        index = (index + 1) & mask;
    m_table[index] = print << m_slotBits | m_next;
    m_next = (m_next + 1) & (m_ring.size() - 1);
    ++m_count;
}

void EvictedSessions::forget(std::string_view id)
{
    if (m_table.empty())
        return;
    const std::size_t index = locate(fingerprint(id));
    if (index == m_table.size())
        return;
    m_ring[m_table[index] & (m_ring.size() - 1)] = 0;
    erase(index);
    --m_count;
}

void EvictedSessions::erase(std::size_t index)
{
    // Linear probing without tombstones: the entries after the gap move back into it wherever
    // their home lies at or before it, so every lookup still finds them before an empty entry.
    const std::size_t mask = m_table.size() - 1;
    std::size_t gap = index;
    for (std::size_t next = (gap + 1) & mask; m_table[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = (m_table[next] >> m_slotBits) & mask;
        if (((next - home) & mask) >= ((next - gap) & mask)) {
            m_table[gap] = m_table[next];
            gap = next;
        }
    }
    m_table[gap] = 0;
}

} // namespace velquist
