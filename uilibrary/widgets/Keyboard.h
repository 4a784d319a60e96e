#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/ButtonControlled.h"

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class KeyboardKey;

// One key of a picture keyboard: its two images and where each is drawn.
struct KeyImageInfo
{
    std::string mPressedImage;
    int mPressedX = 0;
    std::string mReleasedImage;
    int mReleasedX = 0;
    KeyboardKey* mKey = nullptr;
};

// What a key image's file name says: key_(up|down)_MIDI_bounds_X0_X1.
struct KeyImageName
{
    // The marker file and any "info_" file.
    bool mSkip = false;
    bool mPressed = false;
    int mNote = 0;
    // Read only for notes the keyboard uses.
    std::string mStartX;
};

// Reads the name part of a key image path (folders cut at "/", extension dropped). Throws
// Velmora::CException for a name not of the pattern; a note that is not a number throws the
// standard conversion error.
KeyImageName ParseKeyImageName(const std::string& path);

// A key of the picture keyboard: a button bound to one continuous parameter, which the keyboard
// writes; the key itself neither toggles nor writes from its own mouse handling.
class KeyboardKey : public ButtonControlled
{
public:
    // Throws Velmora::CException for a discrete parameter.
    KeyboardKey(const std::string& name, int note, DeclarativeUI::IParameterControllerGenerator* generator,
                int parameterId);

    void SendVelocity(unsigned int velocity);
    int GetNote() const { return mNote; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    int mNote;
};

// A keyboard drawn from a folder of key images (one pressed and one released picture per key),
// playing notes by writing each key's parameter.
class Keyboard : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws Velmora::CException when the folder's images do not match the element.
    Keyboard(const std::string& name, const std::string& imageFolder, int firstParameterId, int firstNote, int keyCount,
             float positionScale, DeclarativeUI::IParameterControllerGenerator* generator, bool transparency);
    ~Keyboard() override;

    // "keyboard". Throws Velmora::CException.
    static Keyboard* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                            DeclarativeUI::SmartComponentAttributes& context,
                            DeclarativeUI::IParameterControllerGenerator* generator);

    void ScanKeyImages(const std::string& folder, int keyCount, int firstNote);
    void InitAsynchronouslyAtTheEnd() override;
    void LoadKeysImages();
    void NoteOn(int inKeyNum, unsigned int velocity);
    void NoteOff();
    void UpdateKeyBounds(int note, bool on);
    void resized() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentStateChanged(DeclarativeUI::SmartComponent* source) override;

    const std::map<int, KeyImageInfo>& GetKeys() const { return mKeys; }
    int GetCurrentKey() const { return mCurrentKey; }
    int GetXOrigin() const { return mXOrigin; }

private:
    static unsigned int VelocityAt(float y, int height);
    void NormalizeKeyPosition(KeyImageInfo& info) const;

    DeclarativeUI::IParameterControllerGenerator* mGenerator;
    std::map<int, KeyImageInfo> mKeys;
    int mCurrentKey = -1;
    int mFirstParameterId;
    int mFirstNote;
    int mXOrigin = 0;
    bool mTransparency;
    float mPositionScale;
};
} // namespace Velmora::JuceVelmoraLib
