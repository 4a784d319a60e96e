#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/look/ADrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class SmartComponent;

// An owned child with its bounds as fractions of the parent's size.
struct ChildComponentRecord
{
    std::string name;
    std::unique_ptr<SmartComponent> component;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Bounds given in pixels against the parent's size then, turned into the fractions above only
    // when they are read: a layout records every item on every pass, and most are never read.
    bool pending = false;
    int pendingX = 0;
    int pendingY = 0;
    int pendingWidth = 0;
    int pendingHeight = 0;
    int pendingParentWidth = 0;
    int pendingParentHeight = 0;
};

// A named image of a component and the path the picture store located for it.
struct ImageEntry
{
    std::string key;
    std::string path;
};

// The base of every component a UI description creates: a drawable part it paints, named
// signals and slots, owned children re-laid out proportionally, named images, and listeners told
// of clicks, mouse events, resizes, moves, visibility and destruction.
class SmartComponent : public juce::Component, public ADrawable, public Slots, public Signals
{
public:
    explicit SmartComponent(const std::string& name);
    ~SmartComponent() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void setVisible(bool visible) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void moved() override;

    virtual void UpdateAfterChildrenLoading() {}
    virtual void InitAfterAllGUILoaded(SmartComponent* root) {}
    virtual void InitAsynchronouslyAtTheEnd() {}
    virtual void PaintComponent(juce::Graphics& g);
    virtual void PaintOverChildrenComponent(juce::Graphics& g) {}
    virtual void RenderOpenGL();
    virtual void OpenGLContextCreated();
    virtual void OpenGLContextClosing();
    virtual void InheritOpenGLContext();
    // The component an OpenGL context is attached to, for the components it renders.
    void SetOpenGLContextHolder(juce::Component* holder) { mOpenGLContextHolder = holder; }
    juce::Component* GetOpenGLContextHolder() const { return mOpenGLContextHolder; }
    virtual void ResizeDrawables();
    virtual void UpdateChildrenBounds();
    virtual void SetResizing(bool resizing) { mIsResizing = resizing; }
    virtual void SetSkin(const std::string& skin);
    virtual void ApplySkin();
    virtual void SetSkinSize(const std::string& resolution, const std::string& sizePath);
    virtual void SetHeight(int height);
    virtual void SetWidth(int width);
    virtual int GetMaxHeight();
    virtual void UpdateOnColorChanged() {}
    virtual void Open(const std::string& text);
    virtual void Close(const std::string& text);
    virtual void OpenOrClose(int value);
    virtual void CloseOrOpen(int value);
    virtual bool GetShouldSaveBounds() { return mShouldSaveBounds; }
    virtual void SetShouldSaveBounds(bool save) { mShouldSaveBounds = save; }
    virtual void SetSizeFromImage(const std::string& key);
    virtual std::map<std::string, std::string> GetProperties();
    virtual bool SetProperties(const std::map<std::string, std::string>& properties);

    void AddListener(ISmartComponentListener* listener);
    void RemoveListener(ISmartComponentListener* listener);
    // Compares addresses only, so it may be asked about a listener that is gone.
    bool HasListener(const void* listener) const;

    // Records an owned child (already a JUCE child) with its bounds as fractions of this size.
    void AddChildComponent(SmartComponent* child);
    SmartComponent* GetChildComponent(const std::string& name, bool recursive, int depth = 0);
    SmartComponent* GetChildAt(int index) const;
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }
    // The owned children with their relative bounds, for layouts that place them their own way.
    const std::vector<ChildComponentRecord>& GetChildRecords() const;
    SmartComponent* GetLastAddedChild();
    void SetChildRelativeBounds(SmartComponent* child, int x, int y, int width, int height);
    // Hands the child back to the caller.
    SmartComponent* RemoveChildComponent(const std::string& name);
    void ClearChildren();

    bool SetImage(const std::string& key, const std::string& name, bool warn);
    // An uncut strip is cut into frame files beside it; a frame the disk does not take whole is
    // removed again and kept for TakeUnwrittenFrames.
    bool SetImageStrip(const std::string& key, const std::string& name, int frames);
    // The frame files that could not be written since the last call, each "<path> (<reason>)", so
    // that whoever builds a view can tell the user once for all of them.
    static std::vector<std::string> TakeUnwrittenFrames();
    juce::Image* FindImage(const std::string& key);
    juce::Image* GetBackgroundImage() { return FindImage("bg-image"); }
    juce::Image GetImage(const std::string& key, int frame);
    bool GetImageSize(const std::string& key, int& width, int& height);
    bool SetBackgroundImageByName(const std::string& name);
    bool SetBackgroundImageHover(const std::string& name);
    const std::vector<ImageEntry>& GetImageEntries() const { return mImages; }

    void SetHoverColour(juce::Colour colour);
    void SetDisableColour(juce::Colour colour) { mDisableColour = colour; }
    void SetForegroundColour(juce::Colour colour) { mForegroundColour = colour; }
    void SetUrl(const std::string& url);
    void SetTooltip(const std::string& text) { SetTooltipText(text); }
    void SetClickOnMouseDown(bool onDown) { mClickOnMouseDown = onDown; }
    void SetCheckBounds(bool check) { mCheckBounds = check; }
    void SetIgnoreAlpha(bool ignore) { mIgnoreAlpha = ignore; }
    void SetAlphaHitTestThreshold(float threshold) { mAlphaThreshold = threshold; }
    void UseDropShadow() { setComponentEffect(&mDropShadow); }
    void AddGraphic(std::unique_ptr<IDrawable> drawable) { mGraphics.push_back(std::move(drawable)); }

    void CreateOffscreenImage();
    void ReleaseOffscreenImage();
    juce::Graphics* GetOffscreenGraphics() { return mOffscreenGraphics.get(); }
    void SetDrawAsImage(bool on);

    std::string GetText() const { return ADrawable::GetText(); }
    std::string GetTooltip() const { return GetTooltipText(); }
    juce::Colour GetDisableColour() const { return mDisableColour; }
    juce::Colour GetForegroundColour() const { return mForegroundColour; }
    juce::Colour GetHoverColour() const { return mHoverColour; }
    const std::string& GetUrl() const { return mUrl; }
    bool GetCheckBounds() const { return mCheckBounds; }
    bool IsResizing() const { return mIsResizing; }
    bool IsVisibleRequested() const { return mVisibleRequested; }
    bool IsIgnoringAlpha() const { return mIgnoreAlpha; }
    float GetAlphaHitTestThreshold() const { return mAlphaThreshold; }
    bool IsClickOnMouseDown() const { return mClickOnMouseDown; }
    const std::vector<std::unique_ptr<IDrawable>>& GetGraphics() const { return mGraphics; }
    const std::string& GetLastAddedChildName() const { return mLastAddedChild; }

    // "Component <name> (x:..,y:..)(w:..,h:..)" and the parent's size.
    std::string DescribeForLog(const juce::MouseEvent& event) const;

    // Reads the common attributes of a component element: geometry, images, colours, flags,
    // the drawable part and the "graphics" drawables. Throws Velmora::CException.
    static void GetSmartComponentAttribute(const XmlNode* element, SmartComponent* component,
                                           SmartComponentAttributes& context);

