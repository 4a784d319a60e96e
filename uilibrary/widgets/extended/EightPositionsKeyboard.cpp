/*
 * Builds a piano keyboard from folders of key pictures and turns mouse presses into note
 * velocities, one parameter per note. The constructor scans the folders into mKeys;
 * InitAsynchronouslyAtTheEnd then creates the keys, measures their pictures, listens to them and
 * stacks them in a container that is scaled to the widget's width. A press reaches the keyboard as
 * a listener call, becomes a velocity in ComputeVelocity and goes through SendNote to both halves
 * of a key. mCurrentKey holds the sounding note between press, drag and release, and has to be
 * released before another is sent. When a key's state changes, its right neighbour gets a new
 * picture and new bounds too, since each picture depends on the keys to its left.
 */
#include "uilibrary/widgets/extended/EightPositionsKeyboard.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "app/core/Utilities.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Directory.h"
#include "platform/Utf8.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
// Stands in for the skin name in stored paths. ScanKeyFolders puts it in and GetPositionPath fills
// in the skin of the moment, so a changed skin needs no new scan.
const std::string kSizePlaceholder = "__SIZE__";

CLog* EightPositionsKeyboardLog()
{
    return CSingleton<CLog>::GetInstance();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty())
        return text;
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The name after the last separator, cut at its last ".".
std::string_view BareName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos)
        path = path.substr(0, dot);
    return path;
}

// A plain decimal number that fits an int; false for anything else.
bool ReadDecimal(std::string_view text, int& value)
{
    // Nine digits make at most 999999999, which fits an int, so the sum below cannot overflow.
    // Signs and blanks are refused with the other non-digits.
    if (text.empty() || text.size() > 9)
        return false;
    int result = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    // Written only on success; a refused text leaves the caller's value as it was.
    value = result;
    return true;
}

const std::string& Skin()
{
    return VelmoraImageManager::GetInstance()->GetSkin();
}
} // namespace

// Accepts two forms. "lower_pos_3_x_120.png" gives position 3 and x 120 for the lower half, and
// any other first word before "pos" means the upper half. "pos_3_x_120.png" has no such word and
// leaves mLower at its default. Parts after the x number are ignored.
KeyImageNameEntry ReadKeyImageName(const std::string& path)
{
    const std::string_view name = BareName(path);
    // The first six parts are all a name can use; a longer name keeps the rest in the sixth.
    std::string_view parts[6];
    std::size_t count = 0;
    for (std::size_t start = 0;;)
    {
        const std::size_t end = name.find('_', start);
        if (count == 5 || end == std::string_view::npos)
        {
            parts[count++] = name.substr(start);
            break;
        }
        parts[count++] = name.substr(start, end - start);
        start = end + 1;
    }
    KeyImageNameEntry entry;
    // Both stay empty when neither form matches. ReadDecimal refuses empty text, so the one test
    // at the end catches a wrong form as well as a bad number.
    std::string_view position;
    std::string_view x;
    if (count >= 5 && parts[1] == "pos" && parts[3] == "x")
    {
        entry.mLower = parts[0] == "lower";
        position = parts[2];
        x = parts[4];
    }
    else if (count >= 4 && parts[0] == "pos" && parts[2] == "x")
    {
        position = parts[1];
        x = parts[3];
    }
    // The position indexes arrays of eight: a number outside 1 to 8 is as badly formed as no number.
    if (!ReadDecimal(position, entry.mPosition) || entry.mPosition < 1 || entry.mPosition > 8 ||
        !ReadDecimal(x, entry.mX))
        NRV_THROW("EightPositionsKeyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " +
                  std::string(name));
    return entry;
}

EightPositionsKeyboardKey::EightPositionsKeyboardKey(const std::string& name, int note,
                                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                                     int parameterId)
    : ButtonControlled(name, true, generator, parameterId)
    , mNote(note)
{
    if (GetParameterController(parameterId)->IsDiscrete())
        NRV_THROW("Do not use a discrete parameter for EightPositionsKeyboard keys - it makes the top part of the keys "
                  "inactive due to a velocity < 0.5");
    SetHoverColour(juce::Colours::transparentWhite);
    // The note has to start on the press: the keyboard sends it from the click callback and ends
    // it in the mouse-up callback.
    SetClickOnMouseDown(true);
}

