#include "basictools/NumberReaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

using namespace Velmora::Numbers;

namespace
{
// The exception type and text a reader throws for a text; empty when it reads.
template <typename Read>
std::string Failure(Read read)
{
    try
    {
        read();
    }
    catch (const std::invalid_argument& error)
    {
        return std::string("invalid_argument: ") + error.what();
    }
    catch (const std::out_of_range& error)
    {
        return std::string("out_of_range: ") + error.what();
    }
    return "";
}
} // namespace

TEST(NumberReaders, StrictReadersAcceptWhatTheStandardOnesDo)
{
    std::size_t consumed = 0;
    EXPECT_EQ(ToInt("  -7px", &consumed), -7);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(ToInt("+12"), 12);
    EXPECT_EQ(ToInt("7fffffff", nullptr, 16), 2147483647);
    EXPECT_EQ(ToULong("ff", nullptr, 16), 255ul);
    EXPECT_EQ(ToULong("0x1F", nullptr, 16), 31ul);
    EXPECT_EQ(ToULong("4294967295"), 4294967295ul);
    // A negative number wraps on 32 bits, as the descriptions' platform did.
    EXPECT_EQ(ToULong("-1"), 4294967295ul);
    EXPECT_FLOAT_EQ(ToFloat("1.5e2kHz", &consumed), 150.0f);
    EXPECT_EQ(consumed, 5u);
}

TEST(NumberReaders, StrictReadersFailWithTheirOwnTexts)
{
    const struct
    {
        std::function<void()> read;
        const char* failure;
    } cases[] = {
        {[] { ToInt("abc"); }, "invalid_argument: invalid stoi argument"},
        {[] { ToInt(""); }, "invalid_argument: invalid stoi argument"},
        {[] { ToInt("2147483648"); }, "out_of_range: stoi argument out of range"},
        {[] { ToInt("-2147483649"); }, "out_of_range: stoi argument out of range"},
        {[] { ToULong("x"); }, "invalid_argument: invalid stoul argument"},
        {[] { ToULong("4294967296"); }, "out_of_range: stoul argument out of range"},
        {[] { ToULong("100000000", nullptr, 16); }, "out_of_range: stoul argument out of range"},
        {[] { ToULong("-4294967296"); }, "out_of_range: stoul argument out of range"},
        {[] { ToFloat("."); }, "invalid_argument: invalid stof argument"},
        {[] { ToFloat("1e39"); }, "out_of_range: stof argument out of range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Failure(c.read), c.failure);
}

TEST(NumberReaders, LenientReadersTakeTheLeadingNumberOrZero)
{
    EXPECT_EQ(Atoi("12abc"), 12);
    EXPECT_EQ(Atoi("abc"), 0);
    EXPECT_EQ(Atoi("99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(Atof(" 2.5x"), 2.5);
    EXPECT_DOUBLE_EQ(Atof("x"), 0.0);
    EXPECT_EQ(StrtolBase0("0x10"), 16);
    EXPECT_EQ(StrtolBase0("010"), 8);
    EXPECT_EQ(StrtolBase0("-9z"), -9);
    EXPECT_EQ(StrtolBase0("z"), 0);
}

// A leading unsigned decimal number as C reads one; a sign other than "+" or no digit is none.
TEST(NumberReaders, ReadLeadingUnsignedTakesTheLeadingNumber)
{
    const struct
    {
        const char* text;
        bool read;
        std::uint64_t value;
    } cases[] = {
        {"41", true, 41},
        {" 41", true, 41},
        {"\t\n41", true, 41},
        {"41x", true, 41},
        {"+41 and more", true, 41},
        {"0", true, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"-1", false, 0},
        {"x41", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
    };
    for (const auto& c : cases)
    {
        std::uint64_t value = 7;
        EXPECT_EQ(Velmora::Numbers::ReadLeadingUnsigned(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : 7u) << c.text;
    }
}
