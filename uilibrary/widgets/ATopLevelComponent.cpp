/*
 * Shows a panel centred over its parent, with an overlay component beneath it that covers the
 * parent and takes the clicks beside the panel. Create reads the behaviour from XML.
 * UpdateAfterChildrenLoading must run once the panel sits in its parent, as it stores mParent and
 * attaches the overlay there; Open needs both to place them. Escape and clicks on the overlay lead
 * to Close, each if its flag allows it.
 */
#include "uilibrary/widgets/ATopLevelComponent.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"

namespace Velmora::JuceVelmoraLib
{
ATopLevelComponent::ATopLevelComponent(const std::string& name, bool closeOnClick, bool closeOnEscape)
    : SmartComponent(name)
    , ISmartComponentListener(name)
    , mTransparentPanel(name + "_TransparentPanel")
    , mCloseOnClick(closeOnClick)
    , mCloseOnEscape(closeOnEscape)
{
    mTransparentPanel.SetBackgroundColour(juce::Colours::transparentWhite);
    mTransparentPanel.AddListener(this);
    mTransparentPanel.SetClickOnMouseDown(true);
}

ATopLevelComponent::~ATopLevelComponent()
{
    // Done in the body, while the overlay member still exists.
    mTransparentPanel.RemoveListener(this);
}

ATopLevelComponent* ATopLevelComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const std::string elementName(element->name(), element->name_size());
    // Looks at the element together with its predefined style; an attribute found in neither
    // counts as false.
    const auto flag = [&](const char* attribute)
    {
        const DeclarativeUI::XmlAttribute* found = DeclarativeUI::GetStyledAttribute(attribute, element, style);
        return found != nullptr && xml_tools::GetBoolAttribute(found, elementName);
    };
    const bool closeOnClick = flag("close-on-click");
    const bool closeOnEscape = flag("close-on-escape");
    const bool darkening = flag("darkening-parent");
    auto panel = std::make_unique<ATopLevelComponent>(name, closeOnClick, closeOnEscape);
    panel->SetDarkBackground(darkening);
    // Ownership passes to the caller.
    return panel.release();
}

void ATopLevelComponent::SetDarkBackground(bool dark)
{
    mTransparentPanel.SetBackgroundColour(dark ? juce::Colours::black.withAlpha(0.5f)
                                               : juce::Colours::transparentWhite);
}

void ATopLevelComponent::UpdateAfterChildrenLoading()
{
    // The cast gives null both for a missing parent and for one of another type, so both throw.
    auto* parent = dynamic_cast<DeclarativeUI::SmartComponent*>(getParentComponent());
    if (parent == nullptr)
        NRV_THROW("The parent component of toplevel " + getName().toStdString() + " should be a smartcomponent");
    mParent = parent;
    mParent->addChildComponent(&mTransparentPanel, -1);
}

void ATopLevelComponent::Open(const std::string& text)
{
    if (mParent != nullptr)
    {
        // Measured at each opening, so a resized parent is covered again. A 300 by 200 panel in an
        // 800 by 600 parent lands at 250, 200.
        mTransparentPanel.setBounds(0, 0, mParent->getWidth(), mParent->getHeight());
        mTransparentPanel.setVisible(true);
        setTopLeftPosition(mParent->getWidth() / 2 - getWidth() / 2, mParent->getHeight() / 2 - getHeight() / 2);
    }
    SmartComponent::Open(text);
    // The overlay is raised above its siblings first; always-on-top then keeps the panel above the
    // overlay.
    if (mParent != nullptr)
        mTransparentPanel.toFront(false);
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    // Without the keyboard focus, Escape would not reach keyPressed.
    grabKeyboardFocus();
}

void ATopLevelComponent::Close(const std::string& text)
{
    // A visible overlay would go on catching the parent's clicks.
    mTransparentPanel.setVisible(false);
    SmartComponent::Close(text);
}

bool ATopLevelComponent::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && mCloseOnEscape)
    {
        Close("");
        return true;
    }
    return false;
}

void ATopLevelComponent::onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent&)
{
    if (source != &mTransparentPanel)
        return;
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kInfo, "Click on transparent panel ",
                                         mTransparentPanel.getName().toStdString());
    if (mCloseOnClick)
        Close("");
}
} // namespace Velmora::JuceVelmoraLib
