#pragma once

namespace nrv::platform
{
// Makes SIGINT and SIGTERM ask the JUCE application to quit on the message thread, as the
// window's close button does (systemRequestedQuit): the application may ask first, and the
// normal shut-down sequence runs. Call once the message loop exists.
void InstallQuitOnSignal();

// Wakes the message loop through the same descriptor, asking nothing. JUCE's loop reads its quit
// flag only after a round in which it saw something handled, and a modal loop run inside that
// round can leave it seeing nothing; once quit() has been called nothing more can be posted, so
// without a wake the loop would sleep until the next display event. Call after quit().
void WakeMessageLoop();
} // namespace nrv::platform
