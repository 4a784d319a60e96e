/*
 * Builds and paints the strips above and below a list of presets: a title with two column headings
 * and three buttons, and a line of selection counts. Each strip is made by its Create from named
 * browser constants, then finished by UpdateAfterChildrenLoading, which turns the font sizes into
 * fractions of the width and lets painting start. In the header, a button click flips a sort
 * direction or opens a menu of column types, and the result goes out to the registered listeners.
 * No sorting happens here; listeners are told the column and the direction.
 */
#include "uilibrary/presetbrowser/PresetBrowserResultListHeader.h"

#include "app/core/Exception.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/widgets/Button.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Both code points lie in Unicode's private use area, so they show a mark only in a font that
// defines them.
constexpr juce::juce_wchar kAscendingGlyph = 0xE906;
constexpr juce::juce_wchar kDescendingGlyph = 0xE913;

std::string Glyph(juce::juce_wchar glyph)
{
    return juce::String::charToString(glyph).toStdString();
}
} // namespace

PresetBrowserResultListHeader::PresetBrowserResultListHeader(const std::string& name, juce::Colour background,
                                                             juce::Colour title, juce::Colour columnTitles,
                                                             juce::Colour line, const std::string& fontName,
                                                             float titleSize, float columnTitleSize,
                                                             float scrollbarWidth)
    : DeclarativeUI::SmartComponent(name)
    , DeclarativeUI::ISmartComponentListener(name + "_Listener")
    , mColours{background, title, columnTitles, line}
    , mFontName(fontName)
    , mTitleSize(titleSize)
    , mColumnTitleSize(columnTitleSize)
    , mScrollbarWidth(scrollbarWidth)
{
}

PresetBrowserResultListHeader::~PresetBrowserResultListHeader()
{
    // Loading fills these slots, so one it did not reach is still null. The others are raw
    // pointers used here, so the buttons must still exist when this destructor runs.
    for (Button* button : {mSortButton1, mSortButton2, mSelectorButton})
        if (button != nullptr)
            button->RemoveListener(this);
}

PresetBrowserResultListHeader* PresetBrowserResultListHeader::Create(DeclarativeUI::XmlNode*, const std::string& name,
                                                                     DeclarativeUI::SmartComponentAttributes& context)
{
    // All constants are read before the object is made, so a reader that throws leaves nothing
    // allocated.
    const float scrollbar = ReadBrowserNumber(context, "BROWSER_SCROLLBAR_WIDTH");
    const float columnTitle = ReadBrowserNumber(context, "BROWSER_FONTSIZE_TITLE_1");
    const float title = ReadBrowserNumber(context, "BROWSER_FONTSIZE_TITLE_2");
    const std::string font = ReadBrowserText(context, "BROWSER_FONT");
    const juce::Colour glob2 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_2");
    const juce::Colour spec2 = ReadBrowserColour(context, "BROWSER_SPEC_COLOR_2");
    const juce::Colour glob1 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_1");
    const juce::Colour glob3 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_3");
    // The order is background, title, column titles, line, then the title size before the column
    // title size. Neighbours share a type, so a swapped pair would still compile.
    return new PresetBrowserResultListHeader(name, glob3, glob1, spec2, glob2, font, title, columnTitle, scrollbar);
}

void PresetBrowserResultListHeader::SetTitle(bool playlist, const std::string& playlistName)
{
    // A playlist hides both sort buttons but leaves the selector button alone. Before loading the
    // pointers are null and only the title is stored.
    for (Button* button : {mSortButton1, mSortButton2})
        if (button != nullptr)
            button->setVisible(!playlist);
    mTitle = playlist ? "Playlist : " + playlistName : "Results";
    repaint();
}

std::string PresetBrowserResultListHeader::ColumnTitle(int columnType)
{
    switch (columnType)
    {
    case 3:
        return "DESIGNER";
    case 4:
        return "FAVORITE";
    case 6:
        return "BANK";
    case 5:
        return "INSTRUMENT";
    // Type 2 lands here, and so does a number outside the known set.
    default:
        return "TYPE";
    }
}

