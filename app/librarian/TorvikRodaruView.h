#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class ButtonControlled;
}

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;
class TorvikRodaruView;
class TorvikUIBuilder;

// The root into which the librarian's UI description is built.
class TorvikRodaruViewComp : public JuceVelmoraLib::DeclarativeUI::SmartComponent
{
public:
    explicit TorvikRodaruViewComp(TorvikRodaruView* view);

    TorvikRodaruView* GetView() const { return mView; }

private:
    TorvikRodaruView* mView;
};

// The librarian's window content: builds the UI description, answers the sequence buttons and the
// two transfer-mode toggles, and holds the drags between the preset browsers. Message thread only.
class TorvikRodaruView : public JuceVelmoraLib::DeclarativeUI::SmartComponent,
                         public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener,
                         public juce::DragAndDropContainer
{
public:
    // `owner` is not owned and outlives the view's build.
    explicit TorvikRodaruView(TorvikRodaruController* owner);
    ~TorvikRodaruView() override;

    TorvikRodaruView(const TorvikRodaruView&) = delete;
    TorvikRodaruView& operator=(const TorvikRodaruView&) = delete;

    // Builds the description at `path` (releasing an earlier build first); with `fit`, the largest
    // resolution that fits the display is chosen. False when the build failed: the new component
    // and builder then stay, unshown.
    virtual bool BuildView(const std::string& path, bool fit);
    // Unhooks the watched buttons, then deletes the builder and the built component. Always true.
    virtual bool ReleaseView();

    void onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                                 const juce::MouseEvent& event) override;

    // The toggles' states; false while a toggle is absent.
    bool IsPresetModeOn() const;
    bool IsSequenceModeOn() const;

    TorvikUIBuilder* GetBuilder() const { return mBuilder.get(); }
    TorvikRodaruViewComp* GetViewComponent() const { return mViewComponent.get(); }
    // The watched components; null when not watched.
    JuceVelmoraLib::DeclarativeUI::SmartComponent* GetResetButton() const { return mResetButton; }
    JuceVelmoraLib::DeclarativeUI::SmartComponent* GetLoadButton() const { return mLoadButton; }
    JuceVelmoraLib::DeclarativeUI::SmartComponent* GetSaveButton() const { return mSaveButton; }
    JuceVelmoraLib::ButtonControlled* GetPresetModeToggle() const { return mPresetModeToggle; }
    JuceVelmoraLib::ButtonControlled* GetSequenceModeToggle() const { return mSequenceModeToggle; }

private:
    void WireComponents();
    void ResetSequences();
    void LoadSequences();
    void SaveSequences();
    void OnModeToggleClicked(JuceVelmoraLib::ButtonControlled* clicked);

    TorvikRodaruController* mOwner;
    std::unique_ptr<TorvikUIBuilder> mBuilder;
    std::unique_ptr<TorvikRodaruViewComp> mViewComponent;
    JuceVelmoraLib::DeclarativeUI::SmartComponent* mResetButton = nullptr;
    JuceVelmoraLib::DeclarativeUI::SmartComponent* mLoadButton = nullptr;
    JuceVelmoraLib::DeclarativeUI::SmartComponent* mSaveButton = nullptr;
    JuceVelmoraLib::ButtonControlled* mPresetModeToggle = nullptr;
    JuceVelmoraLib::ButtonControlled* mSequenceModeToggle = nullptr;
};
} // namespace Velmora::TorvikRodaru
