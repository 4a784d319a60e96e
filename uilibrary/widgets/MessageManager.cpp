/*
 * Shows short messages over a parent component, and a progress bar driven by a parameter. The
 * message line carries position, colours and font, while its banner and window are added to the
 * parent, so showing them does nothing until a parent is known. The bound variant holds a widget's
 * parameter, writes its id to its own parameter 0 on a timer, and refreshes the banner when
 * parameter 1 reports a change. The status bar keeps its progress in a field that the JUCE bar
 * reads by reference, and a timer removes the bar after completion.
 */
#include "uilibrary/widgets/MessageManager.h"

#include "app/core/Exception.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

MessageManager::MessageManager(const std::string& name)
    : SmartComponent(name)
    , ISmartComponentListener(name)
    , mMessageWindow(name + "_TopLevel", true, false)
    , mNotification(name + "_Notif")
{
    // Clicks on the line's own area pass through to what lies beneath; its child components can
    // still receive them.
    setInterceptsMouseClicks(false, true);
    using MessageManagerText = const std::string&;
    // The lambda makes a virtual call, so in the bound variant this slot reaches the override,
    // which drops the text while a source is held.
    RegisterSlot<MessageManagerText>(
        "show-msg-notif", 4,
        DeclarativeUI::SlotFunction<MessageManagerText>([this](MessageManagerText text) { ShowNotification(text); }));
    RegisterSlot<MessageManagerText>(
        "show-msg-window", 4,
        DeclarativeUI::SlotFunction<MessageManagerText>([this](MessageManagerText text) { ShowMessageWindow(text); }));
}

MessageManager::~MessageManager()
{
    stopTimer();
    if (mParent != nullptr)
    {
        // The banner and window are members of this object, not owned by the parent, so they leave
        // its child list before they are destroyed.
        mParent->removeChildComponent(&mNotification);
        mParent->removeChildComponent(&mMessageWindow);
    }
}

MessageManager* MessageManager::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    // Held by unique_ptr so that an exception while attributes are read frees the component;
    // release then hands ownership to the caller.
    std::unique_ptr<MessageManager> manager;
    if (element->first_node("multiple_params") != nullptr)
    {
        const DeclarativeUI::ParametersAttributes parameters =
            DeclarativeUI::GetParametersAttributes(element, name, context);
        manager = std::make_unique<MessageManagerControlled>(name, generator, parameters.mParameterIds);
    }
    else
    {
        manager = std::make_unique<MessageManager>(name);
    }
    SmartComponent::GetSmartComponentAttribute(element, manager.get(), context);
    return manager.release();
}

void MessageManager::Place()
{
    juce::Component* holder = getParentComponent();
    if (holder == nullptr)
    {
        // Taken out, or the parent is being deleted (a view deletes its components before the
        // builder deletes the line): the banner and window leave with the line, and the old parent
        // is never reached again. Its width still scales the text in the next parent.
        if (mParent != nullptr)
        {
            mLeftParentWidth = mParent->getWidth();
            mParent->removeChildComponent(&mNotification);
            mParent->removeChildComponent(&mMessageWindow);
            mParent = nullptr;
        }
        return;
    }
    auto* parent = dynamic_cast<SmartComponent*>(holder);
    if (parent == nullptr || parent == mParent)
        return;
    // Must be read before mParent is replaced. On a first placement it is -1, which leaves the
    // font ratio alone.
    const int previousWidth = mParent != nullptr ? mParent->getWidth() : mLeftParentWidth;
    if (mParent != nullptr)
    {
        mParent->removeChildComponent(&mNotification);
        mParent->removeChildComponent(&mMessageWindow);
    }
    // Keeps the text's pixel height across the move: 0.02 of an 800 px parent is 16 px, so a 400
    // px parent gets 0.04.
    if (previousWidth >= 0 && parent->getWidth() > 0)
        mFontRatio = static_cast<float>(previousWidth) * mFontRatio / static_cast<float>(parent->getWidth());
    mLeftParentWidth = -1;
    mParent = parent;
    mParent->addAndMakeVisible(mMessageWindow);
    // Added hidden, unlike the window; ShowBanner makes it visible.
    mParent->addChildComponent(mNotification);
    mMessageWindow.UpdateAfterChildrenLoading();
}