void PresetBrowserResultListHeader::UpdateAfterChildrenLoading()
{
    // The sizes are meant for the width at loading and are kept as a fraction of it: 14 at a width
    // of 700 becomes 0.02, which paints as 28 at 1400. Running this twice would divide twice.
    const float w = static_cast<float>(getWidth());
    if (w > 0.0f)
    {
        mTitleSize = mTitleSize / w;
        mColumnTitleSize = mColumnTitleSize / w;
    }
    Button** slots[] = {&mSortButton1, &mSortButton2, &mSelectorButton};
    const char* names[] = {"PRL Header Sort Button 1", "PRL Header Sort Button 2", "PRL Header Sel Button"};
    for (int i = 0; i < 3; ++i)
    {
        // A missing child and one that is not a Button both give null. Loading then ends before
        // mLoaded is set, so PaintComponent keeps drawing nothing.
        auto* button = dynamic_cast<Button*>(GetChildComponent(names[i], false));
        if (button == nullptr)
            NRV_THROW(std::string("PRL component is missing : ") + names[i]);
        button->AddListener(this);
        *slots[i] = button;
    }
    mLoaded = true;
}

void PresetBrowserResultListHeader::PaintComponent(juce::Graphics& g)
{
    if (!mLoaded)
        return;
    const int w = getWidth();
    const int height = getHeight();
    // The columns share the width left beside the scrollbar. With w 320 and a scrollbar of 20, v
    // is 300, the margin m 15 and the column width c 135; the second heading starts at c + 2 * m =
    // 165, one margin past the middle at 150.
    const int v = w - static_cast<int>(mScrollbarWidth);
    const int m = static_cast<int>(static_cast<float>(v) * 0.05f);
    // The title takes the second quarter of the height and the headings the rest below it: at a
    // height of 80, 20 to 40 and 40 to 80. Using height - 2 * q for the headings gives them the
    // pixels lost in rounding.
    const int q = height / 4;
    const int c = v / 2 - m;
    g.fillAll(mColours[0]);
    const juce::Font font = AFont::GetInstance()->GetFont(mFontName);
    g.setFont(font.withHeight(static_cast<float>(w) * mTitleSize));
    g.setColour(mColours[1]);
    g.drawText(nrv::text::TextFromBytes(mTitle), m, q, w, q, juce::Justification::centredLeft, false);
    g.setFont(font.withHeight(static_cast<float>(w) * mColumnTitleSize));
    g.setColour(mColours[2]);
    g.drawText("NAME", m, 2 * q, c, height - 2 * q, juce::Justification::centredLeft, false);
    g.drawText(ColumnTitle(mColumnType), c + 2 * m, 2 * q, c, height - 2 * q, juce::Justification::centredLeft, false);
    g.setColour(mColours[0]);
    g.drawVerticalLine(v / 2, static_cast<float>(2 * q), static_cast<float>(height));
    g.setColour(mColours[3]);
    g.drawHorizontalLine(height - 1, static_cast<float>(m), static_cast<float>(v - m));
}

void PresetBrowserResultListHeader::onSmartComponentClicked(DeclarativeUI::SmartComponent* component,
                                                            const juce::MouseEvent&)
{
    // Without this test a null component would match a button slot that is still null.
    if (component == nullptr)
        return;
    if (component == mSortButton1)
    {
        // The flag flips before the icon and the listeners see it. It starts as true, so the first
        // click reports descending.
        mAscending1 = !mAscending1;
        mSortButton1->SetIconText(Glyph(mAscending1 ? kAscendingGlyph : kDescendingGlyph));
        // Looping over a copy lets a listener add or remove itself in its callback without
        // breaking the iteration. One removed during the loop is still called, so it must stay
        // alive until the loop ends.
        for (IListener* listener : std::set<IListener*>(mListeners))
            listener->OnSortChanged(1, mAscending1);
    }
    else if (component == mSortButton2)
    {
        mAscending2 = !mAscending2;
        mSortButton2->SetIconText(Glyph(mAscending2 ? kAscendingGlyph : kDescendingGlyph));
        // The column sent is whatever the second column shows now, for example 4 for favourite.
        // Choosing another column type does not reset mAscending2.
        for (IListener* listener : std::set<IListener*>(mListeners))
            listener->OnSortChanged(mColumnType, mAscending2);
    }
    else if (component == mSelectorButton)
        ShowColumnMenu();
}

