#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/ButtonControlled.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class EightPositionsKeyboard;

// What a key image's file name says: "[part]_pos_N_x_X..." for a key of two parts ("lower" or
// anything else for the upper part), "pos_N_x_X..." for an upper image.
struct KeyImageNameEntry
{
    bool mLower = false;
    // 1 to 8.
    int mPosition = 0;
    int mX = 0;
};

// Reads the name part of a key image path (folders and extension dropped). A name of neither form,
// a position outside 1 to 8 or a position or edge that is no decimal number throws Velmora::CException
// "EightPositionsKeyboard bitmap name not well formed : ...".
KeyImageNameEntry ReadKeyImageName(const std::string& path);

// One part of a key of the eight-position keyboard: up to eight images chosen by its own state and
// whether its left black and white neighbours are held down. Bound to one continuous parameter,
// which the keyboard writes; the key's own mouse handling neither toggles nor writes.
class EightPositionsKeyboardKey : public ButtonControlled
{
public:
    // Throws Velmora::CException for a discrete parameter.
    EightPositionsKeyboardKey(const std::string& name, int note,
                              DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);

    // Recomputes the position index from the three flags; its image is loaded when it changed.
    int UpdatePosition();
    void SetPreviousWhiteKeyPressed(bool pressed);
    void SetPreviousBlackKeyPressed(bool pressed);
    std::string GetPositionPath(int index);
    // Marks the image of position `index` as the one to show; it is read when first needed.
    void LoadPositionImage(int index);
    void SendVelocity(unsigned int velocity);
    void AddPositionPath(const std::string& path) { mPositionPaths.push_back(path); }

    int GetNote() const { return mNote; }
    int GetPositionIndex() const { return mPositionIndex; }
    bool IsPreviousWhiteKeyPressed() const { return mPreviousWhiteKeyPressed; }
    bool IsPreviousBlackKeyPressed() const { return mPreviousBlackKeyPressed; }
    const std::vector<std::string>& GetPositionPaths() const { return mPositionPaths; }
    const juce::Image& GetCurrentImage()
    {
        EnsureImage();
        return mImage;
    }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void PaintComponent(juce::Graphics& g) override;
    bool GetShouldSaveBounds() override { return false; }

private:
    // Reads the marked position's image if it is not the one held.
    void EnsureImage();

    int mNote;
    int mPositionIndex = 0;
    // The position whose image is to be read before the next use, while mImageDue.
    int mImageIndex = 0;
    bool mImageDue = false;
    bool mPreviousWhiteKeyPressed = false;
    bool mPreviousBlackKeyPressed = false;
    std::vector<std::string> mPositionPaths;
    juce::Image mImage;
    std::string mImagePath;
};

// A piano keyboard drawn from pre-rendered key images: one folder per key, whose image names carry
// the key's position and left edge. Each note plays by writing a velocity into its parameter.
class EightPositionsKeyboard : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    struct KeyImages
    {
        std::string mLowerPaths[8];
        std::string mUpperPaths[8];
        int mX[8] = {};
        int mWidth[8] = {};
        int mLowerHeight[8] = {};
        int mUpperHeight[8] = {};
        EightPositionsKeyboardKey* mLowerKey = nullptr;
        EightPositionsKeyboardKey* mUpperKey = nullptr;
    };

    // Scans and checks the image folder. Throws Velmora::CException.
    EightPositionsKeyboard(const std::string& name, const std::string& imagePath, int firstParameterId, int firstNote,
                           int keyCount, DeclarativeUI::IParameterControllerGenerator* generator, float positionScale,
                           bool transparency);
    ~EightPositionsKeyboard() override;

    // "eight-positions-keyboard". Throws Velmora::CException.
    static EightPositionsKeyboard* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                          DeclarativeUI::IParameterControllerGenerator* generator,
                                          DeclarativeUI::SmartComponentAttributes& context);

    static bool IsWhiteKey(int note);

    void ScanKeyFolders(const std::string& folder, int keyCount, int firstNote);
    void InitAsynchronouslyAtTheEnd() override;
    void UpdateChildrenBounds() override;
    void UpdateKeyBounds(int note);
    unsigned int ComputeVelocity(EightPositionsKeyboardKey* key, float y);
    void SendNote(int inKeyNum, unsigned int velocity);
    void ReleaseNote();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentStateChanged(DeclarativeUI::SmartComponent* source) override;

    const std::map<int, KeyImages>& GetKeys() const { return mKeys; }
    int GetCurrentKey() const { return mCurrentKey; }
    int GetContentWidth() const { return mContentWidth; }
    float GetFitRatio() const { return mFitRatio; }
    const std::string& GetImageFolder() const { return mImageFolder; }
    DeclarativeUI::SmartComponent* GetKeyContainer() const { return mContainer.get(); }

private:
    // The keys are made here and owned by the container once the layout adds them.
    void CreateKeys();
    EightPositionsKeyboardKey* UpperKey(int note) const;
    EightPositionsKeyboardKey* LowerKey(int note) const;
    void StopListening();

    DeclarativeUI::IParameterControllerGenerator* mGenerator;
    std::map<int, KeyImages> mKeys;
    int mCurrentKey = -1;
    int mFirstParameterId;
    int mFirstNote;
    int mKeyCount;
    bool mTransparency;
    float mFitRatio = 1.0f;
    float mPositionScale;
    int mContentWidth = 0;
    std::unique_ptr<DeclarativeUI::SmartComponent> mContainer;
    int mDragReferenceX = 0;
    int mDragReferenceY = 0;
    std::string mImageFolder;
};
} // namespace Velmora::JuceVelmoraLib
