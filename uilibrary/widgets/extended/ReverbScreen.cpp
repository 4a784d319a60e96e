/*
 * Draws a wireframe box from two parameter values: the first scales it about the centre of the
 * component, the second sets how opaque its fill is. Create gathers the colour and ids, and the
 * constructor calls OnParameterChanged once so that the first paint already has values. After that
 * a notification refreshes the two cached floats and asks for a repaint, and PaintComponent works
 * from those floats and the current size alone.
 */
#include "uilibrary/widgets/extended/ReverbScreen.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
ReverbScreen::ReverbScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, juce::Colour colour)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mColour(colour)
{
    SetClickOnMouseDown(true);
    OnParameterChanged(mParameterIds[0]);
}

ReverbScreen::~ReverbScreen() = default;

ReverbScreen* ReverbScreen::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    // Mid grey, kept when neither the element nor its style gives a colour.
    juce::Colour colour(128, 128, 128);
    if (const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::StyledAttribute(element, style, "color"))
        colour = AColour::ParseColourValue(attribute, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // Two ids are asked for because OnParameterChanged indexes the first and second without
    // checking the count.
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 2, element, name);
    auto screen = std::make_unique<ReverbScreen>(name, generator, ids, colour);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *screen);
    return screen.release();
}

void ReverbScreen::OnParameterChanged(int)
{
    // Both values are read again whichever parameter changed, which is why the id is ignored.
    mRoomSize = GetParameterController(mParameterIds[0])->GetValue();
    mFill = GetParameterController(mParameterIds[1])->GetValue();
    repaint();
}

void ReverbScreen::PaintComponent(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // A room size of 0 draws the box at half the component's size, 1 at its full size.
    const double scale = (static_cast<double>(mRoomSize) + 1.0) * 0.5;
    const auto W = static_cast<int>(w * scale);
    const auto H = static_cast<int>(h * scale);
    // A tenth of the scaled size is set aside as depth. At 200 by 100 and full scale the front
    // face is 180 by 90 at (0, 10) and the back face 162 by 81 at (38, 0), so the back ends at the
    // right edge, 38 + 162 = 200.
    const auto dW = static_cast<int>(W * 0.1);
    const auto dH = static_cast<int>(H * 0.1);

    const int x0 = (w - W) / 2;
    const int y0 = (h - H) / 2 + dH;
    const int frontWidth = W - dW;
    const int frontHeight = H - dH;
    const auto x1 = static_cast<int>(static_cast<float>(frontWidth) * 0.10000002f + static_cast<float>(dW) +
                                     static_cast<float>((w - W) / 2));
    const int y1 = (h - H) / 2;
    const auto backWidth = static_cast<int>(frontWidth * 0.9);
    const auto backHeight = static_cast<int>(frontHeight * 0.9);

    const auto line = [](int ax, int ay, int bx, int by)
    {
        return juce::Line<float>(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
                                 static_cast<float>(by));
    };
    juce::Path box;
    box.addRectangle(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(frontWidth),
                     static_cast<float>(frontHeight));
    box.addRectangle(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(backWidth),
                     static_cast<float>(backHeight));
    // Four thin edges join the matching corners of the front and back faces.
    box.addLineSegment(line(x0, y0, x1, y1), 0.5f);
    box.addLineSegment(line(x0 + frontWidth, y0, x1 + backWidth, y1), 0.5f);
    box.addLineSegment(line(x0, y0 + frontHeight, x1, y1 + backHeight), 0.5f);
    box.addLineSegment(line(x0 + frontWidth, y0 + frontHeight, x1 + backWidth, y1 + backHeight), 0.5f);

    // A fill of 1 gives half opacity, so the outline drawn afterwards in the full colour still
    // stands out; 0 leaves only the wireframe.
    g.setColour(mColour.withAlpha(juce::jlimit(0.0f, 1.0f, 0.5f * mFill)));
    g.fillPath(box);
    g.setColour(mColour);
    g.strokePath(box, juce::PathStrokeType(1.0f));
}
} // namespace Velmora::JuceVelmoraLib
