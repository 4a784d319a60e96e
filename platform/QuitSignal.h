#pragma once

namespace nrv::platform
{
// Makes SIGINT and SIGTERM ask the JUCE application to quit on the message thread, so the
// normal shut-down sequence runs. Call once the message loop exists.
void InstallQuitOnSignal();
} // namespace nrv::platform