int EightPositionsKeyboardKey::UpdatePosition()
{
    // Three flags make an index from 0 to 7: the key's own state counts 1, a pressed black key on
    // the left 2, a pressed white one 4. A pressed key with only the white neighbour down gives 1
    // + 0 + 4 = 5, the picture whose file name says position 6.
    const int index =
        (GetToggleState() ? 1 : 0) + 2 * (mPreviousBlackKeyPressed ? 1 : 0) + 4 * (mPreviousWhiteKeyPressed ? 1 : 0);
    // An image still due counts as loading: it is read at its first use.
    if (index != mPositionIndex || (!mImageDue && !mImage.isValid()))
    {
        // Also reached when the last read gave no valid picture, so a failed read is tried again
        // at the next update.
        mPositionIndex = index;
        LoadPositionImage(index);
        repaint();
    }
    return mPositionIndex;
}

// Changes only the picture. The new position has its own x and size, so the caller must follow
// with the keyboard's UpdateKeyBounds, as OnComponentStateChanged does.
void EightPositionsKeyboardKey::SetPreviousWhiteKeyPressed(bool pressed)
{
    if (pressed == mPreviousWhiteKeyPressed)
        return;
    mPreviousWhiteKeyPressed = pressed;
    UpdatePosition();
}

void EightPositionsKeyboardKey::SetPreviousBlackKeyPressed(bool pressed)
{
    if (pressed == mPreviousBlackKeyPressed)
        return;
    mPreviousBlackKeyPressed = pressed;
    UpdatePosition();
}

// Resolves the skin at each call, so the same index can give another file after a skin change. An
// index outside the added paths is logged and gives an empty path, which EnsureImage turns into a
// null image.
std::string EightPositionsKeyboardKey::GetPositionPath(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < mPositionPaths.size())
    {
        const std::string& path = mPositionPaths[static_cast<std::size_t>(index)];
        if (path.empty())
            EightPositionsKeyboardLog()->Log("internal", CLog::kError,
                                             "[EightPositionsKeyboard] Position path is an empty string");
        return ReplaceAll(path, kSizePlaceholder, Skin());
    }
    EightPositionsKeyboardLog()->Log(
        "internal", CLog::kError,
        "[EightPositionsKeyboard] Trying to access an element at an invalid position, mPositionPaths size : ",
        mPositionPaths.size(), " , position : ", index);
    return {};
}

void EightPositionsKeyboardKey::LoadPositionImage(int index)
{
    // A key that is never painted nor hit never needs its image: building a keyboard and every
    // resize only mark it.
    mImageIndex = index;
    // The picture already held stays in mImage until painting or a hit test calls EnsureImage,
    // which can then see that the file is the same and keep it.
    mImageDue = true;
}

void EightPositionsKeyboardKey::EnsureImage()
{
    if (!mImageDue)
        return;
    // Cleared before the read, so a file that cannot be read is not asked for again at every
    // paint; UpdatePosition marks it due again.
    mImageDue = false;
    std::string path = GetPositionPath(mImageIndex);
    // The same file again is the image already held: a resize reloads every key, and only a
    // changed skin gives a different file.
    if (mImage.isValid() && path == mImagePath)
        return;
    mImage = path.empty() ? juce::Image() : VelmoraImageManager::GetInstance()->GetImageFromPath(path);
    mImagePath = std::move(path);
}

// Maps 0 to 127 onto 0 to 1: 127 gives 1.0, 64 about 0.504. A velocity of 0 is the release of the
// note.
void EightPositionsKeyboardKey::SendVelocity(unsigned int velocity)
{
    const float value = static_cast<float>(velocity) * (1.0f / 127.0f);
    IParameterController* controller = GetParameterController(GetParamIdFromIndex(0));
    EightPositionsKeyboardLog()->Log("gui_event", CLog::kNotice,
                                     "EightPositionsKeyboard key clicked, param:", controller->GetName(),
                                     " velocity:", value);
    // The value is set between begin and end, so each press and each release is one complete
    // change of the parameter.
    controller->BeginChange();
    SetValueAll(value, true);
    controller->EndChange();
}

// Calls SmartComponent's handler by name, passing over any that ButtonControlled has. The value
// comes from the keyboard instead, which listens to the key and calls SendVelocity.
void EightPositionsKeyboardKey::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
}

