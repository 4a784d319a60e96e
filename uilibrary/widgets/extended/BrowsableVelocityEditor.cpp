/*
 * Keeps velocity curves as preset files and moves them between the disk, a popup menu and a curve
 * editor. A click on the list button rescans the folder into mPresetNames, builds the menu from
 * that list and turns the chosen id into a load, a save dialog or a delete. Loading and saving
 * share one path rule, one name check and one XML shape, so a saved curve can be read back. The
 * two child pointers are set once the children are loaded and may be null, so the methods test
 * them before use. Exceptions thrown while a preset is parsed or written are caught and logged
 * here.
 */
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Directory.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Velmora::JuceVelmoraLib
{
namespace
{
namespace fs = std::filesystem;

// Held without the dot; PresetPath and ScanProfiles each put it in front.
constexpr const char* kExtension = "vel";
constexpr const char* kPointElement = "velocity-curve-point";
// Counted in bytes, not characters, so a UTF-8 name with accented letters reaches the limit
// sooner.
constexpr std::size_t kMaxNameBytes = 32;
// A preset of 128 points takes a few kilobytes; anything far larger is not one of ours.
constexpr std::size_t kCurveFileBound = std::size_t{1} << 20;

void LogError(const char* category, const std::string& first, const std::string& second = {},
              const std::string& third = {})
{
    CSingleton<CLog>::GetInstance()->Log(category, CLog::kError, first, second, third);
}

// An empty reason, as the catch-all handler passes, drops the " : " separator too, so the message
// ends with the path.
void LogParseError(const std::string& path, const std::string& reason)
{
    LogError("description", "[XML] Error on parse midi config file ", path, reason.empty() ? "" : " : " + reason);
}

void LogWriteError(const std::string& path, const std::string& reason)
{
    LogError("description", "[XML] Error on write midi config file ", path, reason.empty() ? "" : " : " + reason);
}

// Six decimals whatever the locale; never "-0.000000".
std::string Fixed(float value)
{
    std::ostringstream text;
    // The classic locale writes a dot and no digit grouping, so 0.5 becomes "0.500000" even where
    // the user's locale would use a comma.
    text.imbue(std::locale::classic());
    // Negative zero compares equal to zero and is replaced by the positive one.
    text << std::fixed << std::setprecision(6) << (value == 0.0f ? 0.0f : value);
    return text.str();
}

// A coordinate of a preset file; not a number is refused like text without a number.
float ReadCoordinate(const std::string& text)
{
    const float value = Numbers::ToFloat(text);
    // The throw lands in the handler of LoadProfile, which gives up the whole file, so no NaN
    // reaches the curve.
    if (std::isnan(value))
        throw std::invalid_argument("invalid stof argument");
    return value;
}

// Joins the parts without checking them: a name must have passed IsValidPresetName before the file
// is opened or removed. Folder "/p" and name "Soft" give "/p/Soft.vel".
std::string PresetPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name + "." + kExtension;
}
} // namespace

BrowsableVelocityEditor::BrowsableVelocityEditor(const std::string& name)
    : SmartComponent(name)
    , ISmartComponentListener(name)
{
}

BrowsableVelocityEditor::~BrowsableVelocityEditor()
{
    // The button outlives this part of the container and tells its listeners when it goes.
    if (mListButton != nullptr)
        mListButton->RemoveListener(this);
}

// The caller takes ownership of the released pointer. The XML element is not read.
BrowsableVelocityEditor* BrowsableVelocityEditor::Create(DeclarativeUI::XmlNode*, const std::string& name)
{
    return std::make_unique<BrowsableVelocityEditor>(name).release();
}

// Finds the children by names derived from this component's own: "Vel" looks for "Vel Editor" and
// "Vel List Button". A child of another type leaves a null pointer, which the later methods allow
// for.
void BrowsableVelocityEditor::UpdateAfterChildrenLoading()
{
    const std::string name = getName().toStdString();
    mEditor = dynamic_cast<VelocityCurveEditor*>(GetChildComponent(name + " Editor", false));
    mListButton = dynamic_cast<Button*>(GetChildComponent(name + " List Button", false));
    if (mListButton != nullptr)
        mListButton->AddListener(this);
    // Makes the preset names available before the menu is first opened. No preset counts as
    // current until one has been loaded.
    ScanProfiles();
    mCurrentName.clear();
}

void BrowsableVelocityEditor::onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    if (mListButton != nullptr && component == mListButton)
        ShowPresetMenu();
}