void MessageManager::parentHierarchyChanged()
{
    SmartComponent::parentHierarchyChanged();
    Place();
}

void MessageManager::UpdateAfterChildrenLoading()
{
    Place();
    if (mParent == nullptr)
        NRV_THROW("The parent component of toplevel " + getName().toStdString() + " should be a smartcomponent");
    mMessageWindow.setAlwaysOnTop(true);
    mNotification.setAlwaysOnTop(true);
    mNotification.SetBackgroundColour(GetBackgroundColour());
    mNotification.SetTextColour(GetSecondaryColour());
    mNotification.SetJustification(GetJustification());
    mNotification.SetFont(GetFont());
    // Ties text height to parent width: a 16 px font in an 800 px parent gives 0.02, so at 1200 px
    // the text is 24 px high. A zero width keeps the old ratio instead of dividing by zero.
    if (mParent->getWidth() > 0)
        mFontRatio = GetFont().getHeight() / static_cast<float>(mParent->getWidth());
}

void MessageManager::SetText(const std::string& text)
{
    mMessageWindow.SetText(text);
    mNotification.SetText(text);
}

void MessageManager::ShowBanner(const std::string& text)
{
    if (mParent == nullptr)
        return;
    SetText(text);
    const float height = static_cast<float>(mParent->getWidth()) * mFontRatio;
    const juce::Font font = GetFont();
    // The banner's bounds grow with its text: a 16 px font drawn at 24 px gives 1.5, so a line at
    // x 10 and 300 px wide puts the banner at 15, 450 px wide. The line's own bounds stay
    // unscaled, so repeated calls do not compound.
    const float scale = font.getHeight() > 0.0f ? height / font.getHeight() : 1.0f;
    auto scaled = [scale](int value) { return juce::roundToInt(static_cast<float>(value) * scale); };
    mNotification.setBounds(scaled(getX()), scaled(getY()), scaled(getWidth()), scaled(getHeight()));
    // After the bounds: the banner's font follows its own height from here on.
    mNotification.SetFont(font.withHeight(height));
    mNotification.setVisible(true);
    mNotification.toFront(false);
    mNotification.repaint();
}

void MessageManager::ShowNotification(const std::string& text)
{
    if (mParent == nullptr)
        return;
    ShowBanner(text);
    stopTimer();
}

void MessageManager::SetNotificationText(const std::string& text)
{
    ShowBanner(text);
}

void MessageManager::ShowMessageWindow(const std::string& text)
{
    if (mParent == nullptr)
        return;
    SetText(text);
    // Width is measured in the banner's font, which ShowBanner may have rescaled, while height
    // uses the line's own font. A 200 px text asks for 240 px, capped at the parent's width; a 16
    // px font gives a height of 62.
    const juce::Font font = mNotification.GetFont();
    const int textWidth = juce::roundToInt(font.getStringWidthFloat(nrv::text::TextFromBytes(text)));
    const int width = std::min(mParent->getWidth(), textWidth + 40);
    const int height = static_cast<int>(GetFont().getHeight()) + 46;
    mMessageWindow.setSize(width, height);
    mMessageWindow.SetDarkBackground(true);
    mMessageWindow.Open("");
}

void MessageManager::timerCallback()
{
    stopTimer();
    mNotification.setVisible(false);
}

void MessageManager::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent& event)
{
    mMessageWindow.onSmartComponentClicked(source, event);
}

MessageManagerControlled::MessageManagerControlled(const std::string& name,
                                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                                   const std::vector<int>& parameterIds)
    : MessageManager(name)
    , IViewControlled(generator, parameterIds, this)
{
}

MessageManagerControlled::~MessageManagerControlled()
{
    // Stopped here, while the timer override and the held name still exist; the base destructor
    // runs after they are gone.
    stopTimer();
}

void MessageManagerControlled::SetMessageSource(DeclarativeUI::IViewControlled* source)
{
    // Null lets go of the held parameter: the banner is blanked rather than hidden, and the
    // periodic writes end.
    if (source == nullptr)
    {
        mHeldId = -1;
        SetNotificationText("");
        stopTimer();
        return;
    }
    // Only the source's first parameter is followed. Its name is copied once, so a later change of
    // name shows only when the source is set again.
    const int firstId = source->GetParamIdFromIndex(0);
    source->GetParamName(mHeldName, firstId);
    mHeldId = source->GetParameterController(firstId)->GetDisplayId();
    startTimer(20);
}