void EightPositionsKeyboardKey::mouseUp(const juce::MouseEvent& event)
{
    SmartComponent::mouseUp(event);
}

// Only the visible shape of a key takes the mouse. Key rectangles can overlap, and a point on a
// transparent pixel has to fall through to the key beneath.
bool EightPositionsKeyboardKey::hitTest(int x, int y)
{
    EightPositionsKeyboardLog()->Log("gui_event", CLog::kNotice, "Down  on component ", getName().toStdString());
    EnsureImage();
    // Without a picture there is no shape to test, so the whole rectangle counts if its background
    // can be seen.
    if (!mImage.isValid())
        return !GetBackgroundColour().isTransparent();
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    // Scales the point from component to picture pixels: in a picture 40 wide shown 20 wide, x =
    // 10 reads pixel column 20.
    const float px = static_cast<float>(mImage.getWidth()) / static_cast<float>(getWidth()) * static_cast<float>(x);
    const float py = static_cast<float>(mImage.getHeight()) / static_cast<float>(getHeight()) * static_cast<float>(y);
    // Keeps the pixel read inside the picture; x equal to the component's width would already land
    // one column past its end.
    if (!(px >= 0.0f && py >= 0.0f && px < static_cast<float>(mImage.getWidth()) &&
          py < static_cast<float>(mImage.getHeight())))
        return false;
    // Alpha runs from 0 to 255, so a pixel counts from 64 on, about a quarter opaque. Soft edges
    // and faint shadows below that do not react.
    return mImage.getPixelAt(static_cast<int>(px), static_cast<int>(py)).getAlpha() > 63;
}

void EightPositionsKeyboardKey::PaintComponent(juce::Graphics& g)
{
    EnsureImage();
    if (mImage.isValid())
        g.drawImage(mImage, getLocalBounds().toFloat());
}

// Finds and scans the picture folders but creates no key yet; InitAsynchronouslyAtTheEnd does
// that. Throws when the folder is missing or its keys do not match the requested range.
EightPositionsKeyboard::EightPositionsKeyboard(const std::string& name, const std::string& imagePath,
                                               int firstParameterId, int firstNote, int keyCount,
                                               DeclarativeUI::IParameterControllerGenerator* generator,
                                               float positionScale, bool transparency)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mGenerator(generator)
    , mFirstParameterId(firstParameterId)
    , mFirstNote(firstNote)
    , mKeyCount(keyCount)
    , mTransparency(transparency)
    , mPositionScale(positionScale)
    , mContainer(std::make_unique<SmartComponent>(name + "_Transformed"))
{
    const std::string folderText = ReplaceAll(imagePath, kSizePlaceholder, Skin());
    // The marker is never read: it only tells which resource folder holds the key folders.
    const std::string marker = folderText + "/info.txt";
    std::string found;
    if (!Resources::GetInstance()->FindConfigFile(marker, found, true))
        NRV_THROW("EightPositionsKeyboard image folder not found : " + folderText);
    mImageFolder =
        juce::File(nrv::text::TextFromBytes(found + marker)).getParentDirectory().getFullPathName().toStdString();
    ScanKeyFolders(mImageFolder, keyCount, firstNote);
    // The scan records only notes inside the range, each once, so an equal count means that no
    // note is missing: 25 keys from note 48 need pictures for each of 48 to 72.
    const int records = static_cast<int>(mKeys.size());
    if (records != keyCount)
        NRV_THROW("Nb keys in xml (" + std::to_string(keyCount) + ") is different of nb resources files (" +
                  std::to_string(records) + ")");
    // An empty map has no first entry to compare, hence the test of the count.
    if (records != 0 && mKeys.begin()->first != firstNote)
        NRV_THROW("Midi Note found in xml (" + std::to_string(firstNote) + ") is not in the file (" +
                  std::to_string(mKeys.begin()->first) + ")");
}

// The order matters: listeners are removed while the keys still exist, then the container goes
// with the keys it owns, and last the map, whose pointers are dangling by then.
EightPositionsKeyboard::~EightPositionsKeyboard()
{
    StopListening();
    mContainer.reset();
    mKeys.clear();
}

void EightPositionsKeyboard::StopListening()
{
    for (auto& entry : mKeys)
    {
        if (entry.second.mUpperKey != nullptr)
            entry.second.mUpperKey->RemoveListener(this);
        if (entry.second.mLowerKey != nullptr)
            entry.second.mLowerKey->RemoveListener(this);
    }
}

