/*
 * Declares a listener without a visible part that receives parameter changes as a view and offers
 * slots for other elements to connect to. Its state is the mode fixed at construction, the active
 * switch and a guard against nested updates.
 */
#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class IParameterControllerGenerator;
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI

namespace Velmora::JuceVelmoraLib
{
// Keeps several parameters linked: in "notified" mode they follow the one that changed, in
// "increasing" mode they stay in non-decreasing order.
class ViewLinked : public DeclarativeUI::ISmartComponentListener,
                   public DeclarativeUI::IViewControlled,
                   public DeclarativeUI::Slots
{
public:
    enum Mode
    {
        kNotified = 0,
        // The order is that of the bound parameter list: a change pushes later values up and
        // earlier ones down.
        kIncreasing = 1,
    };

    static ViewLinked* Create(DeclarativeUI::XmlNode* element, const std::string& title, IPresetManager* presetManager,
                              DeclarativeUI::SmartComponentAttributes& context);

    ViewLinked(const std::string& title, IPresetManager* presetManager,
               DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds, int mode);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    // Does nothing while inactive, during its own writes or while a preset is being applied.
    void OnParameterChanged(int parameterId) override;

    // Switching on aligns the parameters at once; repeating the current state does nothing.
    void SetActive(bool active);
    bool IsActive() const { return mActive; }
    int GetMode() const { return mMode; }

private:
    IPresetManager* mPresetManager;
    bool mInUpdate = false;
    int mMode;
    bool mActive = true;
    // A copy of the bound ids, kept so that SetActive can replay them.
    std::vector<int> mLinkedIds;
};
} // namespace Velmora::JuceVelmoraLib