protected:
    // Tells every listener that the component's state changed (a button's toggle state).
    void NotifyStateChanged();
    // Tell every listener that a text box's accepted text changed, or that an edit of it ended.
    void NotifyTextChanged();
    void NotifyEditEnded();
    // Tells every listener of a pointer move, for widgets that forward their moves.
    void NotifyMouseMove(const juce::MouseEvent& event);

    LazySignal<const std::string&> mComponentChanged;

private:
    static const SharedSignal* SharedSignalTable(std::size_t& count);
    static const SharedSlot* SharedSlotTable(std::size_t& count);
    template <typename Call> void TellListeners(Call&& call);
    void NotifyShowing(bool showing);
    void DrawBackgroundImage(juce::Graphics& g);
    bool IsEnabledForInput() const { return isEnabled(); }

    bool mSnapshotMode = false;
    bool mParentSnapshot = false;
    juce::Image mSnapshot;
    juce::Colour mDisableColour;
    juce::Colour mForegroundColour = juce::Colours::transparentWhite;
    juce::Colour mHoverColour;
    std::string mUrl;
    bool mCheckBounds = true;
    bool mShouldSaveBounds = true;
    bool mVisibleRequested = true;
    bool mIgnoreAlpha = false;
    float mAlphaThreshold = 64.0f / 255.0f;
    juce::DropShadowEffect mDropShadow;
    std::vector<ImageEntry> mImages;
    std::unique_ptr<juce::Image> mOffscreenImage;
    std::unique_ptr<juce::Graphics> mOffscreenGraphics;
    std::vector<std::unique_ptr<IDrawable>> mGraphics;
    bool mClickOnMouseDown = false;
    std::set<ISmartComponentListener*> mListeners;
    // Mutable: a record's pending bounds become fractions when it is read.
    mutable std::vector<ChildComponentRecord> mChildren;
    // Where SetChildRelativeBounds starts its search.
    std::size_t mRelativeBoundsHint = 0;
    // How many child records (of any parent) hold this component; above one, a relative-bounds
    // update looks for every record instead of stopping at the first.
    int mChildRecordCount = 0;
    juce::Component* mOpenGLContextHolder = nullptr;
    bool mIsResizing = true;
    std::string mLastAddedChild;

    LazySignal<const std::string&> mMouseDown;
    LazySignal<> mMouseDownVoid;
    LazySignal<> mMouseUpVoid;
    LazySignal<> mIsVisible;
    LazySignal<> mIsNotVisible;
    LazySignal<int> mHeightChanged;
    LazySignal<int> mWidthChanged;
    LazySignal<int> mComponentDraggedY;
};

// The text after the last "/" or "\".
std::string PathFileName(const std::string& path);
// The text up to and including the last "/" or "\"; empty when there is none.
std::string PathFolder(const std::string& path);
// The text before the last "." when it follows the last separator; else the whole path.
std::string PathWithoutExtension(const std::string& path);
// The frame count a strip's file name carries after its last "_" ("knob_64.png": 64; leading
// digits suffice); false when there is no number there or it is out of range.
bool FrameCountFromName(const std::string& file, int& count);

// A flag that may name a numeric constant (its value rounded half away from zero, 0 outside the
// int range); "0" or "1" otherwise. An absent attribute throws.
bool GetBoolAttribute(const XmlAttribute* attribute, const std::string& elementName, const VariableMap& variables);
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
