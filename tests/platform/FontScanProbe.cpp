// JUCE's font scan in a process of its own, as the program meets it when it starts: JUCE makes its
// list of fonts once per process, at the first call, from the font folders of JUCE_FONT_PATH (or
// of fonts.conf when that is unset).
//   juce_font_scan_probe <output> [folder...]: calls juce::Font::findAllTypefaceNames, then
//   juce::Typeface::scanFolderForFonts for each folder given, and writes each line JUCE's logger
//   is given to <output>. Exits 0 when the scan ended, 3 when the log went on past any scan's
//   (a walk that never ends), 2 when <output> cannot be written.
#include "platform/Utf8.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Far more than any scan the tests make logs.
constexpr int kLineBound = 1000;

class LinesToFile final : public juce::Logger
{
public:
    explicit LinesToFile(const std::string& path)
        : mOut(path, std::ios::binary | std::ios::trunc)
    {
    }

    bool Good() const { return mOut.good(); }

private:
    void logMessage(const juce::String& message) override
    {
        mOut << message.toStdString() << '\n' << std::flush;
        if (++mLines > kLineBound)
            std::_Exit(3);
    }

    std::ofstream mOut;
    int mLines = 0;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    LinesToFile lines(argv[1]);
    if (!lines.Good())
        return 2;
    juce::Logger::setCurrentLogger(&lines);
    juce::Font::findAllTypefaceNames();
    for (int i = 2; i < argc; ++i)
        juce::Typeface::scanFolderForFonts(juce::File(nrv::text::TextFromBytes(argv[i])));
    juce::Logger::setCurrentLogger(nullptr);
    return 0;
}
