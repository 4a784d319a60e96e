#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/widgets/SCList.h"

#include <juce_events/juce_events.h>

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The partials of an additive sound as the twelve items of a list. Bound by position: 0 the
// active partial (item index 1 to 12, 0 for none), 1 to 12 the selected flags, 13 to 24 the dim
// values, 25 to 36 the lit values. Each item shows the partial as active, selected, hovered, normal
// or dimmed, with an image of the folder or a flat colour, and can blink.
class PartialSelector : public SCList, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    // Item look reported with "PartialSelect_ItemStatus".
    enum Status
    {
        kNormal = 0,
        kSelected = 1,
        kHovered = 2,
        kActive = 3
    };

    static constexpr int kPartialCount = 12;
    static constexpr int kBlinkPeriod = 200;
    static constexpr int kBlinkLength = 800;

    PartialSelector(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                    const std::vector<int>& parameterIds, bool usesImages);
    ~PartialSelector() override;

    // "partialselector". Throws Velmora::CException for fewer than 13 bound ids, images without
    // their default suffix, and the errors of the parameter, style and colour readers.
    static PartialSelector* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context);

    void UpdatePartial(int index);
    void SetLastActive(int index);
    void Blink(int index);
    void SetColours(juce::Colour normal, juce::Colour hover, juce::Colour selected, juce::Colour active);
    void SetImages(const std::string& folder, const std::string& normal, const std::string& selected,
                   const std::string& disabled, const std::string& active);

    void UpdateAfterChildrenLoading() override;
    void OnParameterChanged(int parameterId) override;
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void timerCallback() override;

    bool UsesImages() const { return mUsesImages; }
    bool IsAnyLit() const { return mAnyLit; }
    int GetCountdown(int index) const { return mCountdowns[static_cast<std::size_t>(index)]; }
    // The file an item shows with that suffix: "<folder>/<index + 1><suffix>.png".
    std::string ImageFile(int index, const std::string& suffix) const;
    const std::string& GetDefaultSuffix() const { return mDefaultSuffix; }
    const std::string& GetSelectedSuffix() const { return mSelectedSuffix; }
    const std::string& GetDisabledSuffix() const { return mDisabledSuffix; }
    const std::string& GetActiveSuffix() const { return mActiveSuffix; }
    const std::array<juce::Colour, 4>& GetColours() const { return mColours; }

private:
    // The value bound at a position, 0 past the end of the list.
    float ValueAt(int position);
    int ActiveIndex();
    // The item of a partial, nullptr when the list has none there.
    DeclarativeUI::SmartComponent* ItemOf(int index) const;
    int IndexOfItem(const DeclarativeUI::SmartComponent* component) const;

    std::vector<int> mIds;
    std::array<int, kPartialCount> mCountdowns{};
    int mDimOffset = 13;
    int mLitOffset = 25;
    DeclarativeUI::Signal<int, int> mItemStatusSignal;
    DeclarativeUI::Signal<int> mLastActiveSignal;
    bool mUsesImages = false;
    bool mAnyLit = false;
    unsigned mPartialCount = kPartialCount;
    // Default, hover, selected and active; transparent black until set.
    std::array<juce::Colour, 4> mColours;
    std::string mFolder;
    std::string mDefaultSuffix;
    std::string mSelectedSuffix;
    std::string mDisabledSuffix;
    std::string mActiveSuffix;
};
} // namespace Velmora::JuceVelmoraLib
