#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A curve over the 128 MIDI notes shaped with up to 32 points joined by bendable segments. The
// curve is kept in a data parameter (count, x, y and bends, little-endian) and its value at every
// note in a second one; a note parameter turning on flashes a bar at the note's place.
class NoteCurveEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    // A point handle: reports where the mouse wants it, or asks for its own removal.
    class DraggablePoint : public DeclarativeUI::SmartComponent
    {
    public:
        DraggablePoint(const std::string& name, NoteCurveEditor* editor, int index);

        int GetIndex() const { return mIndex; }
        void SetIndex(int index) { mIndex = index; }

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void PaintComponent(juce::Graphics& g) override;

    private:
        NoteCurveEditor* mEditor;
        int mIndex;
        int mDragStartX = 0;
        int mDragStartY = 0;
    };

    // The handle that bends one segment.
    class BendableSegment : public DeclarativeUI::SmartComponent
    {
    public:
        BendableSegment(const std::string& name, NoteCurveEditor* editor, int index);

        int GetIndex() const { return mIndex; }
        void SetIndex(int index) { mIndex = index; }
        float GetBend() const { return mBend; }
        void SetBend(float bend) { mBend = bend; }

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void PaintComponent(juce::Graphics& g) override;

    private:
        NoteCurveEditor* mEditor;
        int mIndex;
        float mBend = 0.0f;
        int mDragStartX = 0;
        int mDragStartY = 0;
    };

    static constexpr std::size_t kNotes = 128;
    static constexpr std::size_t kParameterCount = kNotes + 2;
    static constexpr int kMostPoints = 32;
    static constexpr std::size_t kCurveDataSize = 4 + 4 * (32 + 32 + 31);
    static constexpr std::size_t kNoteValuesSize = 4 * kNotes;
    static constexpr int kFlashTicks = 20;

    // Throws Velmora::CException unless there are exactly 130 ids.
    NoteCurveEditor(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                    const std::vector<int>& parameterIds, juce::Colour curveColour, juce::Colour gridColour);
    ~NoteCurveEditor() override;

    // "notecurveeditor". Throws Velmora::CException.
    static NoteCurveEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    // The new point's index, -1 when the curve is full.
    int AddPoint(float x, float y, bool withSegment, float bend);
    void AddSegment(int index, float bend);
    // (x, y) is the handle's wanted top-left corner.
    void MovePoint(int index, int x, int y);
    void RemovePoint(int index);
    void RemoveSegment(int index);
    void DragSegment(int index, int top);
    void ComputeBend(int index, bool publish);
    void PlaceSegment(int index);
    void PlaceNeighbourSegments(int pointIndex, bool publish);
    void ClearCurve();
    void ResetCurve();
    void LoadCurveData(const void* data, std::size_t size);
    void PublishCurve();
    void SampleCurve();
    // The curve's bytes as they are published.
    std::vector<std::uint8_t> CurveData() const;
    // The curve's value at each note (1 at the top edge).
    std::vector<float> NoteValues() const;

    juce::Colour GetColour() const { return mCurveColour; }
    juce::Colour GetGridColour() const { return mGridColour; }
    int GetPointCount() const { return static_cast<int>(mPoints.size()); }
    int GetSegmentCount() const { return static_cast<int>(mSegments.size()); }
    DraggablePoint& GetPoint(int index) { return *mPoints[static_cast<std::size_t>(index)]; }
    BendableSegment& GetSegment(int index) { return *mSegments[static_cast<std::size_t>(index)]; }
    juce::Point<int> GetPointCentre(int index) const;
    int GetPointSize() const { return mPointSize; }
    int GetSegmentWidth() const { return mSegmentWidth; }
    int GetSegmentHeight() const { return mSegmentHeight; }
    int GetFlashCounter(int note) const { return mFlashCounters[static_cast<std::size_t>(note)]; }
    int GetFlashHeight(int note) const { return mFlashHeights[static_cast<std::size_t>(note)]; }
    int GetCurveDataParameterId() const { return mCurveDataId; }
    int GetNoteValuesParameterId() const { return mNoteValuesId; }
    const std::vector<int>& GetNoteParameterIds() const { return mNoteIds; }

private:
    void Renumber();
    void DrawCurve(juce::Graphics& g);
    void DrawSoftStep(juce::Graphics& g, int x, float y0, float y1) const;

    std::vector<int> mNoteIds;
    int mCurveDataId = -1;
    int mNoteValuesId = -1;
    std::vector<int> mFlashCounters;
    std::vector<int> mFlashHeights;
    std::deque<std::unique_ptr<DraggablePoint>> mPoints;
    std::deque<std::unique_ptr<BendableSegment>> mSegments;
    juce::Colour mCurveColour;
    juce::Colour mGridColour;
    int mReferenceHeight = 0;
    int mPreviousPointSize = 60;
    int mPointSize = 60;
    int mSegmentWidth = 0;
    int mSegmentHeight = 0;
};
} // namespace Velmora::JuceVelmoraLib
