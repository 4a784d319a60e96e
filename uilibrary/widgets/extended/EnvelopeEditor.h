#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

// A six-point envelope (start, three timed stages, a sustain plateau, a final stage) drawn as a
// glowing line over a gradient, edited by dragging five handles it hit-tests itself. Its eleven
// parameters, by position: L0, T1, L1, T2, L2, T3, L3, T4, L5, T4' and the final-stage mode M
// (1 only at its maximum: the final stage then shows T4').
class EnvelopeEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    struct Attributes
    {
        bool y5Locked = false;
        juce::Colour lineColour = juce::Colours::transparentBlack;
        int mousePrecision = -1;
        int mousePrecisionFinetune = -5;
    };

    static constexpr std::size_t kParameterCount = 11;

    EnvelopeEditor(const std::string& name, const Attributes& attributes,
                   DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);
    ~EnvelopeEditor() override;

    // "envelopeeditor". Throws Velmora::CException.
    static EnvelopeEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  IMidiAssignmentManager* midiAssignmentManager,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);
    // The element's own attributes, after its predefined style. Throws Velmora::CException.
    static Attributes ReadAttributes(const DeclarativeUI::XmlNode* element,
                                     DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;

    // The handle (1 to 5) nearest to a view point within 0.1 view units, the lower one on a tie;
    // -1 for none.
    int HitPoint(float x, float y) const;
    // Point k (0 to 5) in view units.
    juce::Point<float> GetViewPoint(int k) const;
    // Point k in pixels.
    juce::Point<int> GetPixel(int k) const;
    // A pixel of the component in view units.
    juce::Point<float> ToView(juce::Point<float> pixel) const;
    int GetGrabbedHandle() const { return mGrabbed; }
    int GetHandleSize() const { return mHandleSize; }
    int GetMode() const { return mMode; }
    const Attributes& GetAttributes() const { return mAttributes; }

private:
    void ReadAll();
    void UpdatePositions();
    float Value(std::size_t position);
    int TimeParameter(int handle) const;
    int LevelParameter(int handle) const;
    void BeginPointEdit(int handle);
    void SetPointValues(int handle, float time, float level);
    void ReadPointValues(int handle);
    void BuildAttackDecayPaths(juce::Path& stroke, juce::Path& fill) const;
    void BuildReleasePaths(juce::Path& stroke, juce::Path& fill) const;
    void DrawHandle(juce::Graphics& g, juce::Point<int> pixel) const;

    std::vector<int> mParameterIds;
    Attributes mAttributes;
    int mPrecision = -1;
    float mDragStartX = 0.0f;
    float mDragStartY = 0.0f;
    float mStartTime = 0.0f;
    float mStartLevel = 0.0f;
    float mT1 = 0.0f;
    float mT2 = 0.0f;
    float mT3 = 0.0f;
    float mT4 = 0.0f;
    int mMode = 0;
    // The six points; point 4 ends the plateau at the sustain level.
    std::array<float, 6> mX{};
    std::array<float, 6> mL{};
    int mGrabbed = -1;
    int mHandleSize = 0;
};
} // namespace Velmora::JuceVelmoraLib
