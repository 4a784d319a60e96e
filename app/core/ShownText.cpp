#include "app/core/ShownText.h"

namespace nrv::text
{
juce::String Shown(const juce::String& text, int limit)
{
    auto end = text.getCharPointer();
    for (int i = 0; i < limit && !end.isEmpty(); ++i)
        ++end;
    if (end.isEmpty())
        return text;
    const int length = text.length();
    juce::String shown(text.getCharPointer(), end);
    shown << juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) << " (" << length << " characters)";
    return shown;
}
} // namespace nrv::text
