#include "platform/CLocale.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

using namespace nrv::platform;

namespace
{
// What the helpers make of a few numbers; empty when each is as the C locale has it.
std::string FaultOfEachNumber()
{
    char* end = nullptr;
    const char* text = "0.5;";
    if (CStrtod(text, &end) != 0.5 || end != text + 3)
        return "CStrtod read \"0.5;\" otherwise";
    text = " -2.25e1dB";
    if (CStrtof(text, &end) != -22.5f || end != text + 8)
        return "CStrtof read \" -2.25e1dB\" otherwise";
    errno = 0;
    if (CStrtod("1e400", nullptr) != HUGE_VAL || errno != ERANGE)
        return "CStrtod did not say 1e400 is out of range";
    char written[32];
    if (CSnprintf(written, sizeof written, "%.6f|%g", 0.5, 1.25) != 13 || std::string(written) != "0.500000|1.25")
        return std::string("CSnprintf wrote ") + written;
    return "";
}
} // namespace

// In the C locale and one whose decimal mark is a comma, the helpers read and write '.'.
TEST(CLocale, NumbersReadAndWriteWithAPointWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    for (const char* locale : {"C", comma, "C.UTF-8"})
    {
        const nrv::test::ProcessLocale scope(locale);
        EXPECT_EQ(FaultOfEachNumber(), "") << locale;
    }
    // The scope puts the thread back in the locale it had.
    const nrv::test::ProcessLocale scope(comma);
    char written[16];
    {
        const CLocaleScope cLocale;
        std::snprintf(written, sizeof written, "%.1f", 0.5);
        EXPECT_STREQ(written, "0.5");
    }
    std::snprintf(written, sizeof written, "%.1f", 0.5);
    EXPECT_STREQ(written, "0,5");
}

// One thread reads and writes numbers while another sets the process's locale to the user's and
// back, as JUCE's key handler does around each key press: every one is the same.
TEST(CLocale, NumbersReadTheSameWhileAnotherThreadSetsTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    const nrv::test::LocaleFlipFaults faults =
        nrv::test::ReadWhileTheLocaleFlips(comma, [](int) { return FaultOfEachNumber(); });
    EXPECT_EQ(faults.count, 0) << faults.first;
}