std::string BrowsableVelocityEditor::GetParentFolderPath(const std::string& path)
{
    // Only the last separator counts: "/data/skin" gives "/data", "/data/skin/" gives
    // "/data/skin", and a path without a separator gives an empty text.
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string BrowsableVelocityEditor::GetPresetFolder()
{
    const std::string resources = Resources::GetInstance()->GetResourcesFolder();
    // Never the working folder.
    if (resources.empty())
        return {};
    // With the resources in "/data/skin", the presets are in "/data/resources/vel_profiles", next
    // to that folder and not inside it.
    return GetParentFolderPath(resources) + "/resources/vel_profiles";
}

// Refuses both kinds of separator, which would point into another folder, and control characters.
// Bytes from 0x80 up pass, so UTF-8 names are accepted.
bool BrowsableVelocityEditor::IsValidPresetName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..")
        return false;
    for (const char c : name)
    {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

void BrowsableVelocityEditor::ScanProfiles()
{
    mPresetNames.clear();
    const std::string folder = GetPresetFolder();
    if (folder.empty())
        return;
    std::error_code error;
    // The overload with an error code does not throw for a missing folder. The list then simply
    // stays empty and nothing is logged.
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
        return;
    // Opened only to learn whether the folder can be listed, and why not. The names come from
    // ListDirectorySorted below, and the menu keeps its order.
    fs::directory_iterator readable(folder, error);
    if (error)
    {
        LogError("description", "Velocity curve presets: cannot list ", folder, " : " + error.message());
        return;
    }
    const std::string extension = std::string(".") + kExtension;
    for (const std::string& entry : nrv::platform::ListDirectorySorted(folder))
    {
        const fs::path file(entry);
        // The stem is what PresetPath turns back into the same file: "Soft.v2.vel" is listed as
        // "Soft.v2". A file called just ".vel" has no extension by the rules of std::filesystem
        // and is passed over.
        if (file.extension() == extension && fs::is_regular_file(fs::path(folder) / file, error))
            mPresetNames.push_back(file.stem().string());
    }
}

juce::PopupMenu BrowsableVelocityEditor::BuildPresetMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader("Velocity Curve Presets");
    const int count = static_cast<int>(mPresetNames.size());
    // The tick means that the editor still shows the stored preset, so a modified curve has none.
    const bool unchanged = mEditor != nullptr && !mEditor->IsModified();
    // Ids start at 1 because a popup menu reports 0 when it is dismissed. With three presets they
    // take 1 to 3, "Save As" gets 4 and "Delete" 5. ShowPresetMenu decodes the choice with the
    // same arithmetic, so the two must change together.
    for (int k = 1; k <= count; ++k)
    {
        const std::string& name = mPresetNames[static_cast<std::size_t>(k - 1)];
        menu.addItem(k, nrv::text::TextFromBytes(name), true, unchanged && name == mCurrentName);
    }
    menu.addSeparator();
    menu.addItem(count + 1, "Save As");
    if (!mCurrentName.empty())
        menu.addItem(count + 2, "Delete");
    return menu;
}

void BrowsableVelocityEditor::ShowPresetMenu()
{
    if (mListButton == nullptr)
        return;
    // Must come before the menu is built: the ids are positions in mPresetNames, and the count
    // below has to be that of the list the menu was made from.
    ScanProfiles();
    const juce::PopupMenu menu = BuildPresetMenu();
    const int count = static_cast<int>(mPresetNames.size());
    const int choice =
        nrv::platform::GetModal().ShowMenu(menu, juce::PopupMenu::Options().withTargetComponent(mListButton));
    if (choice >= 1 && choice <= count)
    {
        const std::string name = mPresetNames[static_cast<std::size_t>(choice - 1)];
        LoadProfile(name);
    }
    else if (choice == count + 1)
        ShowSaveDialog();
    else if (choice == count + 2 && !mCurrentName.empty())
        DeleteCurrentProfile();
}

void BrowsableVelocityEditor::ShowSaveDialog()
{
    OkCancelDialog dialog(
        "Save current velocity curve", "Please choose a new name \nfor this velocity curve",
        [this](VelmoraDialog* shown)
        {
            // Reads the typed name back from the dialog under the key "velcurve", which must stay
            // the same as the one given to AddTextField below.
            SaveVelocityCurveFile(shown);
            return true;
        },
        "", "");
    dialog.setSize(300, 130);
    dialog.SetMessage("Please choose a new name \nfor this velocity curve", 50);
    dialog.AddTextField(
        "velcurve", "", mCurrentName, 25, static_cast<int>(kMaxNameBytes), [](VelmoraDialog*) { return true; }, false);
    dialog.ShowModal();
}

void BrowsableVelocityEditor::LoadProfile(const std::string& name)
{
    if (mEditor == nullptr || !IsValidPresetName(name))
        return;
    const std::string folder = GetPresetFolder();
    std::error_code error;
    if (folder.empty() || !fs::exists(folder, error))
        return;
    const std::string path = PresetPath(folder, name);
    if (!fs::is_regular_file(path, error))
        return;

    // Collects the whole file before the editor is touched, so a file that fails halfway leaves
    // the shown curve alone.
    std::vector<VelocityCurveEditor::Point> points;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        xml_tools::Node* root = xml_tools::ParseFileRootNode(path, document, buffer, kCurveFileBound);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Error on opening XML file : filename_plug_prefmidi = ", path);
            return;
        }
        for (xml_tools::Node* point = root->first_node(kPointElement); point != nullptr;
             point = point->next_sibling(kPointElement))
        {
            const xml_tools::Attribute* x = point->first_attribute("x");
            const xml_tools::Attribute* y = point->first_attribute("y");
            if (x == nullptr || y == nullptr)
            {
                // The curve and the current name stay as they were.
                LogParseError(path, std::string(kPointElement) + (x == nullptr ? " without x" : " without y"));
                return;
            }
            const float yValue = ReadCoordinate(xml_tools::Text(y));
            const float xValue = ReadCoordinate(xml_tools::Text(x));
            points.emplace_back(xValue, yValue);
        }
    }
    catch (const std::exception& e)
    {
        // The editor still shows its earlier curve, since the points never reached it, but no
        // preset is current any more. The menu therefore offers no "Delete" until another load
        // succeeds.
        LogParseError(path, e.what());
        mCurrentName.clear();
        return;
    }
    catch (...)
    {
        LogParseError(path, {});
        mCurrentName.clear();
        return;
    }
    // A readable file without a single point would leave the editor with an empty curve, so it is
    // refused and the current name is kept.
    if (points.empty())
    {
        LogParseError(path, std::string("no ") + kPointElement);
        return;
    }
    mEditor->SetPoints(points);
    // Cleared after the points are in, so that the menu can tick this preset as unchanged.
    mEditor->SetModified(false);
    mCurrentName = name;
}