void PresetBrowserResultListHeader::ShowColumnMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Type", true, mColumnType == 2);
    menu.addItem(2, "Sound Designer", true, mColumnType == 3);
    menu.addItem(3, "Favorite", true, mColumnType == 4);
    menu.addItem(4, "Bank", true, mColumnType == 6);
    // If the column type is already 5 when this entry is left out, it stays 5 and no entry is
    // ticked.
    if (GetCurrentInstrumentId() == 1)
        menu.addItem(5, "Instrument", true, mColumnType == 5);
    // Menu rows follow the selector's font: a height of 13 gives 19.5, cut to 19.
    const int itemHeight = static_cast<int>(mSelectorButton->GetFont().getHeight() * 1.5f);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(mSelectorButton)
                             .withItemThatMustBeVisible(0)
                             .withMinimumWidth(0)
                             .withMaximumNumColumns(0)
                             .withStandardItemHeight(itemHeight);
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, options);
    // Menu ids follow the order of the entries, not the column types: id 4, Bank, gives 6 and id
    // 5, Instrument, gives 5. Index 0 is a filler, as the ids start at 1.
    static const int kTypes[] = {0, 2, 3, 4, 6, 5};
    // JUCE reports 0 for a menu closed without a choice. The test also keeps the index inside the
    // table.
    if (chosen < 1 || chosen > 5)
        return;
    mColumnType = kTypes[chosen];
    // Picking the type already shown notifies the listeners as well.
    for (IListener* listener : std::set<IListener*>(mListeners))
        listener->OnColumnTypeChanged(mColumnType);
    repaint();
}

PresetBrowserResultListFooter::PresetBrowserResultListFooter(const std::string& name, juce::Colour background,
                                                             juce::Colour text, juce::Colour line,
                                                             const std::string& fontName, float fontSize,
                                                             float scrollbarWidth)
    : DeclarativeUI::SmartComponent(name)
    , mColours{background, text, line}
    , mFontName(fontName)
    , mFontSize(fontSize)
    , mScrollbarWidth(scrollbarWidth)
{
}

PresetBrowserResultListFooter* PresetBrowserResultListFooter::Create(DeclarativeUI::XmlNode*, const std::string& name,
                                                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const float scrollbar = ReadBrowserNumber(context, "BROWSER_SCROLLBAR_WIDTH");
    const float size = ReadBrowserNumber(context, "BROWSER_FONTSIZE_TEXT");
    const std::string font = ReadBrowserText(context, "BROWSER_FONT");
    const juce::Colour glob2 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_2");
    const juce::Colour spec2 = ReadBrowserColour(context, "BROWSER_SPEC_COLOR_2");
    const juce::Colour glob3 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_3");
    return new PresetBrowserResultListFooter(name, glob3, spec2, glob2, font, size, scrollbar);
}

// Only stores the numbers and asks for no repaint, so a new count shows at the next paint.
void PresetBrowserResultListFooter::SetCounts(int selected, int total)
{
    mSelectedCount = selected;
    mTotalCount = total;
}

std::string PresetBrowserResultListFooter::GetCountText() const
{
    return std::to_string(mSelectedCount) + " of " + std::to_string(mTotalCount) + " Selected";
}

void PresetBrowserResultListFooter::UpdateAfterChildrenLoading()
{
    // The footer looks up no children, so it is ready at once, even at zero width, where the size
    // is left undivided.
    mLoaded = true;
    const float w = static_cast<float>(getWidth());
    if (w > 0.0f)
        mFontSize = mFontSize / w;
}

void PresetBrowserResultListFooter::PaintComponent(juce::Graphics& g)
{
    if (!mLoaded)
        return;
    const int w = getWidth();
    const int height = getHeight();
    // The text is centred in v, not w: with w 320 and a scrollbar of 20 its centre is at 150
    // instead of 160.
    const int v = w - static_cast<int>(mScrollbarWidth);
    const int m = static_cast<int>(static_cast<float>(v) * 0.05f);
    g.fillAll(mColours[0]);
    g.setColour(mColours[2]);
    g.drawHorizontalLine(height / 7, static_cast<float>(m), static_cast<float>(v - m));
    g.setFont(AFont::GetInstance()->GetFont(mFontName).withHeight(static_cast<float>(w) * mFontSize));
    g.setColour(mColours[1]);
    g.drawText(GetCountText(), 0, 0, v, height, juce::Justification::centred, false);
}
} // namespace Velmora::JuceVelmoraLib
