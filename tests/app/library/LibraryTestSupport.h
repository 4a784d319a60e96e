#pragma once

#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/library/LibraryMessage.h"
#include "app/library/LibraryTreeView.h"
#include "app/model/Device.h"
#include "app/model/TemplateList.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test
{
// Every action message a tree sends, in order (messages arrive through the message loop).
class RecordingListener : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { mMessages.add(message); }

    // Delivers what is pending, then hands over and forgets what arrived.
    juce::StringArray Take()
    {
        Pump(30);
        juce::StringArray messages = mMessages;
        mMessages.clear();
        return messages;
    }

private:
    juce::StringArray mMessages;
};

// Records the commands the trees invoke through the command manager.
class RecordingCommandTarget : public juce::ApplicationCommandTarget
{
public:
    explicit RecordingCommandTarget(std::vector<juce::CommandID> ids)
        : mIds(std::move(ids))
    {
        Commands::GetInstance()->registerAllCommandsForTarget(this);
        Commands::GetInstance()->setFirstCommandTarget(this);
    }
    ~RecordingCommandTarget() override
    {
        if (auto* commands = Commands::GetExistingInstance())
            commands->setFirstCommandTarget(nullptr);
    }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override
    {
        for (auto id : mIds)
            commands.add(id);
    }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo("Command " + juce::String(id), "Runs command " + juce::String(id), "Test", 0);
    }
    bool perform(const InvocationInfo& info) override
    {
        mPerformed.push_back(info.commandID);
        return true;
    }

    std::vector<juce::CommandID> Take()
    {
        Pump(30);
        return std::exchange(mPerformed, {});
    }

private:
    std::vector<juce::CommandID> mIds;
    std::vector<juce::CommandID> mPerformed;
};

// A device with templates on disk: factory Default and Alpha, user Bass and Lead (ids 0 to 3).
class LibraryFixture : public testing::Test
{
protected:
    static constexpr const char* kExtension = ".tpl";

    LibraryFixture()
    {
        Device& device = *Device::GetInstance();
        device.name = "Testdev";
        device.templateExtension = kExtension;
        device.templates_name = "Templates";
        device.templates_title = "LOCAL TEMPLATES";
        device.memories_name = "Memory";
        device.memories_title = "DEVICE MEMORIES";
        device.memories = 4;
    }

    static juce::File UserFolder() { return kTemplatesDir().getChildFile("Testdev"); }

    void WriteTemplates(std::initializer_list<const char*> factory, std::initializer_list<const char*> user)
    {
        for (const char* name : factory)
            WriteFile(UserFolder().getChildFile("Factory").getChildFile(juce::String(name) + kExtension), "1_1 0\n");
        for (const char* name : user)
            WriteFile(UserFolder().getChildFile(juce::String(name) + kExtension), "1_1 0\n");
        TemplateList::GetInstance()->Rescan();
    }

    void StandardTemplates() { WriteTemplates({"Default", "Alpha"}, {"Bass", "Lead"}); }

    static void SetHierarchy(std::vector<std::vector<std::string>> paths)
    {
        Device::GetInstance()->hierarchy.assign(paths.begin(), paths.end());
    }

    DefaultLook mLook;
    RecordingListener mListener;
};

// A drag description as a label makes it.
inline juce::var Description(const juce::String& type, const juce::String& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("type", type);
    object->setProperty("value", value);
    return juce::var(object);
}

inline juce::DragAndDropTarget::SourceDetails Drop(const juce::var& description, juce::Component* source = nullptr)
{
    return juce::DragAndDropTarget::SourceDetails(description, source, {});
}

// The texts of the rows below `item`, depth first, each with its id.
inline std::vector<std::pair<int, std::string>> Rows(juce::TreeViewItem& item)
{
    std::vector<std::pair<int, std::string>> rows;
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* row = static_cast<ILibraryTreeViewItem*>(item.getSubItem(i));
        rows.emplace_back(row->GetId(), row->GetName().toStdString());
        for (auto& below : Rows(*row))
            rows.push_back(below);
    }
    return rows;
}

// Splits a message into words at blanks outside double quotes.
inline juce::StringArray Words(const juce::String& message)
{
    juce::StringArray words;
    words.addTokens(message, " ", "\"");
    return words;
}

// A word without its surrounding double quotes, decoded.
inline juce::String DecodedWord(const juce::String& word)
{
    return DecodeMessagePart(word.unquoted());
}
} // namespace nrv::test
