#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/Slider.h"
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The time slices of the current partial as draggable points on a horizontal time line. A slice
// sits a delay (shown by an anchor) plus a transition time after the previous one. Clicking the
// line adds a slice, dragging moves it, and the slots copy, paste and delete the selected slice's
// data block through an internal clipboard. Everything it shows lives in parameters, bound by
// position (see the k* positions below).
class TimeSliceLine : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::IViewControlled,
                      public DraggablePoint::Owner
{
public:
    static constexpr int kSliceCount = 51;
    static constexpr int kPartialCount = 12;
    static constexpr std::size_t kBlockSize = 448;
    static constexpr int kBindingCount = 804;

    // Binding positions.
    static constexpr int kPartial = 0;
    static constexpr int kSelected = 1;
    static constexpr int kInUse = 2;
    static constexpr int kDelay = 53;
    static constexpr int kTransition = 104;
    // Data block of partial q (1 to 12), slice s: kTransition + 51 × q + s.
    static constexpr int kBlocks = 155;
    static constexpr int kPlaySlice = 767;
    static constexpr int kPlayFraction = 779;
    static constexpr int kRemembered = 791;

    // Throws Velmora::CException for fewer than nine base ids.
    TimeSliceLine(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                  const std::vector<int>& baseIds, int maxTime);
    ~TimeSliceLine() override;

    // "timesliceline". Throws Velmora::CException without "max_time" or with fewer than nine ids.
    static TimeSliceLine* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context);
    // The 804 binding ids made from the nine base ids.
    static std::vector<int> BindingIds(const std::vector<int>& baseIds);

    int FindInsertIndex(int x) const;
    int GetPointX(int slice);
    void AddPoint(int x);
    void RebuildPoints();
    void UpdatePointPositions(int from);
    void SelectSlice(int slice, bool notify);
    void AddSliceAt(int x);
    // `source` -1 is the clipboard. False, changing nothing, for a bad index or block.
    bool CopySlice(int source, int destination);
    bool StoreSelectedSlice();
    void DeleteSelectedSlice();
    void ResetSelection();

    int GetPointCount() const { return static_cast<int>(mPoints.size()); }
    DraggablePoint* GetPoint(int index) const;
    DraggablePoint* GetAnchor(int index) const;
    int GetSelectedSlice() const { return mSelectedSlice; }
    int GetCurrentPartial() const { return mCurrentPartial; }
    int GetPlaySlice() const { return mPlaySlice; }
    float GetPlayFraction() const { return mPlayFraction; }
    float GetDelay(int slice) const { return mTimes[static_cast<std::size_t>(slice)].delay; }
    float GetTransition(int slice) const { return mTimes[static_cast<std::size_t>(slice)].transition; }
    bool IsInUse(int slice) const { return mInUse.test(static_cast<std::size_t>(slice)); }
    std::size_t GetClipboardSize() const { return mClipboardSize; }
    const std::vector<int>& GetBindingIds() const { return mIds; }
    int GetMaxTime() const { return mMaxTime; }
    // A size of the reference height scaled to the current one.
    int Scaled(int size) const;

    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void PaintComponent(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void OnParameterChanged(int parameterId) override;
    void OnPointDragged(DraggablePoint* point, int index, int x, int y) override;
    void OnPointPressed(DraggablePoint* point, int index, int x, int y, const juce::MouseEvent& event) override;
    void OnPointEntered(DraggablePoint* point, int index, const juce::MouseEvent& event) override;
    void OnPointExited(DraggablePoint* point, int index, const juce::MouseEvent& event) override;

    static const juce::Colour kPointColour;
    static const juce::Colour kAnchorColour;

private:
    struct SliceTime
    {
        float delay = 0.0f;
        float transition = 0.0f;
    };

    bool HasPartial() const { return mCurrentPartial >= 1 && mCurrentPartial <= kPartialCount; }
    int BlockPosition(int slice) const { return kTransition + kSliceCount * mCurrentPartial + slice; }
    IParameterController* Controller(int position);
    float Value(int position);
    void Write(int position, float value, bool notify);
    // The block of a position, copied; empty when the parameter holds none.
    std::vector<unsigned char> Block(int position);
    void WriteTime(int position, float time);
    int Distance(double time) const;
    double TimeOf(double distance) const;
    int CentreX(int point) const;
    bool IsAnchor(const DraggablePoint* handle) const;
    void ResizeAroundCentre(DraggablePoint& handle, int size);
    void LogInvalid(const char* category, const std::string& text);
    // A point as made by its constructor, taken from `spares` when one is left.
    std::unique_ptr<DraggablePoint> MakePoint(std::deque<std::unique_ptr<DraggablePoint>>& spares, const char* prefix,
                                              int index, int x, int size);

    int mMaxTime = 0;
    int mReferenceHeight = 0;
    std::vector<int> mIds;
    std::unordered_map<int, int> mPositions;
    std::array<SliceTime, kSliceCount> mTimes{};
    std::bitset<kSliceCount> mInUse;
    std::deque<std::unique_ptr<DraggablePoint>> mPoints;
    std::deque<std::unique_ptr<DraggablePoint>> mAnchors;
    // While the points are rebuilt: the old ones still to reuse, and the ones placed so far.
    std::deque<std::unique_ptr<DraggablePoint>> mSparePoints;
    std::deque<std::unique_ptr<DraggablePoint>> mSpareAnchors;
    std::vector<DraggablePoint*> mAdded;
    int mSelectedSlice = 0;
    int mCurrentPartial = 0;
    std::vector<unsigned char> mClipboard;
    std::size_t mClipboardSize = 0;
    // No play dot until the play parameters report.
    int mPlaySlice = -1;
    float mPlayFraction = 0.0f;
    MappingTools::Mapping mMapping;
    DeclarativeUI::Signal<> mFrameChanged;
};

// A slider over the slice numbers that lands only on slices in use. Bound by position: 0 the
// selected slice, 1 to 51 the slices' in-use flags.
class TimeSliceSelector : public Slider
{
public:
    TimeSliceSelector(const std::string& name, const SSliderAttributes& attributes,
                      DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& bindingIds);

    // "timesliceselector": a slider forced to the draggable text style. Throws Velmora::CException
    // with fewer than two ids and for the slider's own errors.
    static TimeSliceSelector* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context);
    static std::vector<int> BindingIds(const std::vector<int>& baseIds);

    void SetValueFromGui(float position) override;
    const std::vector<int>& GetBindingIds() const { return mIds; }

private:
    std::vector<int> mIds;
};
} // namespace Velmora::JuceVelmoraLib
