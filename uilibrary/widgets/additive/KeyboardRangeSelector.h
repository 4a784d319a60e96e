#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A keyboard zone with fades over the 128 notes: low start, low full, high full and high end (the
// first four bound parameters, 128 items each) drawn as a trapezoid with a handle at each corner.
// Handles 0 and 1 stand on the left edge of their key, 2 and 3 on the right edge. A drag is
// framed by "kbdrange_beginedit" and "kbdrange_endedit".
class KeyboardRangeSelector : public DeclarativeUI::SmartComponent,
                              public DeclarativeUI::IViewControlled,
                              public DraggablePoint::Owner
{
public:
    static constexpr int kHandleCount = 4;
    static constexpr int kHandleSize = 26;
    // The dragged handle while none is.
    static constexpr int kNoHandle = 4;

    // Throws Velmora::CException for fewer than four ids.
    KeyboardRangeSelector(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                          const std::vector<int>& parameterIds);
    ~KeyboardRangeSelector() override;

    // "kbdrangeselector". Throws Velmora::CException.
    static KeyboardRangeSelector* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         DeclarativeUI::SmartComponentAttributes& context);

    // The normalised note value handle `handle` stands for at x.
    float ValueFromPosition(int x, int handle) const;
    // Moves one corner to `value` (0 to 1) with the corners it carries or pushes.
    void SetRangeValue(float value, int handle);

    DraggablePoint& GetHandle(int index) { return *mHandles[static_cast<std::size_t>(index)]; }
    int GetRangeId(int index) const { return mRangeIds[static_cast<std::size_t>(index)]; }
    int GetDraggedHandle() const { return mDragged; }

    void resized() override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;
    void OnPointPressed(DraggablePoint* point, int index, int x, int y, const juce::MouseEvent& event) override;
    void OnPointDragged(DraggablePoint* point, int index, int x, int y) override;
    void OnPointReleased(DraggablePoint* point, int index, int x, int y) override;

private:
    float KeyWidth() const;
    int ItemIndex(int handle);
    float Value(int handle);
    // Writes clamp(value, low, high) unless the parameter holds it already; true when written.
    bool Write(int handle, float value, float low, float high, bool reported);
    void LayOut();

    std::array<int, kHandleCount> mRangeIds{};
    std::vector<std::unique_ptr<DraggablePoint>> mHandles;
    int mDragged = kNoHandle;
    DeclarativeUI::Signal<int> mBeginEdit;
    DeclarativeUI::Signal<int> mEndEdit;
};
} // namespace Velmora::JuceVelmoraLib
