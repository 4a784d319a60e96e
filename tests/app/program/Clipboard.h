#pragma once

#include <functional>
#include <string>

namespace nrv::test::program
{
// Pastes `text` as a desktop's clipboard hands it over: a connection and a window of its own own
// the clipboard (CLIPBOARD) while `paste` runs (the keys that paste, sent to the program), and
// hand the text to whoever asks for it as UTF-8 in one property. True once it was asked for and
// handed over; false when `paste` failed or nothing asked within the wait.
bool PasteFromClipboard(const std::string& text, const std::function<bool()>& paste);
} // namespace nrv::test::program
