/*
 * Checks how an exception builds its text from message, place and line, how the throw macro fills
 * in the place, and how a timer turns clock ticks into units and log lines. The timing test
 * replaces the system clock with a counter it steps by hand, so elapsed values are exact. That
 * clock is global: it goes in before the first timer is made and is taken out at the end.
 */
#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "platform/Process.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using Velmora::CException;
using Velmora::CTiming;

TEST(Exception, TextNamesMessageLocationAndLine)
{
    EXPECT_STREQ(CException("Hierarchy is automatically assigned if there is subitems", "nrv::Item::Item", 90).what(),
                 "Hierarchy is automatically assigned if there is subitems(nrv::Item::Item::Line 90)");
    EXPECT_STREQ(CException("", "f", -3).what(), "(f::Line -3)");
    EXPECT_STREQ(CException("m", "", 1).what(), "m(::Line 1)");

    std::unique_ptr<CException> original = std::make_unique<CException>("copied", "x", 2);
    const CException copy(*original);
    // The copy must hold its own text, since the original is gone before what() is read.
    original.reset();
    EXPECT_STREQ(copy.what(), "copied(x::Line 2)");
}

namespace nrv::test_ns
{
struct Thrower
{
    explicit Thrower(int) { NRV_THROW("[Bulk] bad entry"); }
};
} // namespace nrv::test_ns

TEST(Exception, ThrowMacroGivesTheQualifiedFunctionName)
{
    try
    {
        nrv::test_ns::Thrower thrower(1);
        FAIL();
    }
    catch (const std::exception& error)
    {
        // Only the start is compared, so the test does not depend on the line number of the throw.
        EXPECT_EQ(std::string(error.what()).rfind("[Bulk] bad entry(nrv::test_ns::Thrower::Thrower::Line ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(nrv::QualifiedFunctionName("std::vector<int> nrv::Device::Get(int) const"), "nrv::Device::Get");
}

namespace
{
std::int64_t gClockNow = 0;
std::int64_t SteppedClock()
{
    return gClockNow;
}
} // namespace

TEST(Timing, ElapsedUnitsAndTheLineAtDestruction)
{
    nrv::platform::SetSystemTimeSource(&SteppedClock);
    gClockNow = 1'000'000;
    nrv::test::CaptureStdout captured;
    CLog* log = CSingleton<CLog>::GetInstance();
    {
        CTiming micro("micro", false);
        gClockNow += 25;
        // One tick is 100 ns: 25 ticks are 2.5 micros, cut to 2.
        EXPECT_EQ(micro.GetElapsed(), 2);
        EXPECT_EQ(micro.GetUnit(), "micros");
    }
    {
        CTiming fast("fast");
        gClockNow += 9999;
        // 9999 ticks are just under a millisecond and are cut to 0, not rounded up.
        EXPECT_EQ(fast.GetElapsed(), 0);
    }
    // "timing" is not configured: threshold 3 hides the notice lines.
    EXPECT_EQ(captured.Text().find("fast :"), std::string::npos);

    const juce::File conf = nrv::test::DataRoot().getChildFile("log.conf");
    nrv::test::WriteFile(conf, "timing notice\n");
    log->ReadConfiguration(conf.getFullPathName().toStdString(), "");
    {
        CTiming timer("CreateValueMap");
        gClockNow += 120000;
        EXPECT_EQ(timer.GetElapsed(), 12);
        gClockNow += 10000; // the destructor covers the whole life, not the last query
    }
    EXPECT_NE(captured.Text().find("| timing          | notice | CreateValueMap : 13 ms\n"), std::string::npos)
        << captured.Text();
    nrv::platform::SetSystemTimeSource(nullptr);
}
