#pragma once

#include "uilibrary/widgets/Combobox.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A group of entries shown as one submenu.
struct CableSubMenu
{
    std::string title;
    std::vector<int> entries;
};

// The value indices a "display-order" text lists (split at "_"), each below `limit`. Throws
// Velmora::CException for more tokens than `valueCount` or an index out of range, and the int
// reader's exceptions for a token that is no number.
std::vector<int> ReadCableDisplayOrder(const std::string& order, const std::string& componentName, int valueCount,
                                       int limit);

// The input connector of a patch panel: a drop-down bound to the input's parameter that shows no
// text and never opens its list. A right click offers the input's own connect and disconnect menu.
class CableInput : public Combobox
{
public:
    // Throws Velmora::CException for a parameter without a list of values.
    CableInput(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~CableInput() override;

    // "cableinput". Throws Velmora::CException.
    static CableInput* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                              DeclarativeUI::IParameterControllerGenerator* generator,
                              DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void UpdateTextValue() override;

    // Throws as ReadCableDisplayOrder.
    void AddSubMenu(const std::string& title, const std::string& displayOrder);
    int GetParameterId() const { return mParameterId; }
    const std::vector<CableSubMenu>& GetSubMenus() const { return mSubMenus; }
    void SetNoneIndex(int index) { mNoneIndex = index; }
    int GetNoneIndex() const { return mNoneIndex; }
    void SetBypassIndex(int index) { mBypassIndex = index; }
    int GetBypassIndex() const { return mBypassIndex; }
    void SetBorderFlag(bool on) { mBorderOn = on; }

private:
    // Writes the entry to the parameter; an index that is no entry writes nothing.
    void Select(int index);

    int mParameterId;
    std::vector<CableSubMenu> mSubMenus;
    int mNoneIndex = -1;
    int mBypassIndex = -1;
};
} // namespace Velmora::JuceVelmoraLib
