#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace nrv::test
{
// A locale whose decimal mark is a comma, as a user's may be (scripts/setup.sh generates them);
// nullptr when the machine has none.
inline const char* CommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
        if (const locale_t locale = newlocale(LC_ALL_MASK, name, nullptr))
        {
            const bool comma = std::strcmp(nl_langinfo_l(RADIXCHAR, locale), ",") == 0;
            freelocale(locale);
            if (comma)
                return name;
        }
    return nullptr;
}

// The process's locale for the scope, as JUCE's key handler sets it.
class ProcessLocale
{
public:
    explicit ProcessLocale(const char* name) : mBefore(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, name); }
    ~ProcessLocale() { std::setlocale(LC_ALL, mBefore.c_str()); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

private:
    std::string mBefore;
};

// The faults of readings made while the process's locale moves: their count and the first.
struct LocaleFlipFaults
{
    int count = 0;
    std::string first;
};

// Makes `readings` readings on another thread while this one sets the process's locale to `comma`
// and back, as JUCE's key handler does around each key press. A reading is given its index and
// returns its fault, empty when it read right.
inline LocaleFlipFaults ReadWhileTheLocaleFlips(const char* comma, const std::function<std::string(int)>& reading,
                                                int readings = 3000)
{
    constexpr int kMaxFlips = 10000000;
    std::atomic<bool> flipping{false};
    std::atomic<bool> done{false};
    LocaleFlipFaults faults;
    std::thread reader(
        [&]
        {
            // Readings start once the locale is moving.
            while (!flipping.load())
                std::this_thread::yield();
            for (int i = 0; i < readings; ++i)
            {
                const std::string fault = reading(i);
                if (fault.empty())
                    continue;
                if (faults.count++ == 0)
                    faults.first = fault;
            }
            done = true;
        });
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (int flips = 0; flips < kMaxFlips && !done.load(); ++flips)
    {
        std::setlocale(LC_ALL, comma);
        std::setlocale(LC_ALL, "C");
        flipping = true;
    }
    flipping = true;
    reader.join();
    std::setlocale(LC_ALL, before.c_str());
    return faults;
}
} // namespace nrv::test

// Skips visibly on a machine without a comma locale; fails in CI, whose setup makes one.
#define NRV_NEED_COMMA_LOCALE(name)                                                                  \
    const char* name = nrv::test::CommaLocale();                                                     \
    if (name == nullptr)                                                                             \
    {                                                                                                \
        if (std::getenv("CI") != nullptr)                                                            \
            FAIL() << "no locale with a comma as decimal mark: scripts/setup.sh generates de_DE.UTF-8"; \
        GTEST_SKIP() << "no locale with a comma as decimal mark (scripts/setup.sh generates de_DE.UTF-8)"; \
    }
