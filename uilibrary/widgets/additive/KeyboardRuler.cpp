/*
 * Draws a strip of 128 keys or velocity labels with glows, a highlight and marks on top.
 * OnParameterChanged copies values and item indices from the controllers into members, and
 * PaintComponent draws from those copies alone, so a parameter shows up only once a change for it
 * has been delivered. BeginEdit chooses the parameter whose index is highlighted, and EndEdit
 * drops the highlight together with the marks gathered so far.
 */
#include "uilibrary/widgets/additive/KeyboardRuler.h"

#include "app/core/Exception.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// White and black keys by pitch class, from C.
constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
} // namespace

// The order of the ids decides their role: the first 128 drive the glows by position, and later
// ones can only be marked or highlighted.
KeyboardRuler::KeyboardRuler(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds, bool velocityStyle, float keyboardHeight)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mKeyboardHeight(keyboardHeight)
    , mVelocityStyle(velocityStyle)
{
    // The split below steps 128 entries into the vector, so a shorter one has to be refused first.
    if (parameterIds.size() < kNoteCount)
        NRV_THROW("[KeyboardRuler] at least 128 parameters are needed");
    mNoteIds.assign(parameterIds.begin(), parameterIds.begin() + kNoteCount);
    mExtraIds.assign(parameterIds.begin() + kNoteCount, parameterIds.end());
    RegisterSlot("kbdruler_beginEdit", 1, DeclarativeUI::SlotFunction<int>([this](int id) { BeginEdit(id); }));
    // The id sent with the signal is ignored: ending one edit clears the highlight and the marks
    // of every parameter, just as the slot without arguments does.
    RegisterSlot("kbdruler_endEdit", 1, DeclarativeUI::SlotFunction<int>([this](int) { EndEdit(); }));
    RegisterSlot("kbdruler_endEditAll", 0, DeclarativeUI::SlotFunction<>([this] { EndEdit(); }));
}

KeyboardRuler::~KeyboardRuler() = default;

KeyboardRuler* KeyboardRuler::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = AdditiveFactory::Parameters(
        element, name, context, kNoteCount, "[KeyboardRuler] at least 128 parameters are needed");
    const DeclarativeUI::XmlAttribute* style = element->first_attribute("style");
    const bool velocity = style != nullptr && std::string(style->value(), style->value_size()) == "velocity";
    float height = 0.1f;
    // The height attribute is evaluated for the keyboard style only; a velocity ruler keeps 0.1 of
    // the component's height.
    if (!velocity)
    {
        const DeclarativeUI::XmlNode* predefined = DeclarativeUI::ApplyPredefinedStyle(
            element->first_attribute("predefined-style"), context.mPredefinedStyles);
        if (const DeclarativeUI::XmlAttribute* attribute =
                DeclarativeUI::GetStyledAttribute("keyboard_height", element, predefined))
            height = static_cast<float>(ArithmeticExpression::Evaluate(
                DeclarativeUI::ReplaceAliases(std::string(attribute->value(), attribute->value_size()),
                                              context.mConstants),
                context.mVariables));
    }
    return new KeyboardRuler(name, generator, parameters.mParameterIds, velocity, height);
}

void KeyboardRuler::BeginEdit(int parameterId)
{
    // The id is stored first because OnParameterChanged compares against it to set the highlight.
    // This way the current value is highlighted at once, before the parameter moves.
    mEditedId = parameterId;
    OnParameterChanged(parameterId);
}

void KeyboardRuler::EndEdit()
{
    // mItemIndices keeps its entries: the marks are drawn by walking mChanged, so an index without
    // an entry there is not drawn.
    mChanged.clear();
    mEditedId = 0;
    mHighlighted = -1;
    repaint();
}

// Refusing every point makes JUCE pass mouse events on to whatever lies beneath the ruler.
bool KeyboardRuler::hitTest(int, int)
{
    return false;
}

void KeyboardRuler::OnParameterChanged(int parameterId)
{
    const auto note = std::find(mNoteIds.begin(), mNoteIds.end(), parameterId);
    if (note != mNoteIds.end())
    {
        mActivity[static_cast<std::size_t>(note - mNoteIds.begin())] = GetParameterController(parameterId)->GetValue();
        repaint();
    }
    // A note id goes on past this test, so a note that changes gets a mark and can be highlighted
    // as well as glow. Only ids in neither list stop here.
    if (note == mNoteIds.end() && std::find(mExtraIds.begin(), mExtraIds.end(), parameterId) == mExtraIds.end())
        return;
    const int index = GetParameterController(parameterId)->GetDiscreteIndex();
    mItemIndices[parameterId] = index;
    // Entries are only ever added, always on the left edge of their key.
    mChanged[parameterId] = true;
    if (parameterId == mEditedId)
        mHighlighted = index;
    repaint();
}