bool BrowsableVelocityEditor::SaveVelocityCurveFile(VelmoraDialog* dialog)
{
    return dialog != nullptr && SaveVelocityCurveFile(dialog->GetAttribute("velcurve"));
}

bool BrowsableVelocityEditor::SaveVelocityCurveFile(const std::string& name)
{
    if (mEditor == nullptr)
        return false;
    const std::string folder = GetPresetFolder();
    if (folder.empty())
        return false;
    // Built ahead of the name check only so that a refusal can be logged with it. Nothing is
    // opened at this path until the check has passed.
    const std::string path = PresetPath(folder, name);
    // The name becomes a file name: refused, never cleaned.
    if (!IsValidPresetName(name))
    {
        LogWriteError(path, "invalid name");
        return false;
    }
    try
    {
        std::error_code error;
        if (!fs::exists(folder, error))
        {
            // Creates the last level only: if the "resources" folder above it is missing, this
            // reports an error and the save fails.
            fs::create_directory(folder, error);
            if (error)
            {
                LogWriteError(path, error.message());
                return false;
            }
        }
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::AppendXmlDeclaration(document);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Error on opening XML document.");
            return false;
        }
        // Writes the pairs in the form LoadProfile expects, first as x and second as y. Six
        // decimals are kept, so 0.1234567 comes back as 0.123457.
        for (const VelocityCurveEditor::Point& point : mEditor->GetPoints())
        {
            DeclarativeUI::XmlNode* element = DeclarativeUI::UIBuilder::CreateChildNode(&document, kPointElement, root);
            DeclarativeUI::UIBuilder::AppendAttribute(&document, element, "x", Fixed(point.first));
            DeclarativeUI::UIBuilder::AppendAttribute(&document, element, "y", Fixed(point.second));
        }
        if (!DeclarativeUI::UIBuilder::SaveXmlToFile(path, &document))
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Failed to save midi config pref on file ", path);
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        LogWriteError(path, e.what());
    }
    catch (...)
    {
        LogWriteError(path, {});
    }
    return false;
}

void BrowsableVelocityEditor::DeleteCurrentProfile()
{
    const std::string folder = GetPresetFolder();
    if (folder.empty() || !IsValidPresetName(mCurrentName))
        return;
    std::error_code error;
    const std::string path = PresetPath(folder, mCurrentName);
    if (fs::is_regular_file(path, error))
        fs::remove(path, error);
    // The list dates from the last scan and still holds the deleted name, hence the comparison
    // below. With "A", "B" and "C" listed and "A" current, "B" is loaded and becomes the current
    // name.
    const std::vector<std::string> names = mPresetNames;
    for (const std::string& name : names)
        if (name != mCurrentName)
        {
            LoadProfile(name);
            return;
        }
}
} // namespace Velmora::JuceVelmoraLib
