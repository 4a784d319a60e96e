/*
 * Builds a piano keyboard from a folder of key images and turns mouse presses and drags into
 * velocities, with one parameter per key. The constructor scans the file names into mKeys and
 * checks them against the XML; InitAsynchronouslyAtTheEnd later creates the key components and
 * places them. The keyboard listens to its keys: clicks, drags and releases become NoteOn and
 * NoteOff, which send the velocity through the key to its parameter. mCurrentKey remembers the
 * pressed note between these calls. When a key's state changes, UpdateKeyBounds fits it to the
 * matching image.
 */
#include "uilibrary/widgets/Keyboard.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "app/core/Utilities.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Directory.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <algorithm>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
CLog* KeyboardLog()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// Splits the bare file name at underscores: "keys/key_down_60_bounds_120_140.png" gives pressed,
// note 60 and start "120". The start stays text and is converted by ScanKeyImages. The end
// position is not read, and a name without it is accepted.
KeyImageName ParseKeyImageName(const std::string& path)
{
    std::string base = path;
    const std::size_t dot = base.rfind('.');
    // A dot counts as the start of an extension only when no slash follows, so a dot in a folder
    // name cuts nothing off.
    if (dot != std::string::npos && base.find('/', dot) == std::string::npos)
        base.erase(dot);
    const std::size_t slash = base.rfind('/');
    if (slash != std::string::npos)
        base.erase(0, slash + 1);
    const std::vector<std::string> tokens = Split(base, '_');
    KeyImageName result;
    // The marker file info.txt lies among the images, so it is skipped instead of being refused as
    // malformed.
    if (tokens[0] == "info")
    {
        result.mSkip = true;
        return result;
    }
    if (tokens.size() < 5 || tokens[0] != "key" || tokens[3] != "bounds" || (tokens[1] != "up" && tokens[1] != "down"))
        NRV_THROW("Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " + path);
    result.mPressed = tokens[1] == "down";
    result.mNote = Numbers::ToInt(tokens[2]);
    result.mStartX = tokens[4];
    return result;
}

KeyboardKey::KeyboardKey(const std::string& name, int note, DeclarativeUI::IParameterControllerGenerator* generator,
                         int parameterId)
    : ButtonControlled(name, true, generator, parameterId)
    , mNote(note)
{
    if (GetParameterController(parameterId)->IsDiscrete())
        NRV_THROW("Do not use a discrete parameter for Keyboard keys - it makes the top part of the keys "
                  "inactive due to a velocity < 0.5");
    SetHoverColour(juce::Colours::transparentWhite);
    SetClickOnMouseDown(true);
}

void KeyboardKey::SendVelocity(unsigned int velocity)
{
    // Maps 0..127 to 0..1: 127 gives 1, 64 about 0.504, and the 0 sent by NoteOff gives 0.
    const float value = static_cast<float>(velocity) * (1.0f / 127.0f);
    const int id = GetParamIdFromIndex(0);
    std::string name;
    GetParamName(name, id);
    KeyboardLog()->Log("gui_event", CLog::kNotice, "Keyboard key clicked, param:", name, " velocity:", value);
    IParameterController* controller = GetParameterController(id);
    // Brackets the single value, so every velocity is a complete change of its own and no change
    // stays open while a key is held.
    controller->BeginChange();
    SetValueAll(value, true);
    controller->EndChange();
}

void KeyboardKey::mouseDown(const juce::MouseEvent& event)
{
    // Calls SmartComponent directly and passes over ButtonControlled. The press thus sets the
    // parameter through the Keyboard listener, which works out the velocity from the height of the
    // click.
    SmartComponent::mouseDown(event);
}

void KeyboardKey::mouseUp(const juce::MouseEvent& event)
{
    SmartComponent::mouseUp(event);
}