// Needs "img-path", "midi-first" and "nb-keys", in which aliases are replaced by the context's
// constants. "scale-keys-pos-x" defaults to 1, which leaves the fit to the widget's width
// unchanged, and "transparency" is on for a number above 0.
EightPositionsKeyboard* EightPositionsKeyboard::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const auto required = [&](const char* attribute)
    {
        const DeclarativeUI::XmlAttribute* found = element->first_attribute(attribute);
        xml_tools::CheckAttribute(found, __FILE__, __LINE__, attribute);
        return DeclarativeUI::ReplaceAliases(xml_tools::Text(found), context.mConstants);
    };
    const std::string folder = required("img-path");
    const int firstNote = Numbers::Atoi(required("midi-first").c_str());
    const int keyCount = Numbers::Atoi(required("nb-keys").c_str());
    float scale = 1.0f;
    if (const DeclarativeUI::XmlAttribute* a = element->first_attribute("scale-keys-pos-x"))
        scale = static_cast<float>(Numbers::Atof(xml_tools::Text(a).c_str()));
    bool transparency = false;
    if (const DeclarativeUI::XmlAttribute* a = element->first_attribute("transparency"))
        transparency = Numbers::Atoi(xml_tools::Text(a).c_str()) > 0;
    return new EightPositionsKeyboard(name, folder, parameters.mMainParameter.mParameterId, firstNote, keyCount,
                                      generator, scale, transparency);
}

// Works on the place in the octave, 0 being C: 60 gives 0 and is white, 61 gives 1 and is black. A
// negative remainder falls to the default, so the -1 that mCurrentKey holds when no note sounds
// counts as black.
bool EightPositionsKeyboard::IsWhiteKey(int note)
{
    switch (note % 12)
    {
    case 0:
    case 2:
    case 4:
    case 5:
    case 7:
    case 9:
    case 11:
        return true;
    default:
        return false;
    }
}

// Fills mKeys from folders named "key_<note>", optionally with more after a second "_". Folders
// for notes outside the range are skipped, and one badly named picture makes the whole scan fail.
void EightPositionsKeyboard::ScanKeyFolders(const std::string& folder, int keyCount, int firstNote)
{
    mKeys.clear();
    // Paths are joined as text: a folder of sixty keys holds hundreds of names, and a file object
    // per name parses each path again.
    std::string root = folder;
    if (root.empty() || root.back() != '/')
        root += '/';
    const std::string& skin = Skin();
    // Computed in 64 bits, since the first note plus the count could exceed an int.
    const std::int64_t last = static_cast<std::int64_t>(firstNote) + keyCount - 1;
    std::string keyPath;
    std::string full;
    for (const std::string& folderName : nrv::platform::ListDirectorySorted(folder))
    {
        keyPath.assign(root).append(folderName);
        if (!nrv::platform::IsFolder(keyPath))
            continue;
        const std::size_t first = folderName.find('_');
        if (std::string_view(folderName).substr(0, first) != "key")
        {
            EightPositionsKeyboardLog()->Log("gui", CLog::kError,
                                             "Folder found in EightPositionsKeyboard path is not a key : ", folderName);
            // Ends the scan with the keys found so far; the constructor's count check decides
            // whether they are enough.
            return;
        }
        // A folder name without a number fails as the standard conversion does.
        const std::size_t second = first == std::string::npos ? first : folderName.find('_', first + 1);
        // For "key_60_a" the separators are at 3 and 6, so two characters from 4 on give "60". For
        // "key_60" the second is npos, the length becomes huge and substr stops at the end of the
        // name.
        const int note =
            std::stoi(first == std::string::npos ? std::string() : folderName.substr(first + 1, second - first - 1));
        if (note < firstNote || note > last)
            continue;
        keyPath += '/';
        // The record is made at the first picture only, so an empty folder leaves none and shows
        // up in the count check.
        KeyImages* images = nullptr;
        for (const std::string& fileName : nrv::platform::ListDirectorySorted(keyPath))
        {
            full.assign(keyPath).append(fileName);
            KeyImageNameEntry entry;
            try
            {
                entry = ReadKeyImageName(full);
            }
            catch (...)
            {
                // Leaves no half-read keyboard behind when the error goes on to the caller.
                mKeys.clear();
                throw;
            }
            if (images == nullptr)
                images = &mKeys[note];
            // Positions 1 to 8 of the file names become the indexes 0 to 7 that UpdatePosition
            // computes.
            const auto index = static_cast<std::size_t>(entry.mPosition - 1);
            (entry.mLower ? images->mLowerPaths : images->mUpperPaths)[index] =
                ReplaceAll(full, skin, kSizePlaceholder);
            // Both halves share one x per position, so their file names should agree; the file
            // read last decides.
            images->mX[index] = entry.mX;
        }
    }
}