void KeyboardRuler::PaintComponent(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The key width stays fractional to keep positions from drifting. At width 1000 it is 7.8125,
    // so key 127 starts at 992; steps of 7 whole pixels would put it at 889.
    const float k = static_cast<float>(w) / static_cast<float>(kNoteCount);
    const int s = AdditiveFactory::Pixel(static_cast<double>(h) * mKeyboardHeight);
    const int t = h - s;
    const juce::Colour foreground = GetForegroundColour();

    g.fillAll(GetBackgroundColour());
    g.setColour(juce::Colours::white);
    g.fillRect(0, t, w, s);

    if (!mVelocityStyle)
    {
        // Truncation can leave a gap between neighbouring keys, where the white fill of the strip
        // shows through.
        const int keyWidth = static_cast<int>(k);
        for (int n = 0; n < kNoteCount; ++n)
        {
            g.setColour(kBlackKey[n % 12] ? juce::Colours::black : juce::Colours::white);
            g.fillRect(static_cast<int>(static_cast<float>(n) * k), t, keyWidth, s);
        }
        if (mHighlighted >= 0)
        {
            g.setColour(foreground);
            g.fillRect(AdditiveFactory::Pixel(static_cast<double>(mHighlighted) * k), t, keyWidth, s);
        }
    }
    else
    {
        g.setFont(juce::Font());
        g.setColour(foreground);
        const int labelWidth = static_cast<int>(8.0f * k);
        for (int i = 0; i <= 120; i += 8)
        {
            // The label of the block holding the highlighted value gives way to the exact number:
            // for 61 the label 56 is left out and 61 is drawn at its own position.
            if (mHighlighted >= i && mHighlighted < i + 8)
                continue;
            g.drawText(std::to_string(i), static_cast<int>(static_cast<float>(i / 8) * 8.0f * k), t, labelWidth, s,
                       juce::Justification::bottomLeft, true);
        }
        if (mHighlighted >= 0)
            g.drawText(std::to_string(mHighlighted), AdditiveFactory::Pixel(static_cast<double>(mHighlighted) * k), t,
                       labelWidth, s, juce::Justification::bottomLeft, true);
    }

    const float r = k / 2.0f;
    for (int u = 0; u < kNoteCount; ++u)
    {
        const float a = mActivity[static_cast<std::size_t>(u)];
        int c = 0;
        if (!mVelocityStyle)
        {
            // Here the value only switches the glow on and does not change its strength; the key
            // is given by u. The negated test also skips a NaN.
            if (!(a > 0.0f))
                continue;
            c = static_cast<int>(static_cast<float>(u) * k + r);
        }
        else
        {
            // In this style the value is itself the position, whichever note it belongs to: 0.5
            // gives 0.5 * 127 + 0.5 = 64, so the glow stands over velocity 64.
            const int m = AdditiveFactory::Pixel(static_cast<double>(a) * 127.0 + 0.5);
            if (m <= 0)
                continue;
            c = AdditiveFactory::Pixel(static_cast<double>(m) * k + r);
        }
        const float centre = static_cast<float>(c);
        // The glow fades with the square of the distance from its edge. With r 5 and centre 605 it
        // covers columns 601 to 609, with alpha 1 at 605, 0.36 at 603 and 0.04 at 601. At width 0
        // the range is empty, so the division by r is not reached.
        for (int x = static_cast<int>(centre - r + 1.0f); x < static_cast<int>(centre + r); ++x)
        {
            const float f = (r - std::abs(static_cast<float>(x) - centre)) / r;
            g.setColour(foreground.withAlpha(f * f));
            g.drawVerticalLine(x, 0.5f, static_cast<float>(h));
        }
    }

    // The marks take the colour the drawing above left set.
    for (const auto& [id, leftEdge] : mChanged)
    {
        // OnParameterChanged stores an index along with each mark, so the mark stands at the
        // latest item of its parameter, at x 600 for item 60 with keys 10 wide.
        const auto found = mItemIndices.find(id);
        const int index = found != mItemIndices.end() ? found->second : 0;
        const int x = AdditiveFactory::Pixel(static_cast<double>(index) * k) + (leftEdge ? 0 : static_cast<int>(k));
        g.drawVerticalLine(x, 0.0f, static_cast<float>(h));
    }
}
} // namespace Velmora::JuceVelmoraLib
