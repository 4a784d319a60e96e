#pragma once

#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/declarative/widgetparts/TooltipManager.h"
#include "uilibrary/declarative/widgetparts/WidgetParts.h"

#include <string>

namespace nrv::test
{
// Views of the base widgets and the builder's widget parts, built through the basic builder.
class WidgetPartsTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        Velmora::JuceVelmoraLib::RegisterWidgetParts();
    }

    // A whole description: shared elements, components (in a root of 400 x 300) and actions.
    bool BuildView(const std::string& shared, const std::string& components, const std::string& actions = "")
    {
        const juce::File file = DataRoot().getChildFile("parts_view.xml");
        WriteFile(file, "<rootnode><sharedcomponents>" + shared +
                            "</sharedcomponents><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                            "</components><actions>" + actions + "</actions></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    Velmora::JuceVelmoraLib::TextTooltipManager* TextTips() const
    {
        return dynamic_cast<Velmora::JuceVelmoraLib::TextTooltipManager*>(builder->GetTextTooltipManager());
    }
    Velmora::JuceVelmoraLib::ParamTooltipManager* ParamTips() const
    {
        return dynamic_cast<Velmora::JuceVelmoraLib::ParamTooltipManager*>(builder->GetParamTooltipManager());
    }

    template <typename Action> Action* FindAction(const std::string& title)
    {
        return dynamic_cast<Action*>(builder->FindListener(title));
    }
};

// The message line of a view: a banner over the top of the root.
inline const char* const kMessageLine = R"(<messagemanager x="0" y="0" w="400" h="20"/>)";
} // namespace nrv::test
