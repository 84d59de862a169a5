#pragma once

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace velquist::test {

// What a real agent sent, recorded from a run against a stand-in model and kept under
// tests/data/agents/<agent>-<version>/, as the JSON document read from `relativePath` there.
inline nlohmann::json recordedInput(const std::string& relativePath)
{
    const std::string path = std::string(VELQUIST_TEST_DATA_DIR) + "/agents/" + relativePath;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "no recording at " << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return nlohmann::json::parse(bytes.str(), nullptr, false);
}

} // namespace velquist::test
