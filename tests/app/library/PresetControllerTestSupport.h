#pragma once

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/library/MemoryGroup.h"
#include "app/library/PresetController.h"
#include "app/library/TemplateGroup.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/TemplateList.h"
#include "platform/ScriptedModal.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace nrv::test
{
// Every value of the template map set to `value`.
inline ValueMap ValuesOf(int value)
{
    ValueMap values = Editor::GetInstance()->GetTemplateValues();
    for (auto& entry : values)
        entry.second = value;
    return values;
}

// Every template value at `value` brought into its field's range, as a template holding `value`
// everywhere reads.
inline ValueMap FieldValuesOf(int value)
{
    ValueMap values = ValuesOf(value);
    const std::vector<const Field*>& fields = Editor::GetInstance()->GetTemplateFields();
    std::size_t index = 0;
    for (auto& entry : values)
    {
        if (index < fields.size() && fields[index] != nullptr)
            entry.second = fields[index]->ClampToRange(value);
        ++index;
    }
    return values;
}

// The one value every key holds, or -1 when they differ (or there are none).
inline int UniformValue(const ValueMap& values)
{
    if (values.empty())
        return -1;
    const int first = values.begin()->second;
    for (const auto& entry : values)
        if (entry.second != first)
            return -1;
    return first;
}

// What a template file on disk holds, read into a copy of the store's map.
inline ValueMap ValuesOnDisk(const juce::File& file)
{
    ValueMap values = ValuesOf(-7);
    const juce::String failure = TemplateFile(file, Device::GetInstance()->GetName(), false).Load(values);
    EXPECT_TRUE(failure.isEmpty()) << failure << " " << file.getFullPathName();
    return values;
}

// The template controller with its two groups, answered by a scripted modal seam; the controller
// is the first command target, so posted commands reach it.
class PresetControllerHarness
{
public:
    PresetControllerHarness()
    {
        controller.SetTemplateGroup(&templateGroup);
        controller.SetMemoryGroup(&memoryGroup);
        Commands::GetInstance()->setFirstCommandTarget(&controller);
    }
    ~PresetControllerHarness()
    {
        if (auto* commands = Commands::GetExistingInstance())
            commands->setFirstCommandTarget(nullptr);
    }

    TemplateTreeView& Tree() { return templateGroup.GetTreeView(); }
    juce::String SelectedName() { return controller.GetSelectedTemplateFile().GetName(); }

    bool IsActive(juce::CommandID id)
    {
        juce::ApplicationCommandInfo info(id);
        controller.getCommandInfo(id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }
    bool Perform(juce::CommandID id) { return controller.perform(juce::ApplicationCommandTarget::InvocationInfo(id)); }

    platform::ScriptedModal modal;
    platform::ScopedModal scopedModal{modal};
    DefaultLook look;
    PresetController controller;
    TemplateGroup templateGroup{&controller};
    MemoryGroup memoryGroup{&controller};
};
} // namespace nrv::test
