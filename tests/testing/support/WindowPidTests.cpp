// Before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "testing/support/WindowPid.h"

#include <unistd.h>

namespace
{
using nrv::testsupport::ScopedXErrorTrap;
using nrv::testsupport::WindowPid;

class WindowPidTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            GTEST_SKIP() << "no display";
        // Xlib's own handler, which ends the process on any error, as in the programs that use the
        // lookup.
        XSetErrorHandler(nullptr);
    }

    void TearDown() override
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }

    Window MakeWindow(bool withPid, bool destroyed)
    {
        const Window window = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
        if (withPid)
        {
            const long pid = ::getpid();
            XChangeProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (destroyed)
            XDestroyWindow(mDisplay, window);
        XSync(mDisplay, False);
        return window;
    }

    Display* mDisplay = nullptr;
};

TEST_F(WindowPidTest, OwnerOfLiveGoneAndUnmarkedWindows)
{
    struct Case
    {
        const char* what;
        bool withPid;
        bool destroyed;
        long expected;
    };
    const Case cases[] = {
        {"marked window", true, false, ::getpid()},
        {"window without the property", false, false, -1},
        // Another program's window that went between the listing and the lookup.
        {"window gone", true, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPid(mDisplay, MakeWindow(c.withPid, c.destroyed)), c.expected) << c.what;
}

TEST_F(WindowPidTest, TrapsNestAndCountOnlyTheirOwnErrors)
{
    const Window gone = MakeWindow(false, true);
    ScopedXErrorTrap outer(mDisplay);
    {
        ScopedXErrorTrap inner(mDisplay);
        XMapWindow(mDisplay, gone);
        EXPECT_TRUE(inner.Failed());
    }
    {
        ScopedXErrorTrap later(mDisplay);
        EXPECT_FALSE(later.Failed());
    }
    // Once the inner traps are gone the outer one still catches.
    XUnmapWindow(mDisplay, gone);
    EXPECT_TRUE(outer.Failed());
}
} // namespace
