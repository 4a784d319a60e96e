// Arbitrary bytes as outside text: through the text gate, into a text box of each kind, as the name
// field of a preset file and the names of its project folder, bank folder and file shown by the
// librarian's browser, and as a result row of its search. Every text that comes out is well-formed
// UTF-8 and is the bytes with each ill-formed piece replaced; the files stay reachable by their names.
#include "tests/support/FuzzScratchFolder.h"

#include "app/core/ShownText.h"
#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/FilterResultListBoxRow.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserListBoxRow.h"
#include "platform/Utf8.h"
#include "uilibrary/widgets/TextBox.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Velmora::TorvikRodaru;
namespace fs = std::filesystem;

namespace
{
void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// What a text shows of `bytes`: the replaced bytes up to the first NUL.
std::string Shown(const std::string& bytes)
{
    return nrv::text::ValidUtf8(bytes.substr(0, bytes.find('\0')));
}

void RequireShown(const juce::String& text, const std::string& bytes)
{
    const std::string out = text.toStdString();
    Require(nrv::text::IsValidUtf8(out));
    Require(out == Shown(bytes));
    Require(text.length() == juce::String(juce::CharPointer_UTF8(out.c_str())).length());
}

// A list row shows the text as above, cut to the bound every row keeps.
void RequireRowShown(const juce::String& text, const std::string& bytes)
{
    const std::string replaced = Shown(bytes);
    const juce::String whole = juce::String::fromUTF8(replaced.data(), static_cast<int>(replaced.size()));
    Require(nrv::text::IsValidUtf8(text.toStdString()));
    Require(text == nrv::text::Shown(whole));
}

// A legal entry name made of the bytes: no "/" or NUL, not hidden, not too long.
std::string EntryName(const std::string& bytes)
{
    std::string name = "x" + bytes.substr(0, 120);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return name;
}

// A project made once; each run renames its folders and rewrites its first preset.
struct Library
{
    fs::path root;
    fs::path project;
    fs::path bank;
    fs::path preset;
};

Library& Made()
{
    static Library library = []
    {
        Library made;
        made.root = nrv::test::FuzzScratchFolder("outsidetext") / "Local";
        ComputerPresetTree tree(nullptr);
        tree.Load(made.root.string());
        if (tree.CreateProject("Made") != 0)
            std::abort();
        made.bank = tree.GetBank(0, 0).folder;
        made.project = made.bank.parent_path();
        made.preset = tree.GetPreset(0, 0, 0).path;
        return made;
    }();
    return library;
}

void TextBoxes(const std::string& bytes)
{
    using Velmora::JuceVelmoraLib::STextBoxAttributes;
    using Velmora::JuceVelmoraLib::TextBox;
    for (const int type : {STextBoxAttributes::kString, STextBoxAttributes::kFilename})
    {
        STextBoxAttributes attributes;
        attributes.mDataType = type;
        attributes.mMaxLength = static_cast<int>(bytes.size() % 7);
        TextBox box("Fuzz", attributes);
        box.SetTextValue(bytes);
        Require(nrv::text::IsValidUtf8(box.GetText()));
        Require(box.GetEditor().getText().toStdString() == box.GetText());
        if (type == STextBoxAttributes::kString && attributes.mMaxLength == 0)
            Require(box.GetText() == Shown(bytes));
    }
}

void Librarian(const std::string& bytes)
{
    Library& library = Made();
    const std::string name = EntryName(bytes);
    const fs::path project = library.root / name;
    const fs::path bank = project / ("01-" + name);
    const fs::path preset = bank / ("01-" + name + ".ovp");
    fs::rename(library.project, project);
    fs::rename(project / library.bank.filename(), bank);
    Preset record;
    Require(IPresetTree::ReadPreset(bank / library.preset.filename(), record));
    record.name = bytes;
    fs::remove(bank / library.preset.filename());
    Require(IPresetTree::SavePreset(preset, record));
    library = {library.root, project, bank, preset};

    ComputerPresetTree tree(nullptr);
    tree.Load(library.root.string());
    Require(tree.GetProjectCount() == 1);
    Require(tree.GetPreset(0, 0, 0).path == preset);
    PresetBrowser browser("Fuzz", &tree, nullptr);
    browser.setSize(360, 375);
    browser.SetDisplayMode(PresetBrowser::kListMode);
    browser.ShowSelection(0, 0, 0);
    const auto row = [](PresetBrowserListBox& list)
    {
        auto* shown = dynamic_cast<PresetBrowserListBoxRow*>(list.getComponentForRowNumber(0));
        Require(shown != nullptr);
        return shown->GetLabel().getText();
    };
    RequireRowShown(row(browser.GetProjectList()), name);
    RequireRowShown(row(browser.GetBankList()), "A - " + name);
    RequireRowShown(row(browser.GetPresetList()), "0 - " + tree.GetPreset(0, 0, 0).name);

    FilterResultListBoxRow result;
    result.SetTexts(bytes, tree.GetPreset(0, 0, 0).name);
    RequireRowShown(result.GetTypeLabel().getText(), bytes);
    RequireRowShown(result.GetNameLabel().getText(), tree.GetPreset(0, 0, 0).name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RequireShown(nrv::text::TextFromBytes(bytes), bytes);
    TextBoxes(bytes);
    Librarian(bytes);
    return 0;
}