Keyboard::Keyboard(const std::string& name, const std::string& imageFolder, int firstParameterId, int firstNote,
                   int keyCount, float positionScale, DeclarativeUI::IParameterControllerGenerator* generator,
                   bool transparency)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mGenerator(generator)
    , mFirstParameterId(firstParameterId)
    , mFirstNote(firstNote)
    , mTransparency(transparency)
    , mPositionScale(positionScale)
{
    // The marker file is never read: it only tells which resource folder holds the images.
    const std::string marker = imageFolder + "/info.txt";
    std::string folder;
    std::string keyFolder;
    if (Resources::GetInstance()->FindConfigFile(marker, folder, true))
        keyFolder =
            juce::File(nrv::text::TextFromBytes(folder + marker)).getParentDirectory().getFullPathName().toStdString();
    ScanKeyImages(keyFolder, keyCount, firstNote);
    const int records = static_cast<int>(mKeys.size());
    // The scan admits only notes in the XML range, so equal counts mean that every note has at
    // least one image: 25 keys from note 48 need 48 to 72.
    if (records != keyCount)
        NRV_THROW("Nb keys in xml (" + std::to_string(keyCount) + ") is different of nb resources files (" +
                  std::to_string(records) + ")");
    if (records != 0 && mKeys.begin()->first != firstNote)
        NRV_THROW("Midi Note found in xml (" + std::to_string(firstNote) + ") is not in the file (" +
                  std::to_string(mKeys.begin()->first) + ")");
}

Keyboard::~Keyboard()
{
    for (auto& entry : mKeys)
        if (entry.second.mKey != nullptr)
            entry.second.mKey->RemoveListener(this);
    // The entries hold raw pointers, so clearing the map deletes no key.
    mKeys.clear();
}

Keyboard* Keyboard::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::SmartComponentAttributes& context,
                           DeclarativeUI::IParameterControllerGenerator* generator)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const DeclarativeUI::StyledElement styled(element, context);
    const auto required = [&](const char* attribute)
    {
        const DeclarativeUI::XmlAttribute* found = styled.Required(attribute, __FILE__, __LINE__);
        return std::string(found->value(), found->value_size());
    };
    std::string folder = DeclarativeUI::ReplaceAliases(required("img-path"), context.mConstants);
    const std::string size = VelmoraImageManager::GetInstance()->GetSize();
    // Replaces each 8-character placeholder: "keys__SIZE__/a" with the size "2x" becomes
    // "keys2x/a". The search resumes behind the inserted text, so the loop ends whatever that text
    // contains.
    for (std::size_t at = folder.find("__SIZE__"); at != std::string::npos;
         at = folder.find("__SIZE__", at + size.size()))
        folder.replace(at, 8, size);
    const int firstNote = Numbers::Atoi(required("midi-first").c_str());
    const int keyCount = Numbers::Atoi(required("nb-keys").c_str());
    float scale = 1.0f;
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("scale-keys-pos-x"))
        scale = static_cast<float>(Numbers::Atof(std::string(a->value(), a->value_size()).c_str()));
    bool transparency = false;
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("transparency"))
        transparency = Numbers::Atoi(std::string(a->value(), a->value_size()).c_str()) > 0;
    return new Keyboard(name, folder, parameters.mMainParameter.mParameterId, firstNote, keyCount, scale, generator,
                        transparency);
}

void Keyboard::ScanKeyImages(const std::string& folder, int keyCount, int firstNote)
{
    mKeys.clear();
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder))
    {
        if (!nrv::text::IsValidUtf8(name))
            continue;
        const juce::File entry =
            juce::File(nrv::text::TextFromBytes(folder)).getChildFile(nrv::text::TextFromBytes(name));
        if (entry.isDirectory())
            continue;
        const std::string path = entry.getFullPathName().toStdString();
        KeyImageName parsed;
        try
        {
            // Names are parsed before the range test, so a malformed name stops the build even in
            // a folder with more keys than needed. Other files can stay there only if their name
            // begins with the token "info".
            parsed = ParseKeyImageName(path);
        }
        catch (...)
        {
            // Drops what was collected so far, so no partial key set outlives the exception.
            mKeys.clear();
            throw;
        }
        // The upper end is exclusive: first note 48 with 25 keys takes 48 to 72.
        if (parsed.mSkip || parsed.mNote < firstNote || parsed.mNote >= firstNote + keyCount)
            continue;
        // A start of "120" with a scale of 1.5 gives 180; fractions are cut off.
        const int x = static_cast<int>(static_cast<float>(Numbers::ToInt(parsed.mStartX)) * mPositionScale);
        // The first file of a note creates its entry, and the file for the other state fills in
        // the rest of the same entry.
        KeyImageInfo& info = mKeys[parsed.mNote];
        if (parsed.mPressed)
        {
            info.mPressedImage = path;
            info.mPressedX = x;
        }
        else
        {
            info.mReleasedImage = path;
            info.mReleasedX = x;
        }
    }
}