void MessageManagerControlled::ShowNotification(const std::string& text)
{
    // The base version would overwrite the held parameter's text and stop the timer that keeps
    // writing its id.
    if (mHeldId != -1)
        return;
    MessageManager::ShowNotification(text);
}

void MessageManagerControlled::timerCallback()
{
    if (mHeldId == -1)
        return;
    // The base callback is not called, so the timer keeps repeating and the banner stays up. The
    // id travels as a float, exact for whole numbers up to 16777216.
    SetValue(GetParamIdFromIndex(0), static_cast<float>(mHeldId), false);
}

void MessageManagerControlled::OnParameterChanged(int parameterId)
{
    const int valueParameter = GetParamIdFromIndex(1);
    if (mHeldId == -1 || parameterId != valueParameter)
        return;
    std::string valueText;
    GetParamValueText(valueText, valueParameter);
    // A held name "Gain" with value text "3 dB" shows "Gain : 3 dB". ShowNotification would not do
    // here, as it drops text while a parameter is held.
    SetNotificationText(mHeldName + " : " + valueText);
}

StatusBar::StatusBar(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
{
}

StatusBar::~StatusBar()
{
    // Needed as well as the call below, which returns before its own stopTimer when there is no
    // bar.
    stopTimer();
    RemoveProgressBar();
}

StatusBar* StatusBar::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    auto bar = std::make_unique<StatusBar>(name, generator, parameters.mMainParameter.mParameterId);
    BindWidgetParameters(element, name, context, parameters, *bar);
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(bar.get());
    return bar.release();
}

void StatusBar::ShowProgressBar(double value, bool withoutText, const std::string& text)
{
    mProgress = value;
    // Dropping the old bar also cancels its pending removal, so the countdown of a finished run
    // cannot take the new bar away.
    RemoveProgressBar();
    mProgressBar = std::make_unique<juce::ProgressBar>(mProgress);
    mProgressText = withoutText ? std::string() : text;
    if (!withoutText)
        mProgressBar->setTextToDisplay(nrv::text::TextFromBytes(text));
    // Leaves the top, bottom and right edge pixels uncovered: a 200 by 20 component gets a 199 by
    // 18 bar at y 1.
    mProgressBar->setBounds(0, 1, getWidth() - 1, getHeight() - 2);
    addAndMakeVisible(*mProgressBar);
}

void StatusBar::RemoveProgressBar()
{
    if (mProgressBar == nullptr)
        return;
    stopTimer();
    removeChildComponent(mProgressBar.get());
    mProgressBar.reset();
}

void StatusBar::RemoveProgressBarAfter(int milliseconds)
{
    repaint();
    // Starting a running timer resets its count, so a repeated call postpones the removal.
    startTimer(milliseconds);
}

void StatusBar::OnParameterChanged(int parameterId)
{
    IParameterController* controller = GetParameterController(parameterId);
    // For values between 0 and 1 this assignment is what moves the bar, which reads the field
    // itself; no bar is created for them.
    mProgress = static_cast<double>(controller->GetValue());
    const std::string text = controller->GetValueText();
    if (!text.empty() && mProgressBar != nullptr)
    {
        mProgressText = text;
        mProgressBar->setTextToDisplay(nrv::text::TextFromBytes(text));
    }
    // Both comparisons are exact. At 0 the fresh bar starts without text, so a text set just above
    // is discarded with the old bar.
    if (mProgress == 0.0)
        ShowProgressBar(mProgress, true, "");
    else if (mProgress == 1.0)
        RemoveProgressBarAfter(1000);
    repaint();
}

void StatusBar::timerCallback()
{
    stopTimer();
    RemoveProgressBar();
}

void StatusBar::PaintComponent(juce::Graphics& g)
{
    DrawBackground(g, false, juce::Colours::transparentWhite);
    DrawBorder(g);
}
} // namespace Velmora::JuceVelmoraLib
