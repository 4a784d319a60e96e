/*
 * Reports the pointer's button state and screen position, from a replaceable source function or,
 * while none is set, from JUCE's main mouse source.
 */
#include "uilibrary/widgets/extended/cables/CablePointer.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
CablePointerSource gSource = nullptr;

CablePointerState MainMouseSource()
{
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    return {source.getCurrentModifiers().isAnyMouseButtonDown(), source.getScreenPosition()};
}
} // namespace

void SetCablePointerSource(CablePointerSource source)
{
    gSource = source;
}

CablePointerState GetCablePointerState()
{
    // Chosen anew at each call, so a replaced source counts from the next reading.
    return gSource != nullptr ? gSource() : MainMouseSource();
}
} // namespace Velmora::JuceVelmoraLib
