#include "platform/CLocale.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace nrv::platform
{
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

double CStrtod(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

float CStrtof(const char* text, char** end)
{
    return strtof_l(text, end, CLocale());
}

int CSnprintf(char* buffer, std::size_t size, const char* format, ...)
{
    // glibc has no snprintf_l: the thread's locale is the C one for the call.
    const CLocaleScope cLocale;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}
} // namespace nrv::platform
