/*
 * Builds and draws a panel with its own title bar and close button. Create reads the title and its
 * height from the XML element, the constructor makes the button and listens to it, and
 * UpdateAfterChildrenLoading places the button and hands it over as a child. That step also stores
 * the title height as a share of the window height, from which painting later sizes the bar.
 */
#include "uilibrary/widgets/AWindow.h"

#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/widgets/Button.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
juce::Colour Skin(const char* name)
{
    return AColour::GetInstance()->GetColour(name);
}
} // namespace

AWindow::AWindow(const std::string& name, const std::string& title, int titleHeight)
    : ATopLevelComponent(name, false, false)
    , mTitle(title)
    , mTitleHeight(titleHeight)
    , mOwnedCloseButton(std::make_unique<Button>(name + "_Close", false))
    , mCloseButton(mOwnedCloseButton.get())
{
    mCloseButton->setSize(40, 40);
    // This character lies in Unicode's private use area, so what it shows depends on the font set
    // on the next line.
    mCloseButton->SetText(juce::String::charToString(static_cast<juce::juce_wchar>(0xE905)).toStdString());
    mCloseButton->SetFont(AFont::GetInstance()->GetFont("Velmora.ttf"));
    mCloseButton->SetTextColour(Skin("window-title-text"));
    mCloseButton->SetBackgroundColour(Skin("window-title-bg"));
    SetBackgroundColour(Skin("window-bg"));
    mCloseButton->AddListener(this);
}

AWindow::~AWindow()
{
    mCloseButton->RemoveListener(this);
}

AWindow* AWindow::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::StyledElement styled(element, context);
    const DeclarativeUI::XmlAttribute* title = styled.Required("window-title", __FILE__, __LINE__);
    int titleHeight = 26;
    // The expression's result is cut to a whole number, so 30.8 gives 30.
    if (const DeclarativeUI::XmlAttribute* height = styled.Find("title-height"))
        titleHeight = static_cast<int>(ArithmeticExpression::Evaluate(
            DeclarativeUI::ReplaceAliases(std::string(height->value(), height->value_size()), context.mConstants),
            context.mVariables));
    return new AWindow(
        name, DeclarativeUI::ReplaceAliases(std::string(title->value(), title->value_size()), context.mConstants),
        titleHeight);
}

void AWindow::UpdateAfterChildrenLoading()
{
    ATopLevelComponent::UpdateAfterChildrenLoading();
    // Set until the first pass releases it, so a repeated call does not add the button twice.
    if (mOwnedCloseButton != nullptr)
    {
        addAndMakeVisible(mCloseButton);
        // The same margin serves top and right: a title height of 60 gives (60 - 40) / 2 = 10,
        // which puts the button at 450, 10 in a window 500 wide.
        const int margin = (mTitleHeight - mCloseButton->getHeight()) / 2;
        mCloseButton->setTopLeftPosition(getWidth() - mCloseButton->getWidth() - margin, margin);
        AddChildComponent(mOwnedCloseButton.release());
    }
    // A window without height keeps a bar of the title height.
    mTitleRatio = getHeight() > 0 ? static_cast<float>(mTitleHeight) / static_cast<float>(getHeight()) : 0.0f;
}

int AWindow::GetTitleBarHeight() const
{
    if (mTitleRatio <= 0.0f)
        return mTitleHeight;
    // A title of 26 in a window 416 high gives the ratio 0.0625, so at a height of 832 the bar is
    // 52.
    return static_cast<int>(static_cast<float>(getHeight()) * mTitleRatio);
}

void AWindow::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    const int bar = GetTitleBarHeight();
    const int width = getWidth();
    g.setColour(Skin("window-title-bg"));
    g.fillRect(0, 0, width, bar);
    g.setColour(Skin("window-title-text-inactive"));
    g.fillRect(juce::Rectangle<float>(16.0f, static_cast<float>(bar), static_cast<float>(width - 32), 1.0f));
    ApplyFontTo(g);
    g.setColour(Skin("window-title-text"));
    g.drawText(nrv::text::TextFromBytes(mTitle), 0, 0, width, bar, juce::Justification::centred, false);
}

void AWindow::onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event)
{
    // The close click ends here and is not passed to the base, which handles clicks from other
    // sources.
    if (source != nullptr && dynamic_cast<Button*>(source) == mCloseButton)
    {
        Close("");
        return;
    }
    ATopLevelComponent::onSmartComponentClicked(source, event);
}
} // namespace Velmora::JuceVelmoraLib