// Creates the key components and measures their pictures without loading them. Afterwards
// mContentWidth holds the right edge of the widest layout, in picture pixels. On failure the map
// holds no key pointers.
void EightPositionsKeyboard::CreateKeys()
{
    mContentWidth = 0;
    bool sized = false;
    int i = 0;
    std::vector<std::unique_ptr<EightPositionsKeyboardKey>> made;
    const std::string name = getName().toStdString();
    try
    {
        for (auto& [note, images] : mKeys)
        {
            // Parameters follow the order of mKeys: with a first id of 100 the third key gets 102.
            // Both halves of a key share the id.
            const int id = mFirstParameterId + i;
            const std::string prefix = name + "_" + std::to_string(note) + "_";
            // Only a white key can have a lower half, and only if there is a picture for its first
            // position. It is made before the loop below, which adds its paths next to the upper
            // ones.
            if (IsWhiteKey(note) && !images.mLowerPaths[0].empty())
            {
                made.push_back(std::make_unique<EightPositionsKeyboardKey>(prefix + "Lower", note, mGenerator, id));
                images.mLowerKey = made.back().get();
            }
            made.push_back(std::make_unique<EightPositionsKeyboardKey>(prefix + "Upper", note, mGenerator, id));
            images.mUpperKey = made.back().get();
            // Stops at the first gap, so that a path's place in the key's list equals its position
            // index. With pictures for positions 1, 2 and 4 only the first two are used.
            for (std::size_t p = 0; p < 8 && !images.mUpperPaths[p].empty(); ++p)
            {
                const int position = static_cast<int>(p);
                images.mUpperKey->AddPositionPath(images.mUpperPaths[p]);
                int width = 0;
                int height = 0;
                if (VelmoraImageManager::GetImageFileSize(images.mUpperKey->GetPositionPath(position), width, height))
                {
                    images.mWidth[p] = width;
                    images.mUpperHeight[p] = height;
                    sized = true;
                }
                const std::int64_t right = static_cast<std::int64_t>(images.mX[p]) + images.mWidth[p];
                // Using the width so far as the lower bound makes this a running maximum: after
                // 120, a right edge of 140 gives 140 and one of 90 leaves 120. The upper bound
                // keeps the 64-bit sum within an int.
                mContentWidth =
                    static_cast<int>(std::clamp<std::int64_t>(right, mContentWidth, std::numeric_limits<int>::max()));
                if (images.mLowerKey != nullptr && !images.mLowerPaths[p].empty())
                {
                    images.mLowerKey->AddPositionPath(images.mLowerPaths[p]);
                    if (VelmoraImageManager::GetImageFileSize(images.mLowerKey->GetPositionPath(position), width,
                                                              height))
                    {
                        // The halves share one width per position, so the lower picture's width
                        // replaces the upper's.
                        images.mWidth[p] = width;
                        images.mLowerHeight[p] = height;
                    }
                }
            }
            ++i;
        }
        // Without any image size the fit ratio would have no value.
        if (!mKeys.empty() && (!sized || mContentWidth <= 0))
            NRV_THROW("EightPositionsKeyboard no key image size in " + mImageFolder);
    }
    catch (...)
    {
        // The keys are deleted with "made" when the error leaves this method, so the map must not
        // keep pointers to them. StopListening skips null ones.
        for (auto& entry : mKeys)
            entry.second.mLowerKey = entry.second.mUpperKey = nullptr;
        throw;
    }
    // The container owns the keys from here on.
    for (auto& key : made)
        key.release();
}

