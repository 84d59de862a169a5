#include "Core/EvictedSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

using namespace velquist;

TEST(EvictedSessionsTest, KeepsTheNewestUpToItsCapacity)
{
    EvictedSessions evicted(4);
    EXPECT_FALSE(evicted.contains("a"));
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        evicted.remember(id);
    EXPECT_EQ(evicted.size(), 4u);
    for (const char* id : {"a", "b"})
        EXPECT_FALSE(evicted.contains(id)) << id;
    for (const char* id : {"c", "d", "e", "f"})
        EXPECT_TRUE(evicted.contains(id)) << id;

    // Remembered again, an id is the newest; forgotten and remembered, its old place does not
    // take it away when that place is reused.
    evicted.remember("c");
    evicted.forget("d");
    evicted.remember("d");
    evicted.remember("g");
    evicted.remember("h");
    EXPECT_FALSE(evicted.contains("e"));
    EXPECT_FALSE(evicted.contains("f"));
    for (const char* id : {"c", "d", "g", "h"})
        EXPECT_TRUE(evicted.contains(id)) << id;
}

// Churn against a plain list of the same rule (an id is kept while fewer than `capacity` ids were
// remembered after it and it was not forgotten): every lookup agrees, whatever the removals did
// to the table's probe runs.
TEST(EvictedSessionsTest, AgreesWithAListUnderChurn)
{
    constexpr std::size_t capacity = 64;
    EvictedSessions evicted(capacity);
    std::deque<std::pair<std::string, std::size_t>> expected; // with the count of its remembering
    std::size_t remembered = 0;
    std::mt19937 random(7);
    const auto kept = [&](const std::string& id) {
        return std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == id; });
    };
    for (int step = 0; step < 20'000; ++step) {
        const std::string id = "claude:" + std::to_string(random() % 200);
        if (const auto at = kept(id); at != expected.end())
            expected.erase(at);
        if (random() % 3 == 0) {
            evicted.forget(id);
        } else {
            evicted.remember(id);
            expected.emplace_back(id, remembered++);
            while (!expected.empty() && expected.front().second + capacity < remembered)
                expected.pop_front();
        }
        ASSERT_EQ(evicted.size(), expected.size()) << step;
        for (int probe = 0; probe < 200; probe += 7) {
            const std::string other = "claude:" + std::to_string(probe);
            ASSERT_EQ(evicted.contains(other), kept(other) != expected.end()) << step << " " << other;
        }
    }
}

TEST(EvictedSessionsTest, RemembersACrowdFarPastTheLiveBound)
{
    EvictedSessions evicted(131'072);
    for (int i = 0; i < 48'000; ++i)
        evicted.remember("codex:" + std::to_string(i));
    int missing = 0;
    for (int i = 0; i < 48'000; ++i)
        missing += !evicted.contains("codex:" + std::to_string(i));
    EXPECT_EQ(missing, 0);
    int strangers = 0;
    for (int i = 0; i < 48'000; ++i)
        strangers += evicted.contains("gemini:" + std::to_string(i));
    EXPECT_EQ(strangers, 0);
}
