#pragma once
// The user's own folders as the program uses them, each looked up through the program's known
// folders (never through JUCE's, which reads the user's folder list as it finds it), what the
// lookup passed over logged.

#include <juce_core/juce_core.h>

namespace nrv
{
// The user's documents folder, where the import and export choosers start. juce::File() when it
// cannot be named, which is logged with why.
juce::File DocumentsFolder();
} // namespace nrv
