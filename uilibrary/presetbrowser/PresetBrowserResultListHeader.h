/*
 * Declares the two strips that frame the result list. The header listens and is listened to: it
 * receives its buttons' clicks as an ISmartComponentListener and passes sort and column changes on
 * to its own IListener set. The footer has no listeners of its own and shows two numbers handed to
 * it through SetCounts.
 */
#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <set>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;

// The result list's title, its column titles, a sort button per column and the selector of what
// the second column shows. Column identifiers: 1 name, 2 type, 3 sound designer, 4 favourite,
// 5 instrument, 6 bank.
class PresetBrowserResultListHeader : public DeclarativeUI::SmartComponent,
                                      public DeclarativeUI::ISmartComponentListener
{
public:
    class IListener
    {
    public:
        virtual ~IListener() = default;
        // Sent after a choice in the column menu, not by SetColumnType.
        virtual void OnColumnTypeChanged(int columnType) = 0;
        // The column is 1 for the first sort button, otherwise the column type in force at the
        // click.
        virtual void OnSortChanged(int column, bool ascending) = 0;
    };

    PresetBrowserResultListHeader(const std::string& name, juce::Colour background, juce::Colour title,
                                  juce::Colour columnTitles, juce::Colour line, const std::string& fontName,
                                  float titleSize, float columnTitleSize, float scrollbarWidth);
    ~PresetBrowserResultListHeader() override;

    static PresetBrowserResultListHeader* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                 DeclarativeUI::SmartComponentAttributes& context);

    // Declaring these names would hide the base class's functions, so the using declarations below
    // bring them back as overloads.
    void AddListener(IListener* listener) { mListeners.insert(listener); }
    void RemoveListener(IListener* listener) { mListeners.erase(listener); }
    using DeclarativeUI::SmartComponent::AddListener;
    using DeclarativeUI::SmartComponent::RemoveListener;

    void SetTitle(bool playlist, const std::string& playlistName);
    const std::string& GetTitle() const { return mTitle; }
    // Neither repaints nor notifies, and does not check the value.
    void SetColumnType(int columnType) { mColumnType = columnType; }
    int GetColumnType() const { return mColumnType; }
    // The second column's title for a column type.
    static std::string ColumnTitle(int columnType);

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

private:
    void ShowColumnMenu();

    // Not owned: a listener must be removed before it is destroyed. Being a set, it holds a
    // listener added twice only once.
    std::set<IListener*> mListeners;
    bool mLoaded = false;
    std::string mTitle;
    // In order: background, title, column titles, line.
    juce::Colour mColours[4];
    std::string mFontName;
    // Both font sizes start as absolute heights and become fractions of the width on loading.
    float mTitleSize;
    float mColumnTitleSize;
    float mScrollbarWidth;
    // The three buttons are children found by name on loading; null until then.
    Button* mSortButton1 = nullptr;
    Button* mSortButton2 = nullptr;
    Button* mSelectorButton = nullptr;
    bool mAscending1 = true;
    // One direction serves all types the second column can show.
    bool mAscending2 = true;
    int mColumnType = 2;
};

// "<selected> of <total> Selected" under the result list.
class PresetBrowserResultListFooter : public DeclarativeUI::SmartComponent
{
public:
    PresetBrowserResultListFooter(const std::string& name, juce::Colour background, juce::Colour text,
                                  juce::Colour line, const std::string& fontName, float fontSize, float scrollbarWidth);

    static PresetBrowserResultListFooter* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                 DeclarativeUI::SmartComponentAttributes& context);

    void SetCounts(int selected, int total);
    std::string GetCountText() const;

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;

private:
    bool mLoaded = false;
    // In order: background, text, line.
    juce::Colour mColours[3];
    std::string mFontName;
    // An absolute height until loading, then a fraction of the width.
    float mFontSize;
    float mScrollbarWidth;
    int mSelectedCount = 0;
    int mTotalCount = 0;
};
} // namespace Velmora::JuceVelmoraLib
