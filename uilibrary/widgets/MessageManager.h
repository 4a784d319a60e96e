#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/ATopLevelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// Tells the user something without a dialog: a banner laid over its parent, whose text grows with
// the parent's width, or a message window centred over the darkened parent.
class MessageManager : public DeclarativeUI::SmartComponent,
                       public DeclarativeUI::ISmartComponentListener,
                       public juce::Timer
{
public:
    explicit MessageManager(const std::string& name);
    ~MessageManager() override;

    // "messagemanager": the bound variant when the element has a "multiple_params" child.
    // Throws Velmora::CException.
    static MessageManager* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);

    virtual void ShowNotification(const std::string& text);
    // As ShowNotification, the hide timer left as it is.
    void SetNotificationText(const std::string& text);
    void ShowMessageWindow(const std::string& text);
    void HideNotification() { timerCallback(); }
    // The window's and the banner's text, neither shown.
    void SetText(const std::string& text);

    // Throws Velmora::CException without a smart-component parent.
    void UpdateAfterChildrenLoading() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;

    float GetFontRatio() const { return mFontRatio; }
    ATopLevelComponent& GetMessageWindow() { return mMessageWindow; }
    DeclarativeUI::SmartComponent& GetNotification() { return mNotification; }
    DeclarativeUI::SmartComponent* GetParentSmartComponent() const { return mParent; }

private:
    void Place();
    void ShowBanner(const std::string& text);

    float mFontRatio = 0.0f;
    ATopLevelComponent mMessageWindow;
    DeclarativeUI::SmartComponent mNotification;
    DeclarativeUI::SmartComponent* mParent = nullptr;
    // The width of the parent the line last left (-1: none since it was placed).
    int mLeftParentWidth = -1;
};

// Shows the name and the value text of the parameter widget under the mouse. Parameter 0 receives
// the held parameter's id; parameter 1 is the one whose value text is shown.
class MessageManagerControlled : public MessageManager, public DeclarativeUI::IViewControlled
{
public:
    MessageManagerControlled(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds);
    ~MessageManagerControlled() override;

    void SetMessageSource(DeclarativeUI::IViewControlled* source);
    void ShowNotification(const std::string& text) override;
    void timerCallback() override;
    void OnParameterChanged(int parameterId) override;

    const std::string& GetHeldName() const { return mHeldName; }
    int GetHeldId() const { return mHeldId; }

private:
    std::string mHeldName;
    int mHeldId = -1;
};

// A progress bar driven by one parameter: 0 starts a fresh bar, 1 removes it a second later.
class StatusBar : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    StatusBar(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~StatusBar() override;

    // "statusbar". Throws Velmora::CException.
    static StatusBar* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             DeclarativeUI::SmartComponentAttributes& context);

    void ShowProgressBar(double value, bool withoutText, const std::string& text);
    void RemoveProgressBar();
    void RemoveProgressBarAfter(int milliseconds);

    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;
    void PaintComponent(juce::Graphics& g) override;

    juce::ProgressBar* GetProgressBar() const { return mProgressBar.get(); }
    double GetProgress() const { return mProgress; }
    // The text the shown bar displays (empty for its percentage).
    const std::string& GetProgressText() const { return mProgressText; }

private:
    std::unique_ptr<juce::ProgressBar> mProgressBar;
    double mProgress = 0.0;
    std::string mProgressText;
};
} // namespace Velmora::JuceVelmoraLib
