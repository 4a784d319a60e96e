#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

struct JoystickAttributes
{
    std::string mImage;
    int mFrameCount = 0;
    MappingTools::Mapping mMappingX;
    MappingTools::Mapping mMappingY;
    int mMappingPrecision = -1;
    bool mMappingGiven = false;
    bool mRotate = false;
};

// A pad over two parameters (X, then Y) showing one frame of an n × n grid chosen by their values.
// A drag moves both values from where they were at the press; in rotated mode the value plane is
// turned by 45 degrees so that the pad reads as a diamond.
class Joystick : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    Joystick(const std::string& name, const JoystickAttributes& attributes,
             DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);
    ~Joystick() override;

    // "joystick". Throws Velmora::CException.
    static Joystick* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                            DeclarativeUI::IParameterControllerGenerator* generator,
                            IMidiAssignmentManager* midiAssignmentManager,
                            DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    // Sizes an unsized pad after one frame of the named image.
    void SetSizeFromImage(const std::string& key) override;
    // A point of the screen's unit square into the parameter plane, in place.
    virtual void ScreenToParameterSpace(float& x, float& y) const;
    void OnParameterChanged(int parameterId) override;
    std::string GetValueText(int index) override;

    // The 1-based frame the values show (the bound values themselves in normal mode).
    int GetFrameIndex(float x, float y);
    int GetFrameHeight();
    // Writes both values with the listeners told.
    void SetValues(float x, float y);

    int GetCurrentFrame() const { return mCurrentFrame; }
    const MappingTools::Mapping& GetMappingX() const { return mMappingX; }
    const MappingTools::Mapping& GetMappingY() const { return mMappingY; }

private:
    // A drag offset into the parameter plane: the point transform without its centre.
    void ScreenToParameterOffset(float& dx, float& dy) const;
    IParameterController* ControllerX();
    IParameterController* ControllerY();
    bool IsAssigning();

    int mFrameCount;
    float mStartX = 0.5f;
    float mStartY = 0.5f;
    int mCurrentFrame = 1;
    std::vector<int> mParameterIds;
    MappingTools::Mapping mMappingX;
    MappingTools::Mapping mMappingY;
    bool mRotate;
};
} // namespace Velmora::JuceVelmoraLib
