/*
 * Paints the card in its own coordinates: paint() moves the origin to CardOrigin() and then lays
 * down background, outline, divider, logo, texts and border, later pieces covering earlier ones.
 * The two texts are built again on each paint by the static getters, while the decoded logo is
 * kept in mLogo. A mouse press or a key press ends the display through setVisible(false), and
 * nothing here makes the panel visible again.
 */
#include "app/shell/main/AboutPanel.h"

#include "app/core/Utilities.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/Look.h"

namespace nrv
{
namespace
{
// Parts of the version that the version text does not carry.
constexpr const char* kBetaNumber = "0";
constexpr const char* kBuildNumber = "667";
constexpr const char* kRevision = "72b9784";

constexpr float kCorner = 6.0f;
} // namespace

AboutPanel::AboutPanel()
    : juce::GroupComponent({}, {})
{
    setInterceptsMouseClicks(true, false);
}

juce::Point<int> AboutPanel::CardOrigin(int width, int height)
{
    // The cast drops the fraction toward zero: a panel 1001 wide gives 701 * 0.5 = 350.5 and so
    // 350, and one 200 wide gives -50.
    return {static_cast<int>((width - kCardWidth) * 0.5), static_cast<int>((height - kCardHeight) * 0.5)};
}

juce::String AboutPanel::GetCreditsText()
{
    return "Norvane\n\n"
           "Settings, templates and firmware for the Velmora family of USB-MIDI controllers "
           "and synthesizers.\n\n"
           "Design and development: the Norvane team.\n\n"
           "Made with JUCE.";
}

juce::String AboutPanel::MakeVersionText(const juce::String& version, const juce::String& beta,
                                         const juce::String& build, const juce::String& revision,
                                         const juce::String& date, const juce::String& time)
{
    juce::String text = "Norvane " + version;
    // An empty beta and "0" both leave the suffix out; version "1.3.1" with beta "3" gives
    // "Norvane 1.3.1 BETA 3".
    if (beta.isNotEmpty() && beta != "0")
        text << " BETA " << beta;
    text << "\n";
    if (build.isNotEmpty())
        text << "Build " << build << " ";
    text << "Revision: " << revision << "\nBuild date: " << date << " " << time << "\n";
    return text;
}

juce::String AboutPanel::GetVersionText()
{
    // The date and time are those of this file's own compilation, so a build that does not
    // recompile it keeps the earlier ones.
    return MakeVersionText(GetApplicationVersionText(), kBetaNumber, kBuildNumber, kRevision, __DATE__, __TIME__);
}

void AboutPanel::mouseDown(const juce::MouseEvent&)
{
    setVisible(false);
}

bool AboutPanel::keyPressed(const juce::KeyPress&)
{
    setVisible(false);
    // Marks the key as used, so that JUCE does not pass it on to the parent components.
    return true;
}

void AboutPanel::paint(juce::Graphics& g)
{
    const auto origin = CardOrigin(getWidth(), getHeight());
    g.setOrigin(origin);

    g.setColour(findColour(Look::panelBackgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, float(kCardWidth), float(kCardHeight), kCorner);

    getLookAndFeel().drawGroupComponentOutline(g, kCardWidth, kCardHeight, "ABOUT", juce::Justification::centred,
                                               *this);

    // A dark line with a light one just below it looks engraved; it is drawn before the logo,
    // which then covers its middle.
    g.setColour(juce::Colour(0x33000000));
    g.fillRect(2, 73, 297, 1);
    g.setColour(juce::Colour(0x33FFFFFF));
    g.fillRect(1, 74, 297, 1);

    const juce::Rectangle<float> circle(108.0f, 31.0f, 85.0f, 85.0f);
    // Decoded when the card is first painted: most sessions never open it.
    if (!mLogo.isValid())
        mLogo = GetEmbeddedImage(0);
    if (mLogo.isValid())
    {
        // Puts the old clip region back at the end of the block; otherwise the texts below would
        // be cut away by the circle.
        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addEllipse(circle);
        g.reduceClipRegion(clip);
        // Leaves out a 2 pixel border on each side of the source image.
        g.drawImage(mLogo, 108, 31, 85, 85, 2, 2, mLogo.getWidth() - 4, mLogo.getHeight() - 4);
    }
    // The gradient runs from y 73 to 74, so the ring is dark in its upper half and light in its
    // lower half, matching the divider.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x33000000), 0.0f, 73.0f, juce::Colour(0x33FFFFFF), 0.0f,
                                           74.0f, false));
    g.drawEllipse(circle, 1.25f);

    g.setOpacity(1.0f);
    g.setColour(findColour(juce::GroupComponent::textColourId));
    g.setFont(juce::Font(15.0f, juce::Font::plain));
    // The area ends at 124 + 227 = 351, where the version text starts; the scale of 1.0 forbids
    // squeezing the letters.
    g.drawFittedText(GetCreditsText(), 1, 124, 298, 227, juce::Justification::centredTop, 1000, 1.0f);

    g.setColour(findColour(Look::aboutVersionTextColourId));
    g.setFont(juce::Font(14.0f, juce::Font::plain));
    g.drawFittedText(GetVersionText(), 10, 351, 280, 48, juce::Justification::left, 3, 0.0f);

    Look::DrawRectOutline(g, 0.0f, 0.0f, float(kCardWidth), float(kCardHeight), kCorner, 1.0f,
                          findColour(Look::panelOutlineColourId));
}
} // namespace nrv
