// Arbitrary bytes, made into a code document's text as the log view makes its queued lines, read by
// the log view's tokeniser from the start: never a crash, every line a level from 0 to 6, and the
// whole document consumed.
#include "uilibrary/widgets/LoggerOutputView.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Velmora::JuceVelmoraLib::LoggerOutputView;
    juce::CodeDocument document;
    document.replaceAllContent(LoggerOutputView::DocumentText(reinterpret_cast<const char*>(data), size));
    LoggerOutputView::CodeTok tokeniser;
    juce::CodeDocument::Iterator source(document);
    const int total = document.getNumCharacters();
    int tokens = 0;
    while (source.getPosition() < total)
    {
        const int before = source.getPosition();
        const int level = tokeniser.readNextToken(source);
        if (level < 0 || level > 6 || source.getPosition() <= before || ++tokens > total)
            std::abort();
    }
    return 0;
}