// CreateKeys comes before everything that places or stacks keys, because it supplies the key
// pointers, the picture sizes and the content width.
void EightPositionsKeyboard::InitAsynchronouslyAtTheEnd()
{
    ClearChildren();
    CreateKeys();
    addAndMakeVisible(mContainer.get());
    const int half = mKeyCount / 2;
    int i = 0;
    for (auto& [note, images] : mKeys)
    {
        EightPositionsKeyboardKey* upper = images.mUpperKey;
        EightPositionsKeyboardKey* lower = images.mLowerKey;
        upper->AddListener(this);
        if (lower != nullptr)
            lower->AddListener(this);
        // In JUCE -1 inserts a child in front of the others and 0 behind them. With transparency
        // the left half stacks upwards; the remaining keys go beneath what is already there.
        const int z = mTransparency && i < half ? -1 : 0;
        mContainer->addAndMakeVisible(upper, z);
        if (lower != nullptr)
            mContainer->addAndMakeVisible(lower, z);
        UpdateKeyBounds(note);
        if (lower != nullptr)
            mContainer->AddChildComponent(lower);
        mContainer->AddChildComponent(upper);
        ++i;
    }
    // The container works in picture pixels; UpdateChildrenBounds scales it to the widget.
    mContainer->setBounds(0, 0, mContentWidth, getHeight());
    resized();

    const auto front = [](EightPositionsKeyboardKey* key)
    {
        if (key != nullptr)
            key->toFront(true);
    };
    const int first = mFirstNote;
    const int last = mKeyCount > 0 ? mFirstNote + mKeyCount - 1 : mFirstNote;
    // Raises keys from both ends towards the middle, so inner keys end up above outer ones. With
    // notes 48 to 72, the first round raises uppers 49 and 71, then lowers 48 and 72. As 71 and 72
    // are both white with no black key between them, upper 71 is raised again to lie over lower
    // 72.
    for (int k = 0; k < half; ++k)
    {
        front(UpperKey(first + k + 1));
        front(UpperKey(last - k - 1));
        front(LowerKey(first + k));
        front(LowerKey(last - k));
        if (IsWhiteKey(first + k) && IsWhiteKey(first + k + 1))
            front(UpperKey(first + k + 1));
        if (IsWhiteKey(last - k) && IsWhiteKey(last - k - 1))
            front(UpperKey(last - k - 1));
    }
    // With an odd count the loop never raises the middle key's lower half, here that of 60 for
    // notes 48 to 72.
    if (IsWhiteKey(first + half))
        front(LowerKey(first + half));
}

// Null for a note that is not on the keyboard, so callers can ask for neighbours past either end.
EightPositionsKeyboardKey* EightPositionsKeyboard::UpperKey(int note) const
{
    const auto found = mKeys.find(note);
    return found != mKeys.end() ? found->second.mUpperKey : nullptr;
}

EightPositionsKeyboardKey* EightPositionsKeyboard::LowerKey(int note) const
{
    const auto found = mKeys.find(note);
    return found != mKeys.end() ? found->second.mLowerKey : nullptr;
}

void EightPositionsKeyboard::UpdateChildrenBounds()
{
    for (auto& [note, images] : mKeys)
    {
        UpdateKeyBounds(note);
        for (EightPositionsKeyboardKey* key : {images.mUpperKey, images.mLowerKey})
            if (key != nullptr)
            {
                // Marks the picture as due even if the position is the same, because the skin may
                // have changed since it was read.
                key->LoadPositionImage(key->GetPositionIndex());
                key->repaint();
            }
    }
    if (mContentWidth > 0)
    {
        // A widget 800 wide over 1600 picture pixels gives 0.5. The ratio is kept because
        // OnComponentDragged needs it to turn container points into widget points.
        mFitRatio = static_cast<float>(getWidth()) / static_cast<float>(mContentWidth);
        mContainer->setTransform(juce::AffineTransform::scale(mPositionScale * mFitRatio));
    }
    mContainer->repaint();
    repaint();
}

void EightPositionsKeyboard::UpdateKeyBounds(int note)
{
    const auto found = mKeys.find(note);
    if (found == mKeys.end() || found->second.mUpperKey == nullptr)
        return;
    const KeyImages& images = found->second;
    // The upper key's index places both halves, which relies on both being given the same state
    // and neighbour flags.
    const int p = images.mUpperKey->UpdatePosition();
    if (images.mLowerKey != nullptr)
        images.mLowerKey->UpdatePosition();
    const auto at = static_cast<std::size_t>(p);
    images.mUpperKey->setBounds(images.mX[at], 0, images.mWidth[at], images.mUpperHeight[at]);
    if (images.mLowerKey != nullptr)
        images.mLowerKey->setBounds(images.mX[at], 0, images.mWidth[at], images.mLowerHeight[at]);
}

