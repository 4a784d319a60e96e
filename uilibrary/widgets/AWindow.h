#pragma once

#include "uilibrary/widgets/ATopLevelComponent.h"

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;

// A top-level panel with a title bar, a title and a close button, drawn inside the view.
class AWindow : public ATopLevelComponent
{
public:
    AWindow(const std::string& name, const std::string& title, int titleHeight);
    ~AWindow() override;

    // "window": "window-title" is required, "title-height" an expression. Throws
    // Velmora::CException.
    static AWindow* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::SmartComponentAttributes& context);

    // Attaches like the panel, then places the close button over the title bar's right end.
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;

    const std::string& GetTitle() const { return mTitle; }
    int GetTitleHeight() const { return mTitleHeight; }
    float GetTitleRatio() const { return mTitleRatio; }
    // The bar's height at the window's current height.
    int GetTitleBarHeight() const;
    Button* GetCloseButton() const { return mCloseButton; }

private:
    std::string mTitle;
    int mTitleHeight = 26;
    float mTitleRatio = 0.0f;
    // Ours until the window records it as a child, which then owns it.
    std::unique_ptr<Button> mOwnedCloseButton;
    Button* mCloseButton = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