void Keyboard::LoadKeysImages()
{
    int i = 0;
    try
    {
        for (auto& [note, info] : mKeys)
        {
            // Parameters are assigned by position in mKeys, not by note number: with first note 48
            // and first parameter 10, note 50 gets parameter 12. This needs mKeys in ascending
            // order and the parameter ids to be consecutive.
            info.mKey = new KeyboardKey(getName().toStdString() + "_" + std::to_string(note), note, mGenerator,
                                        mFirstParameterId + i);
            KeyboardKey* key = info.mKey;
            if (!key->SetImage("img-on", info.mPressedImage, true))
                NRV_THROW("Can't find image " + info.mPressedImage + " for keyboard " + getName().toStdString());
            // The hover images equal the normal ones, so a key looks the same under the pointer.
            key->SetImage("img-hover-on", info.mPressedImage, true);
            if (!key->SetImage("img-off", info.mReleasedImage, true))
                NRV_THROW("Can't find image " + info.mReleasedImage + " for keyboard " + getName().toStdString());
            key->SetImage("img-hover-off", info.mReleasedImage, true);
            ++i;
        }
    }
    catch (...)
    {
        // Not children yet: nobody else would delete them.
        for (auto& entry : mKeys)
        {
            delete entry.second.mKey;
            entry.second.mKey = nullptr;
        }
        throw;
    }
}

void Keyboard::NormalizeKeyPosition(KeyImageInfo& info) const
{
    // Changes the stored positions in place, so each call shifts them by mXOrigin again.
    info.mPressedX -= mXOrigin;
    info.mReleasedX -= mXOrigin;
}

void Keyboard::InitAsynchronouslyAtTheEnd()
{
    // Earlier children have to go first, because LoadKeysImages overwrites their pointers in
    // mKeys.
    ClearChildren();
    LoadKeysImages();
    if (mKeys.empty())
        return;
    const KeyImageInfo& lowest = mKeys.begin()->second;
    // Uses the leftmost edge of the lowest key in either state, so that neither starts below 0:
    // pressed 118 and released 120 give origin 118 and positions 0 and 2.
    mXOrigin = std::min(lowest.mPressedX, lowest.mReleasedX);
    const int half = static_cast<int>(mKeys.size()) / 2;
    int i = 0;
    for (auto& [note, info] : mKeys)
    {
        NormalizeKeyPosition(info);
        KeyboardKey* key = info.mKey;
        key->AddListener(this);
        // In JUCE, -1 adds a child in front and 0 at the very back. By default each key therefore
        // goes behind its lower neighbour. With transparency the lower half is stacked the other
        // way, each key in front of the one before: 5 keys end up, from back to front, as 4, 3, 2,
        // 0, 1.
        addAndMakeVisible(key, mTransparency && i < half ? -1 : 0);
        int width = 0;
        int height = 0;
        VelmoraImageManager::GetImageFileSize(info.mReleasedImage, width, height);
        key->setBounds(info.mReleasedX, 0, width, height);
        AddChildComponent(key);
        ++i;
    }
}

unsigned int Keyboard::VelocityAt(float y, int height)
{
    // The lower on the key, the louder: y 50 on a height of 100 gives 63. The lower limit keeps
    // the result at 1 or more, since 0 is what NoteOff sends. A key without height gives 127.
    const float ratio = height > 0 ? y / static_cast<float>(height) : 1.0f;
    return static_cast<unsigned int>(std::clamp(ratio, 1.0f / 127.0f, 1.0f) * 127.0f);
}

void Keyboard::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent& event)
{
    if (auto* key = dynamic_cast<KeyboardKey*>(source))
        NoteOn(key->GetNote(), VelocityAt(event.position.y, key->getHeight()));
}

void Keyboard::OnComponentMouseUp(SmartComponent*, const juce::MouseEvent&)
{
    // Releases the current key, not the source: JUCE reports the release to the component that was
    // pressed first, while a drag may have moved the note to another key.
    NoteOff();
}

