#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class IMidiAssignmentManager;

// A drop-down bound to one discrete parameter: it shows the current item's text and opens a
// menu of the items on a click. A display order may show only some items, in its own order.
class Combobox : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    Combobox(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~Combobox() override;

    // "combobox". Throws Velmora::CException (and the int reader's exceptions for a display
    // order token that is no number).
    static Combobox* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                            DeclarativeUI::IParameterControllerGenerator* generator,
                            IMidiAssignmentManager* midiAssignmentManager,
                            DeclarativeUI::SmartComponentAttributes& context);

    void ResetDisplayOrder();
    // Item indexes joined by "_"; only the listed items are shown. Throws for a malformed order.
    void SetDisplayOrder(const std::string& text);
    void SetNormalisedIndex(int index);
    // The parameter item of the current entry, or -1.
    int GetParamIndex();
    virtual void UpdateTextValue();
    void UpdateParameterFromIndex();
    void SetItemDisabled(int position, bool disabled);
    bool IsItemDisabled(int position) const;

    void SetDefaultText(const std::string& text) { mDefaultText = text; }
    void SetHeader(bool header) { mHeader = header; }
    void SetHeaderName(const std::string& name) { mHeaderName = name; }
    void SetItemHeight(int height) { mItemHeight = height; }
    void SetNbCharMax(int count) { mNbCharMax = count; }
    void SetShowPopup(bool show) { mShowPopup = show; }
    bool GetHeader() const { return mHeader; }
    const std::string& GetHeaderName() const { return mHeaderName; }
    void SetUsesIcon(bool usesIcon) { mUsesIcon = usesIcon; }
    int GetDisplayFromParam(int index) const;
    int GetParamFromDisplay(int position) const;
    int GetDisplayValue() const { return mDisplayValue; }
    float GetItemHeightRatio() const { return mItemHeightRatio; }

    void OnParameterChanged(int parameterId) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateAfterChildrenLoading() override;

protected:
    int BoundParameterId() const;
    IParameterController* Controller();
    // The shared start of a click: false when the popup may not open (logged unless the
    // controller took the click).
    bool AcceptClick(const juce::MouseEvent& event);
    void ShowPopup();

    int mDisplayValue = 0;
    std::vector<int> mParamToDisplay;
    std::vector<int> mDisplayToParam;

private:
    int mNbCharMax = -1;
    bool mHeader = true;
    bool mUsesIcon = false;
    int mItemHeight = -1;
    std::string mDefaultText;
    std::vector<bool> mDisabled;
    std::string mHeaderName;
    bool mShowPopup = true;
    float mItemHeightRatio = 1.0f;

    DeclarativeUI::Signal<const std::string&> mTextChanged;
    DeclarativeUI::Signal<int> mSwitchIdx;
};

// A combobox whose popup is a window of the view: the window's buttons named after it with
// "_Item" 1 to n stand for the items, and "_Close" closes it.
class ComboboxCustom : public Combobox, public DeclarativeUI::ISmartComponentListener, public juce::Timer
{
public:
    // Throws Velmora::CException for a null window or a missing item button.
    ComboboxCustom(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
                   DeclarativeUI::SmartComponent* window, float x, float y, bool relative);
    ~ComboboxCustom() override;

    // "combobox-custom". Throws Velmora::CException.
    static ComboboxCustom* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);

    void LinkItems();
    DeclarativeUI::SmartComponent* GetWindow() const { return mWindow; }
    // After loading: fractions of the window's parent's size.
    float GetX() const { return mX; }
    float GetY() const { return mY; }

    void mouseDown(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void timerCallback() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

private:
    void StopListening();

    DeclarativeUI::SmartComponent* mWindow;
    float mX;
    float mY;
    bool mRelative;
    bool mPopupOpen = false;
    std::vector<Button*> mItems;
    Button* mClose = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
