#pragma once

namespace Velmora::TorvikRodaru
{
// What the librarian controller asks of the program that opened it: the main window's activity
// indicators and its firmware label. Called on the message thread.
class ILibrarianOwner
{
public:
    virtual ~ILibrarianOwner() = default;

    // The incoming-activity indicator.
    virtual void FlashMidiIn() = 0;
    // The outgoing-activity indicator.
    virtual void FlashMidiOut() = 0;
    virtual void RefreshFirmwareLabel() = 0;
};
} // namespace Velmora::TorvikRodaru