// Lower on the key means louder. With both halves, g is the upper one's share of the summed
// heights: for 120 and 60 it is 2/3, so the middle of the upper half gives 42 and the middle of
// the lower 105. A key with one part uses its whole height for the full range.
unsigned int EightPositionsKeyboard::ComputeVelocity(EightPositionsKeyboardKey* key, float y)
{
    const float height = static_cast<float>(key->getHeight());
    const float ratio = height > 0.0f ? y / height : 1.0f;
    // A drag can leave the key's edges, so the ratio is held between 1/127 and 1. NaN is replaced
    // first, since clamp would let it through.
    const float r = std::clamp(std::isnan(ratio) ? 0.0f : ratio, 1.0f / 127.0f, 1.0f);
    const auto found = mKeys.find(key->GetNote());
    if (found == mKeys.end() || found->second.mLowerKey == nullptr || found->second.mUpperKey == nullptr)
        return static_cast<unsigned int>(r * 127.0f);
    const float upper = static_cast<float>(found->second.mUpperKey->getHeight());
    const float lower = static_cast<float>(found->second.mLowerKey->getHeight());
    const float g = upper + lower > 0.0f ? upper / (upper + lower) : 0.5f;
    if (key == found->second.mLowerKey)
        return static_cast<unsigned int>((1.0f - g) * r * 127.0f + g * 127.0f);
    return static_cast<unsigned int>(r * 127.0f * g);
}

// Sends to both halves. An unknown note is logged and leaves mCurrentKey alone, so a note already
// sounding can still be released.
void EightPositionsKeyboard::SendNote(int inKeyNum, unsigned int velocity)
{
    const auto found = mKeys.find(inKeyNum);
    if (found == mKeys.end())
    {
        EightPositionsKeyboardLog()->Log("midi", CLog::kError, "Midi Note sent not enabled on EightPositionsKeyboard",
                                         "\n", "[LOG] ## ", "inKeyNum", " = ", inKeyNum, "\n", "[LOG] ## ",
                                         "mCurrentKey", " = ", mCurrentKey);
        return;
    }
    mCurrentKey = inKeyNum;
    if (found->second.mUpperKey != nullptr)
        found->second.mUpperKey->SendVelocity(velocity);
    if (found->second.mLowerKey != nullptr)
        found->second.mLowerKey->SendVelocity(velocity);
}

// Ends the note in mCurrentKey, not the key the mouse went down on: after a drag they can differ.
// With no note sounding it only logs.
void EightPositionsKeyboard::ReleaseNote()
{
    const auto found = mKeys.find(mCurrentKey);
    if (found == mKeys.end())
    {
        EightPositionsKeyboardLog()->Log("midi", CLog::kError, "Midi Note sent not enabled on EightPositionsKeyboard",
                                         "\n", "[LOG] ## ", "mCurrentKey", " = ", mCurrentKey);
        return;
    }
    if (found->second.mUpperKey != nullptr)
        found->second.mUpperKey->SendVelocity(0);
    if (found->second.mLowerKey != nullptr)
        found->second.mLowerKey->SendVelocity(0);
    mCurrentKey = -1;
}

void EightPositionsKeyboard::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent& event)
{
    auto* key = dynamic_cast<EightPositionsKeyboardKey*>(source);
    if (key == nullptr)
        return;
    // The drag reference is kept in container coordinates, so that points over different keys can
    // be compared.
    mDragReferenceX = key->getX() + event.x;
    mDragReferenceY = key->getY() + event.y;
    SendNote(key->GetNote(), ComputeVelocity(key, event.position.y));
}

void EightPositionsKeyboard::OnComponentMouseUp(SmartComponent*, const juce::MouseEvent&)
{
    ReleaseNote();
}

