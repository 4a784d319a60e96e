/*
 * Declares an action that maps the items of a discrete parameter to rows of display data and sends
 * the current row out through signals. The converter type chosen at construction decides both
 * which fields of a row are read and which of the four signals fires; the type and the rows do not
 * change afterwards.
 */
#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Follows one discrete parameter and, on every notified write, emits the text, colour text or
// integer of the current item's row, so components show it without knowing the parameter.
class DiscreteParamConverter : public DeclarativeUI::IViewControlled,
                               public DeclarativeUI::Signals,
                               public DeclarativeUI::ISmartComponentListener
{
public:
    // Selects the payload: kStringInt sends the text and the integer of a row together, the other
    // types send a single field.
    enum ConverterType
    {
        kString = 0,
        kColor = 1,
        kInt = 2,
        kStringInt = 3,
    };

    // One row. Create fills only the fields its type uses; the others keep their defaults.
    struct ChildEntry
    {
        std::string mString;
        std::string mColor;
        int mInt = 0;
    };

    static DiscreteParamConverter* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                          DeclarativeUI::SmartComponentAttributes& context);

    DiscreteParamConverter(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator,
                           int parameterId, ConverterType type, std::vector<ChildEntry> entries);
    ~DiscreteParamConverter() override;

    void OnParameterChanged(int parameterId) override;
    void OnUIBuilt() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    ConverterType GetType() const { return mType; }
    const std::vector<ChildEntry>& GetEntries() const { return mEntries; }

private:
    ConverterType mType;
    // Indexed by item number, so the order of the rows matters.
    std::vector<ChildEntry> mEntries;
    int mParameterId;
    DeclarativeUI::Signal<const std::string&, int> mStringIntChanged;
    DeclarativeUI::Signal<const std::string&> mStringChanged;
    DeclarativeUI::Signal<const std::string&> mColorChanged;
    DeclarativeUI::Signal<int> mIntChanged;
};
} // namespace Velmora::JuceVelmoraLib
