/*
 * Feeds FastJson::parse and Json::parse the same texts and requires them to agree on success and,
 * when both succeed, on the value: escapes with surrogate pairs, the largest unsigned 64-bit
 * number, over-long integers, duplicate keys, nesting 256, 257 and 100000 deep, invalid UTF-8, and
 * cut, empty or trailing input.
 */
#include "Ingestion/FastJson.h"

#include <gtest/gtest.h>

using namespace velquist;

// The fast path must answer exactly as the ordinary parser does.
TEST(FastJsonTest, AgreesWithTheOrdinaryParser)
{
    const std::string deep(100000, '[');
    const std::string cases[] = {
        R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi \u00e9 \ud83d\ude00"}]}})",
        R"({"n":-12,"u":18446744073709551615,"f":1.5e3,"b":false,"z":null,"s":"a\/b\n"})",
        R"({"big":123456789012345678901234567890,"negative":-98765432109876543210})",
        R"({"dup":1,"dup":2})",
        R"([1,2,3])",
        "  {\"padded\":true}  ",
        std::string(256, '[') + std::string(256, ']'),
        std::string(257, '[') + std::string(257, ']'),
        deep,
        "{\"bad\":\"\xff\"}",
        "{\"cut\":",
        "",
        "nul",
        "{} trailing",
    };
    for (const auto& text : cases) {
        const auto fast = FastJson::parse(text);
        const auto ordinary = Json::parse(text);
        // Only the first 60 characters are printed, so the 100000-bracket case stays readable.
        ASSERT_EQ(fast.has_value(), ordinary.has_value()) << text.substr(0, 60);
        if (fast) {
            EXPECT_EQ(*fast, *ordinary) << text.substr(0, 60);
        }
    }
}
