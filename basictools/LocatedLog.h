#pragma once

#include "app/core/Exception.h"
#include "app/core/Log.h"

// A log line that starts with where it was written: "File.cpp:42 [ ns::Class::Function ] " and
// then the message parts. The location is worked out only when the line will be written.
#define NRV_LOG_LOCATED(category, level, ...)                                                                 \
    do                                                                                                        \
    {                                                                                                         \
        CLog* nrvLocatedLog = CSingleton<CLog>::GetInstance();                                                \
        if (nrvLocatedLog->IsEnabled((category), (level)))                                                    \
            nrvLocatedLog->Log((category), (level), LogFileBaseName(__FILE__), ":", __LINE__, " [ ",          \
                               ::nrv::QualifiedFunctionName(__PRETTY_FUNCTION__), " ] ", __VA_ARGS__);        \
    } while (false)
