#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The program's look and feel: a dark grey scheme with a blue accent. Besides JUCE's own colour
// ids it sets the program's ids below, which the views look up through findColour.
class Look : public juce::LookAndFeel_V2
{
public:
    enum ColourIds
    {
        highlightTopColourId = 0x2000010,
        highlightBottomColourId = 0x2000020,
        highlightLineColourId = 0x2000030,
        menuBarBackgroundColourId = 0x2000110,
        menuBarTextColourId = 0x2000120,
        menuBarHighlightedTextColourId = 0x2000130,
        popupMenuBorderColourId = 0x2000210,
        popupMenuTickedTextColourId = 0x2000220,
        progressBarTextColourId = 0x2000410,
        aboutVersionTextColourId = 0x2000520,
        notSynchronisedColourId = 0x2000530,
        panelBackgroundColourId = 0x2001010,
        panelOutlineColourId = 0x2001020,
        statusBarBackgroundColourId = 0x2001210,
        libraryTreeTextColourId = 0x2001350,
        libraryTreeLabelColourId = 0x2001351,
        libraryTreeBackgroundColourId = 0x2001360,
        controlButtonOnFillColourId = 0x2001410,
        controlButtonOnOutlineColourId = 0x2001420,
        controlButtonHoverFillColourId = 0x2001430,
        controlButtonHoverOutlineColourId = 0x2001440,
        controlButtonOffFillColourId = 0x2001450,
        consoleBackgroundColourId = 0x2001510,
        consoleSelectionColourId = 0x2001511,
        consoleCaretFrameColourId = 0x2001513,
        consoleNoteOnColourId = 0x2001520,
        consoleNoteOffColourId = 0x2001530,
        consoleControllerColourId = 0x2001540,
        consolePitchBendColourId = 0x2001550,
        consoleAftertouchColourId = 0x2001560,
        consoleChannelPressureColourId = 0x2001570,
        consoleMmcColourId = 0x2001580,
        consoleDefaultColourId = 0x2001590,
        deviceImagePanelColourId = 0x2001610,
        mainBackgroundColourId = 0x2002010,
        tabBackgroundColourId = 0x2003010
    };

    Look();
    ~Look() override = default;

    // Fills with a vertical gradient and draws a one-pixel line in the line colour along the bottom.
    static void DrawGradientPanel(juce::Graphics& g, int x, int y, int width, int height, juce::Colour top,
                                  juce::Colour bottom, juce::Colour line);
    // A rounded outline lit from the top right (first colour) and shaded bottom left (second
    // colour); sunken swaps the two and adds an inner shadow.
    static void DrawTwoToneBox(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                               juce::Colour first, juce::Colour second, bool sunken);
    // A rounded outline of the given thickness kept inside the rectangle.
    static void DrawRectOutline(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                float thickness, juce::Colour colour);
    static void DrawRectOutlineF(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                 float thickness, juce::Colour colour);
    // Graphics::drawFittedText and drawText, laid out anew on each call. JUCE's own keep every
    // layout they made in a cache for the whole session (up to 128 of each kind, several kilobytes
    // each), while laying out a caption again costs next to nothing.
    static void DrawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                               juce::Justification justification, int maximumLines,
                               float minimumHorizontalScale = 0.0f);
    static void DrawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, bool useEllipsesIfTooBig = true);

    // Scroll bars
    bool areScrollbarButtonsVisible() override { return false; }
    int getDefaultScrollbarWidth() override { return 10; }
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;

    // Buttons
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawImageButton(juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                         const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;

    // Tree views
    void drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                  juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    // Alert windows
    int getAlertBoxWindowFlags() override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;

    // Menus
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& menuBar) override;

    // Combo boxes and sliders
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
    // LookAndFeel_V2's label, its text laid out by DrawFittedText.
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;

    // Tabs
    int getTabButtonSpaceAroundImage() override { return 0; }
    int getTabButtonOverlap(int tabDepth) override { return 1; }
    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;
    void drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                           bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;
    void createTabButtonShape(juce::TabBarButton& button, juce::Path& path, bool isMouseOver,
                              bool isMouseDown) override;
    void fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path,
                            bool isMouseOver, bool isMouseDown) override;

    // Group titles, progress bars, resizer bars
    void drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                   const juce::Justification& position, juce::GroupComponent& group) override;
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height, double progress,
                         const juce::String& textToShow) override;
    void drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                         bool isMouseDragging) override;

private:
    bool mAlertWindowsHaveCloseButton = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Look)
};
} // namespace nrv