void Keyboard::OnComponentDragged(SmartComponent* source, const juce::MouseEvent& event)
{
    auto* from = dynamic_cast<KeyboardKey*>(source);
    if (from == nullptr)
        return;
    // The event is relative to the key where the press began, so its position is added: a key at x
    // 120 with the pointer at 30 gives 150 in the keyboard.
    const juce::Point<int> point = from->getPosition() + event.getPosition();
    auto* under = dynamic_cast<KeyboardKey*>(getComponentAt(point));
    // Between or outside the keys the cast gives null and the note is held on; moving within the
    // current key does not strike it again.
    if (under == nullptr || under->GetNote() == mCurrentKey)
        return;
    KeyboardLog()->Log("gui_event", CLog::kNotice, "Drag kbd - release note ", mCurrentKey);
    // Must come before NoteOn, which overwrites mCurrentKey, the only record of the note to
    // release.
    NoteOff();
    // The y is still relative to the first key. It fits the key underneath as well, because the
    // layout code here puts the keys at y 0.
    const unsigned int velocity = VelocityAt(event.position.y, under->getHeight());
    KeyboardLog()->Log("gui_event", CLog::kNotice, "Drag event from ", from->GetNote(), " to ", under->GetNote(),
                       "(velo:", velocity, ")");
    NoteOn(under->GetNote(), velocity);
}

void Keyboard::NoteOn(int inKeyNum, unsigned int velocity)
{
    const auto found = mKeys.find(inKeyNum);
    if (found == mKeys.end() || found->second.mKey == nullptr)
    {
        KeyboardLog()->Log("midi", CLog::kError, "Midi Note sent not enabled on Keyboard", "\n", "[LOG] ## ",
                           "inKeyNum", " = ", inKeyNum, "\n", "[LOG] ## ", "mCurrentKey", " = ", mCurrentKey);
        // A note without a key is only logged, and mCurrentKey keeps its value.
        return;
    }
    mCurrentKey = inKeyNum;
    found->second.mKey->SendVelocity(velocity);
}

void Keyboard::NoteOff()
{
    const auto found = mKeys.find(mCurrentKey);
    if (found == mKeys.end() || found->second.mKey == nullptr)
    {
        KeyboardLog()->Log("midi", CLog::kError, "Midi Note sent not enabled on Keyboard", "\n", "[LOG] ## ",
                           "mCurrentKey", " = ", mCurrentKey);
        return;
    }
    found->second.mKey->SendVelocity(0);
    // -1 stands for no pressed key. It is set after the velocity 0 has been sent, and not at all
    // when the lookup above fails.
    mCurrentKey = -1;
}

void Keyboard::OnComponentStateChanged(SmartComponent* source)
{
    // The two images of a key can differ in position and size, so the bounds follow every change
    // of state.
    if (auto* key = dynamic_cast<KeyboardKey*>(source))
        UpdateKeyBounds(key->GetNote(), key->GetToggleState());
}

void Keyboard::UpdateKeyBounds(int note, bool on)
{
    const auto found = mKeys.find(note);
    if (found == mKeys.end() || found->second.mKey == nullptr)
        return;
    const KeyImageInfo& info = found->second;
    int width = 0;
    int height = 0;
    VelmoraImageManager::GetImageFileSize(on ? info.mPressedImage : info.mReleasedImage, width, height);
    // Fits the image to the keyboard's height and keeps its proportions: an image of 40 by 120 in
    // a keyboard 90 high gets 0.75, hence 30 by 90. An unknown height gives a scale of 1 instead
    // of a division by zero.
    const float scale = height > 0 ? static_cast<float>(getHeight()) / static_cast<float>(height) : 1.0f;
    info.mKey->setBounds(on ? info.mPressedX : info.mReleasedX, 0, static_cast<int>(width * scale),
                         static_cast<int>(height * scale));
}

void Keyboard::resized()
{
    SmartComponent::resized();
    for (auto& entry : mKeys)
        if (entry.second.mKey != nullptr && entry.second.mKey->getWidth() > 0)
            entry.second.mPressedX = entry.second.mReleasedX = entry.second.mKey->getX();
}
} // namespace Velmora::JuceVelmoraLib
