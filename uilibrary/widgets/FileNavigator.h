#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;

// Shows one file (mode 0) or folder (mode 1) in its child "file_selector", which opens the file
// chooser; "next_file" and "previous_file" step through the folder's entries of the same kind.
// Every accepted path is announced by "FileChanged".
class FileNavigator : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    FileNavigator(const std::string& name, int mode, const std::string& wildcard);
    ~FileNavigator() override;

    // "file_navigator". A "mode" that is not a number throws the standard conversion error.
    static FileNavigator* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;

    bool ChooseFile();
    // False for an empty path, a missing one or one of the wrong kind; the current path is kept
    // then, except that an empty path resets the display.
    bool SetCurrentPath(const std::string& path, bool emit);
    bool SelectNextFile(int step);
    bool SelectNext() { return SelectNextFile(1); }
    bool SelectPrevious() { return SelectNextFile(-1); }

    const std::string& GetCurrentPath() const { return mCurrentPath; }
    int GetMode() const { return mMode; }
    const std::string& GetWildcard() const { return mWildcard; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;

private:
    int mMode;
    DeclarativeUI::SmartComponent* mFileSelector = nullptr;
    Button* mNextButton = nullptr;
    Button* mPreviousButton = nullptr;
    std::string mWildcard;
    std::string mCurrentPath;
    DeclarativeUI::Signal<const std::string&> mFileChanged;
};
} // namespace Velmora::JuceVelmoraLib
