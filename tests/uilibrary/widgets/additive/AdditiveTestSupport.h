#pragma once

#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/additive/AdditiveWidgets.h"

#include <string>

namespace nrv::test
{
// The parameters of the additive widgets' tests:
//   0       active partial, 13 items;   1-12 selected flags;  13-24 dim values;  25-36 lit values;
//   200-203 keyboard range, 128 items;  300-427 ruler notes, 128 items;  428-429 ruler extras;
//   500-547 waveform amplitudes and phases.
inline std::string AdditiveParameterFile()
{
    std::string notes = "<item_list name=\"notes\">";
    for (int n = 0; n < 128; ++n)
        notes += "<item text=\"" + std::to_string(n) + "\"/>";
    notes += "</item_list><item_list name=\"partials\">";
    for (int n = 0; n <= 12; ++n)
        notes += "<item text=\"" + std::to_string(n) + "\"/>";
    notes += "</item_list>";
    return notes + R"(
        <param name="Active" paramid="0"><item_list name="partials"/></param>
        <param name="Selected" from_paramid="1" nb_paramid="12"/>
        <param name="Dim" from_paramid="13" nb_paramid="12"/>
        <param name="Lit" from_paramid="25" nb_paramid="12"/>
        <param name="Range" from_paramid="200" nb_paramid="4"><item_list name="notes"/></param>
        <param name="Note" from_paramid="300" nb_paramid="130"><item_list name="notes"/></param>
        <param name="Wave" from_paramid="500" nb_paramid="48"/>)";
}

// `multi-param` over the ids first to last.
inline std::string IdRange(int first, int last)
{
    return R"(multi-param="PARAM_IDX" param-idx-min=")" + std::to_string(first) + R"(" param-idx-max=")" +
           std::to_string(last) + "\"";
}

inline const char* kAdditivePrelude = R"(<constants><string name="PARAM_IDX" value=""/></constants>)";

// Builds views with the base, extended and additive sets registered over the parameters above.
class AdditiveWidgetTest : public ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Velmora::JuceVelmoraLib::RegisterAdditiveWidgets();
        Parameters(AdditiveParameterFile());
    }

    // A new view holding `components`; false when the build failed.
    bool BuildAdditive(const std::string& components)
    {
        NewView();
        return BuildView(kAdditivePrelude, components);
    }

    // Moves the mouse over a point of the root (or presses it there): the X pointer, which
    // hover checks read, and the event the window receives.
    void Pointer(int x, int y, bool down = false)
    {
        juce::Desktop::setMousePosition(root->localPointToGlobal(juce::Point<int>(x, y)));
        const juce::ModifierKeys modifiers =
            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys::noModifiers;
        root->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                          {static_cast<float>(x), static_cast<float>(y)}, modifiers,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
};
} // namespace nrv::test
