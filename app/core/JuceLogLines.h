#pragma once
// What JUCE says through its logger on the program's behalf (a font file, the user's folder list
// or the display's settings it left out) goes into the program's log, as warnings of category
// "juce". JUCE speaks before the log is set up (it reads the display's settings as it starts):
// those lines are held until then.

namespace nrv
{
// Takes JUCE's logger, holding what it is told. Called once, before JUCE starts.
void HoldJuceLogLines();

// Logs the held lines, and every later one as it comes.
void PassJuceLogLinesToLog();
} // namespace nrv