void EightPositionsKeyboard::OnComponentDragged(SmartComponent* source, const juce::MouseEvent& event)
{
    auto* pressed = dynamic_cast<EightPositionsKeyboardKey*>(source);
    if (pressed == nullptr)
        return;
    // The events keep coming from the key first pressed, wherever the pointer is, so the point is
    // moved into the container and then scaled to the widget: a key at 200 plus 50 inside it, at a
    // factor of 0.5, gives 125.
    const int x = pressed->getX() + event.x;
    const int y = pressed->getY() + event.y;
    const float factor = mFitRatio * mPositionScale;
    const float px = static_cast<float>(x) * factor;
    const float py = static_cast<float>(y) * factor;
    // Far outside the keyboard there is nothing to find (and nothing to convert).
    constexpr float kLimit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    // Written as a negated "less than" so that NaN leaves here too, before the conversion to int.
    if (!(std::abs(px) < kLimit && std::abs(py) < kLimit))
        return;
    auto* under = dynamic_cast<EightPositionsKeyboardKey*>(getComponentAt(static_cast<int>(px), static_cast<int>(py)));
    if (under == nullptr)
        return;
    const int b = under->GetNote();
    const int c = mCurrentKey;
    // As an unsigned number, a mCurrentKey of -1 compares above the notes of the keyboard.
    const auto ub = static_cast<unsigned int>(b);
    const auto uc = static_cast<unsigned int>(c);
    const int yb = y - under->getY();
    // The note changes only when the pointer moved towards the new key: right for a higher note,
    // left for a lower one, down from black to white, up from white to black. From 60 with the
    // reference at 100, x = 110 over 62 switches and x = 98 does not. This keeps the note steady
    // when a changed picture puts another key under a resting pointer.
    const bool change = (ub > uc && x > mDragReferenceX) || (ub < uc && x < mDragReferenceX) ||
                        (IsWhiteKey(b) && !IsWhiteKey(c) && yb > mDragReferenceY) ||
                        (!IsWhiteKey(b) && IsWhiteKey(c) && yb < mDragReferenceY);
    if (!change)
        return;
    mDragReferenceX = x;
    mDragReferenceY = y;
    EightPositionsKeyboardLog()->Log("gui_event", CLog::kNotice, "Drag kbd - release note ", c);
    // Has to come before SendNote, which overwrites mCurrentKey; the old note would then never get
    // its 0.
    ReleaseNote();
    const unsigned int velocity = ComputeVelocity(under, static_cast<float>(yb));
    EightPositionsKeyboardLog()->Log("gui_event", CLog::kNotice, "Drag event from ", pressed->GetNote(), " to ", b,
                                     "(velo:", velocity, ")");
    SendNote(b, velocity);
}

// Passes a key's new state on to the white key at its right, whose picture shows whether its left
// neighbours are down. White and black neighbours set separate flags: with 60 and 61 down, a
// pressed 62 has the index 1 + 4 + 2 = 7.
void EightPositionsKeyboard::OnComponentStateChanged(SmartComponent* source)
{
    auto* key = dynamic_cast<EightPositionsKeyboardKey*>(source);
    if (key == nullptr)
        return;
    const bool state = key->GetToggleState();
    const int r = key->GetNote();
    key->UpdatePosition();
    UpdateKeyBounds(r);
    // The highest notes an int holds have no right neighbours.
    if (r >= std::numeric_limits<int>::max() - 1)
        return;
    if (IsWhiteKey(r))
    {
        // The next white key is one step away from E or B and two from the others: 64 leads to 65,
        // but 60 passes the black 61 and leads to 62. Near the right end there may be none.
        int n = r + 1;
        if (mKeys.count(n) == 0)
            return;
        if (!IsWhiteKey(n))
        {
            n = r + 2;
            if (mKeys.count(n) == 0)
                return;
        }
        if (EightPositionsKeyboardKey* upper = UpperKey(n))
            upper->SetPreviousWhiteKeyPressed(state);
        if (EightPositionsKeyboardKey* lower = LowerKey(n))
            lower->SetPreviousWhiteKeyPressed(state);
        // The new flag can change the neighbour's position index, and with it the x and size;
        // without this the new picture would be stretched into the old bounds.
        UpdateKeyBounds(n);
        return;
    }
    // A black key is always followed directly by a white one, so one step is enough.
    const int n = r + 1;
    if (mKeys.count(n) == 0)
        return;
    if (EightPositionsKeyboardKey* upper = UpperKey(n))
        upper->SetPreviousBlackKeyPressed(state);
    if (EightPositionsKeyboardKey* lower = LowerKey(n))
        lower->SetPreviousBlackKeyPressed(state);
    UpdateKeyBounds(n);
}
} // namespace Velmora::JuceVelmoraLib
