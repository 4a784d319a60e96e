#pragma once

#include <locale.h>

#include <cstddef>

// Numbers read and written as the C locale has them ('.' as the decimal mark), whatever the
// process's locale: JUCE's key handler sets it to the user's around each key press, and the C
// conversions of every thread follow it meanwhile. Every reader of outside numbers and every
// writer of decimals into files goes through these.
namespace nrv::platform
{
// The C locale, made once and never freed.
locale_t CLocale();

// std::strtod and std::strtof in the C locale: the same acceptance, end and errno.
double CStrtod(const char* text, char** end);
float CStrtof(const char* text, char** end);

// std::snprintf in the C locale.
int CSnprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Puts the calling thread in the C locale for the scope, for code that reads the locale itself.
class CLocaleScope
{
public:
    CLocaleScope() : mBefore(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(mBefore); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t mBefore;
};
} // namespace nrv::platform
