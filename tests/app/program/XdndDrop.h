#pragma once

#include <string>

namespace nrv::test::program
{
// Drops `uriList` (text/uri-list: one URI a line) at (x, y) of window `target`, as a file manager
// drops files, by the XDND protocol from a connection and a window of its own: enters, moves over
// the spot, hands the list over when the target asks for it, and drops. True once the target has
// said it is done with the drop (XdndFinished); false when it did not take part within the wait.
bool DropUrisWithXdnd(unsigned long target, int x, int y, const std::string& uriList);
} // namespace nrv::test::program
