#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A free-form envelope over a time axis: up to "max-points" points, each kept in a data parameter
// as two normalised floats, joined by segments whose bends are tension parameters. Points 0 to the
// last active index are in use, the others wait parked past the right edge. A play parameter runs
// a cursor across, and optional labels beside the editor show where the mouse and the cursor are.
class MultiPointEnvelopEditor : public DeclarativeUI::SmartComponent,
                                public DeclarativeUI::IViewControlled,
                                public DraggablePoint::Owner,
                                public juce::Timer
{
public:
    // The handle that bends one segment: it only reports where the mouse wants it.
    class BendableSegment : public DeclarativeUI::SmartComponent
    {
    public:
        BendableSegment(const std::string& name, MultiPointEnvelopEditor* editor, int index);

        float GetBend() const { return mBend; }
        void SetBend(float bend) { mBend = bend; }
        int GetIndex() const { return mIndex; }

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseDoubleClick(const juce::MouseEvent& event) override;
        void PaintComponent(juce::Graphics& g) override;

    private:
        MultiPointEnvelopEditor* mEditor;
        int mIndex;
        float mBend = 0.0f;
        int mDragStartX = 0;
        int mDragStartY = 0;
    };

    struct Attributes
    {
        juce::Colour segmentColour = juce::Colours::transparentBlack;
        int maxPoints = 0;
        int cursorWidth = 4;
        float cursorRate = 50.0f;
        juce::Colour cursorColour = juce::Colour(127, 0, 0);
        float minX = 0.0f;
        float maxX = 40.0f;
        float minY = -1.0f;
        float maxY = 1.0f;
        float maxTension = 10.0f;
    };

    static constexpr int kPointSize = 26;
    static constexpr int kSegmentWidth = 22;
    static constexpr int kSegmentHeight = 34;

    // `parameterIds` is the list followed by the single id; `parameterNames` names the list by
    // position. Throws std::logic_error for fewer than 2 points or no segment, Velmora::CException
    // without a last-active parameter.
    MultiPointEnvelopEditor(const std::string& name, const Attributes& attributes,
                            DeclarativeUI::IParameterControllerGenerator* generator,
                            const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames);
    ~MultiPointEnvelopEditor() override;

    // "multipointenvelopeditor". Throws Velmora::CException or std::logic_error.
    static MultiPointEnvelopEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                           DeclarativeUI::IParameterControllerGenerator* generator,
                                           DeclarativeUI::SmartComponentAttributes& context);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;
    void OnPointDragged(DraggablePoint* point, int index, int x, int y) override;
    void OnPointPressed(DraggablePoint* point, int index, int x, int y, const juce::MouseEvent& event) override;
    void OnPointDoubleClicked(DraggablePoint* point, int index, const juce::MouseEvent& event) override;
    void timerCallback() override;

    void AddPoint();
    void InsertPointAt(int x, int y);
    void RemovePoint(int index);
    void PinEndPoints(bool sort);
    void UpdateSegments(int count);
    void PlaceSegment(int index);
    void PlaceNeighbourSegments(int pointIndex);
    void DragSegment(int index, int top);
    void ComputeBend(int index);
    // Straightens a segment and publishes its tension.
    void ResetBend(int index);
    void PublishPoint(int index);
    void PublishAll();
    void PublishInactive();
    void FindLabels();
    void UpdateLabels(int x, int y);
    static std::string FormatTime(double seconds);

    const Attributes& GetAttributes() const { return mAttributes; }
    int GetPointCount() const { return static_cast<int>(mPoints.size()); }
    DraggablePoint& GetPoint(int index) { return *mPoints[static_cast<std::size_t>(index)]; }
    int GetSegmentCount() const { return static_cast<int>(mSegments.size()); }
    BendableSegment& GetSegment(int index) { return *mSegments[static_cast<std::size_t>(index)]; }
    int GetLastActiveIndex() const { return mLastActive; }
    float GetCursorPosition() const { return mCursorPosition; }
    int GetPlayParameterId() const { return mPlayId; }
    int GetLastActiveParameterId() const { return mLastActiveId; }
    const std::vector<int>& GetPointParameterIds() const { return mPointIds; }
    const std::vector<int>& GetTensionParameterIds() const { return mTensionIds; }
    juce::Colour GetSegmentColour() const { return mAttributes.segmentColour; }
    // The tension a bend publishes.
    float TensionOf(float bend) const;

private:
    int IndexOf(const DraggablePoint* point) const;
    void PublishTension(int index);
    void PublishLastActive();
    void SortPoints();
    void DrawEnvelope(juce::Graphics& g);

    SmartComponent* mXLabel = nullptr;
    SmartComponent* mYLabel = nullptr;
    SmartComponent* mCursorLabel = nullptr;
    int mPlayId = -1;
    std::vector<float> mVerticalDashes;
    std::vector<float> mHorizontalDashes;
    Attributes mAttributes;
    float mCursorPosition = -1.0f;
    int mReferenceHeight = 0;
    std::vector<int> mPointIds;
    std::vector<int> mTensionIds;
    std::vector<std::unique_ptr<DraggablePoint>> mPoints;
    std::vector<std::unique_ptr<BendableSegment>> mSegments;
    // Kept within 0 … points − 1 (0 with no point).
    int mLastActive = 0;
    int mLastActiveId = 0;
};
} // namespace Velmora::JuceVelmoraLib
