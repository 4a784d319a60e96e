#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

// What a "matrixline" element gives.
struct MatrixLineAttributes
{
    std::string mOnImagePath;
    std::string mOffImagePath;
    int mMask = 0;
    int mColumnCount = 24;
    bool mMouseToParent = true;
};

// One row of a modulation matrix: square on/off cells bound to one parameter whose value is a bit
// set, bit c for column c. The mask says which columns exist; a click toggles a cell.
class MatrixLine : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 24;
    // The largest bit set a row holds.
    static constexpr int kMaxValue = (1 << kMaxColumns) - 1;

    // Throws Velmora::CException for a column count outside kMinColumns … kMaxColumns.
    MatrixLine(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
               const MatrixLineAttributes& attributes);
    ~MatrixLine() override;

    // "matrixline". Throws Velmora::CException.
    static MatrixLine* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                              DeclarativeUI::IParameterControllerGenerator* generator,
                              IMidiAssignmentManager* midiAssignmentManager,
                              DeclarativeUI::SmartComponentAttributes& context);
    // The mask text in C's base-0 notation, cut to the low `columns` bits; 0 is logged.
    static int ReadMask(const std::string& text, int columns);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void resized() override;
    std::map<std::string, std::string> GetProperties() override;
    // "MatrixLinevalue" is written to every binding without notification.
    bool SetProperties(const std::map<std::string, std::string>& properties) override;
    virtual bool IsMouseOver() { return isMouseOver(false); }
    void OnParameterChanged(int parameterId) override;

    // Flips column `column`'s bit and writes the bit set with notification; a column outside the
    // row changes nothing.
    void ToggleColumn(int column);
    // Cell `column` drawn on or off at its place, no wider than the row.
    void DrawCell(juce::Graphics& g, int column, bool on);
    // The column a press at x falls in, -1 outside the row's columns.
    int ColumnAt(float x) const;

    // The parameter's bit set, limited to 0 … kMaxValue.
    int ReadValue();
    int GetLastValue() const { return mValue; }
    int GetMask() const { return mMask; }
    int GetColumnCount() const { return mColumnCount; }
    float GetColumnPitch() const { return mColumnPitch; }
    int GetCellSize() const { return mCellSize; }
    bool IsMouseToParent() const { return mMouseToParent; }
    // The parent that listens to the row, when there is one.
    DeclarativeUI::ISmartComponentListener* GetParentListener() const
    {
        return mParent.getComponent() != nullptr ? mParentListener : nullptr;
    }
    // The parent stops listening (it is going away).
    void ForgetParentListener();

private:
    void DrawCell(juce::Graphics& g, int column, const juce::Image* image);

    int mValue = 0;
    int mParameterId;
    int mMask;
    int mColumnCount;
    float mColumnPitch = 0.0f;
    int mCellSize = 0;
    int mHalfCell = 0;
    bool mMouseToParent;
    // The parent added as a listener, and whether it still exists.
    DeclarativeUI::ISmartComponentListener* mParentListener = nullptr;
    juce::Component::SafePointer<juce::Component> mParent;
};
} // namespace Velmora::JuceVelmoraLib
