/*
 * Provides the base widget of the described interface: it paints itself from colours, images and
 * drawables, passes mouse and state changes to listeners and signals, and places recorded children
 * by fractions of its size. A size change enters at resized, which places the children, whose own
 * resized carries it further down, and then tells the listeners. Images are kept as key and path,
 * while the pictures stay with the shared image manager. Only children recorded with
 * AddChildComponent take part in layout, skins and showing notices; the OpenGL calls walk JUCE's
 * child list instead.
 */
#include "uilibrary/declarative/SmartComponent.h"

#include "app/core/Log.h"
#include "platform/Shell.h"
#include "platform/Utf8.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// The frame files not written since they were last taken; message thread only, as the builds are.
std::vector<std::string>& UnwrittenFrames()
{
    static std::vector<std::string> frames;
    return frames;
}

VelmoraImageManager* Images()
{
    return VelmoraImageManager::GetInstance();
}

// Gives null for a null pointer as well as for a plain JUCE component, so a missing parent needs
// no test of its own.
SmartComponent* AsSmart(juce::Component* component)
{
    return dynamic_cast<SmartComponent*>(component);
}

// A fraction of the parent's size in single precision; a parent without size gives 0.
double Fraction(int value, int whole)
{
    // The usual edges and full spans are exact without a division (a layout records four fractions
    // per item on every pass).
    if (whole > 0 && (value == 0 || value == whole))
        return value == 0 ? 0.0 : 1.0;
    // A child at x = 50 in a parent 200 wide gets 0.25.
    return whole != 0 ? static_cast<double>(static_cast<float>(value) / static_cast<float>(whole)) : 0.0;
}

int Scaled(double fraction, int whole)
{
    return DrawableDetail::TruncateToInt(fraction * whole + 0.5);
}

// Does the divisions that SetChildRelativeBounds put off. Bounds overwritten several times before
// anyone reads them cost one division pass, and a record with nothing pending keeps its fractions.
void ResolvePending(ChildComponentRecord& record)
{
    if (!record.pending)
        return;
    record.pending = false;
    record.x = Fraction(record.pendingX, record.pendingParentWidth);
    record.y = Fraction(record.pendingY, record.pendingParentHeight);
    record.width = Fraction(record.pendingWidth, record.pendingParentWidth);
    record.height = Fraction(record.pendingHeight, record.pendingParentHeight);
}
} // namespace

SmartComponent::SmartComponent(const std::string& name)
    : juce::Component(nrv::text::TextFromBytes(name))
    , ADrawable(name)
    , mDisableColour(juce::Colours::darkgrey.withAlpha(0.83f))
    , mHoverColour(AColour::GetInstance()->GetColour("sc-hover"))
{
    // Every smart component offers the same signals and slots: their entries are made only when
    // a connection asks for them.
    std::size_t count = 0;
    // Each table call fills count for the registration right after it, so the two pairs must not
    // be interleaved.
    const SharedSignal* signals = SharedSignalTable(count);
    RegisterSharedSignals(signals, count);
    const SharedSlot* slots = SharedSlotTable(count);
    RegisterSharedSlots(slots, count);

    // Stays off until SetHoverColour brings a visible colour; otherwise JUCE would repaint
    // whenever the pointer enters, leaves or presses.
    setRepaintsOnMouseActivity(false);
}

// One table serves the whole program, as its entries capture nothing. Each entry receives the
// registry's owner, casts it down and returns the address of that instance's signal. The cast is
// unchecked, so the table may be registered only by a SmartComponent, and the pointer is good only
// while that component lives.
const Signals::SharedSignal* SmartComponent::SharedSignalTable(std::size_t& count)
{
    static const SharedSignal table[] = {
        {"ComponentChanged", 4,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mComponentChanged; }},
        {"MouseDown", 4, [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mMouseDown; }},
        {"MouseDownVoid", 0,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mMouseDownVoid; }},
        {"MouseUpVoid", 0,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mMouseUpVoid; }},
        {"IsVisible", 0, [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mIsVisible; }},
        {"IsNotVisible", 0,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mIsNotVisible; }},
        {"HeightChanged", 1,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mHeightChanged; }},
        {"WidthChanged", 1,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mWidthChanged; }},
        {"ComponentDraggedY", 1,
         [](Signals& owner) -> boost::any { return &static_cast<SmartComponent&>(owner).mComponentDraggedY; }},
    };
    count = std::size(table);
    return table;
}

namespace
{
using Text = const std::string&;

// A slot callable on the component that owns the registry.
template <typename... Args, typename Body> boost::any MakeSlot(Slots& owner, Body body)
{
    // The slot keeps this plain pointer together with a copy of the body, so it must not be called
    // once the component is gone.
    SmartComponent* component = &static_cast<SmartComponent&>(owner);
    return SlotFunction<Args...>([component, body](Args... values) { body(*component, values...); });
}
} // namespace

// Built like the signal table: an entry makes its slot for the owner it is given. Slots that
// change a text or colour repaint themselves, as the setters are not relied on for that.
// SetEnabled and SetDisabled mirror each other: the value 1 enables through the first and disables
// through the second, where 1 - 1 is not above 0.
const Slots::SharedSlot* SmartComponent::SharedSlotTable(std::size_t& count)
{
    static const SharedSlot table[] = {
        {"SetSkin", 4,
         [](Slots& owner) { return MakeSlot<Text>(owner, [](SmartComponent& c, Text skin) { c.SetSkin(skin); }); }},
        {"UpdateOnColorChanged", 0,
         [](Slots& owner) { return MakeSlot<>(owner, [](SmartComponent& c) { c.UpdateOnColorChanged(); }); }},
        {"SetText", 4,
         [](Slots& owner)
         {
             return MakeSlot<Text>(owner,
                                   [](SmartComponent& c, Text text)
                                   {
                                       c.SetText(text);
                                       c.repaint();
                                   });
         }},
        {"SetTextColor", 4,
         [](Slots& owner)
         {
             return MakeSlot<Text>(owner,
                                   [](SmartComponent& c, Text text)
                                   {
                                       c.SetTextColour(AColour::ParseColourOrDefault(text));
                                       c.repaint();
                                   });
         }},
        {"SetBackgroundColor", 4,
         [](Slots& owner)
         {
             return MakeSlot<Text>(owner,
                                   [](SmartComponent& c, Text text)
                                   {
                                       c.SetBackgroundColour(AColour::ParseColourOrDefault(text));
                                       c.repaint();
                                   });
         }},
        {"SetBorderColor", 4,
         [](Slots& owner)
         {
             return MakeSlot<Text>(owner,
                                   [](SmartComponent& c, Text text)
                                   {
                                       c.SetBorderColour(AColour::ParseColourOrDefault(text));
                                       c.repaint();
                                   });
         }},
        {"OpenComponent", 4,
         [](Slots& owner) { return MakeSlot<Text>(owner, [](SmartComponent& c, Text text) { c.Open(text); }); }},
        {"CloseComponent", 4,
         [](Slots& owner) { return MakeSlot<Text>(owner, [](SmartComponent& c, Text text) { c.Close(text); }); }},
        {"OpenComponentVoid", 0, [](Slots& owner) { return MakeSlot<>(owner, [](SmartComponent& c) { c.Open(""); }); }},
        {"CloseComponentVoid", 0,
         [](Slots& owner) { return MakeSlot<>(owner, [](SmartComponent& c) { c.Close(""); }); }},
        {"OpenOrCloseVoid", 0,
         [](Slots& owner)
         { return MakeSlot<>(owner, [](SmartComponent& c) { c.CloseOrOpen(c.isVisible() ? 1 : 0); }); }},
        {"OpenOrClose", 1,
         [](Slots& owner) { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.OpenOrClose(value); }); }},
        {"CloseOrOpen", 1,
         [](Slots& owner) { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.CloseOrOpen(value); }); }},
        {"SetHeight", 1,
         [](Slots& owner) { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.SetHeight(value); }); }},
        {"SetWidth", 1,
         [](Slots& owner) { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.SetWidth(value); }); }},
        {"SimulateMouseDown", 0,
         [](Slots& owner)
         {
             return MakeSlot<>(
                 owner,
                 [](SmartComponent& c)
                 {
                     // A left-button press with one click where the pointer is now.
                     juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
                     // A null source means that the position is given in screen coordinates.
                     const juce::Point<float> position = c.getLocalPoint(nullptr, source.getScreenPosition());
                     // The left button is added to what is held now, so a pressed shift or control
                     // key still counts.
                     const juce::ModifierKeys modifiers =
                         juce::ModifierKeys::getCurrentModifiers().withFlags(juce::ModifierKeys::leftButtonModifier);
                     const juce::Time now = juce::Time::getCurrentTime();
                     // Calls the handler directly, without a matching mouseUp: a component that
                     // clicks on release reports no click from this. Position and time are passed
                     // both as the present and as the press values, which makes the drag distance
                     // zero.
                     c.mouseDown(juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                                  now, position, now, 1, false));
                 });
         }},
        {"SetEnabled", 1,
         [](Slots& owner)
         { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.setEnabled(value > 0); }); }},
        {"SetDisabled", 1,
         [](Slots& owner)
         { return MakeSlot<int>(owner, [](SmartComponent& c, int value) { c.setEnabled(1 - value > 0); }); }},
    };
    count = std::size(table);
    return table;
}

// Listeners hear of the deletion first, while name, children and images still exist. Derived parts
// are already destroyed by then, so a listener may use the pointer only as a SmartComponent.
SmartComponent::~SmartComponent()
{
    // Iterates over a copy because a listener may remove itself in reply, which would invalidate
    // the loop over the set.
    for (ISmartComponentListener* listener : std::set<ISmartComponentListener*>(mListeners))
        listener->OnComponentDeleted(this);
    mListeners.clear();
    // Connections are cut before the children go, so nothing that happens during their removal can
    // reach a slot through these signals.
    for (auto* signal : {&mMouseDownVoid, &mMouseUpVoid, &mIsVisible, &mIsNotVisible})
        signal->disconnect_all_slots();
    mComponentChanged.disconnect_all_slots();
    mMouseDown.disconnect_all_slots();
    mHeightChanged.disconnect_all_slots();
    mWidthChanged.disconnect_all_slots();
    mComponentDraggedY.disconnect_all_slots();
    mLastAddedChild.clear();
    ClearChildren();
    mGraphics.clear();
    ReleaseOffscreenImage();
    setComponentEffect(nullptr);
}

// Runs the call for the listeners present at the start. One removed by an earlier callback is
// skipped, and one added meanwhile waits for the next round. The component must survive the
// callbacks, because the set is read again between them.
template <typename Call> void SmartComponent::TellListeners(Call&& call)
{
    // A listener may leave the set while it is told. The usual few are copied on the stack: a
    // layout's items are told of every placement.
    constexpr std::size_t kInline = 8;
    if (mListeners.size() <= kInline)
    {
        ISmartComponentListener* listeners[kInline];
        std::size_t count = 0;
        for (ISmartComponentListener* listener : mListeners)
            listeners[count++] = listener;
        for (std::size_t i = 0; i < count; ++i)
            if (i == 0 || mListeners.count(listeners[i]) != 0)
                call(listeners[i]);
        return;
    }
    for (ISmartComponentListener* listener : std::set<ISmartComponentListener*>(mListeners))
        if (mListeners.count(listener) != 0)
            call(listener);
}

std::string SmartComponent::DescribeForLog(const juce::MouseEvent& event) const
{
    std::string text = "Component " + getName().toStdString() + " (x:" + std::to_string(event.x) +
                       ",y:" + std::to_string(event.y) + ")(w:" + std::to_string(getWidth()) +
                       ",h:" + std::to_string(getHeight()) + ")";
    if (const juce::Component* parent = getParentComponent())
        text += " Parent " + parent->getName().toStdString() + " (w:" + std::to_string(parent->getWidth()) +
                ",h:" + std::to_string(parent->getHeight()) + ")";
    return text;
}

// A macro rather than a function, so that the description is built only when the channel is
// enabled; moves and drags arrive far too often to format a text for each. The loop form makes it
// one statement that takes a semicolon.
#define NRV_LOG_MOUSE(verb, event)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (Log()->IsEnabled("gui_event", CLog::kInfo))                                                                \
            Log()->Log("gui_event", CLog::kInfo, verb, DescribeForLog(event), " on component ",                        \
                       getName().toStdString());                                                                       \
    } while (false)

// Only logs: listeners hear of moves through NotifyMouseMove, which has to be called separately.
void SmartComponent::mouseMove(const juce::MouseEvent& event)
{
    NRV_LOG_MOUSE("Move ", event);
}

void SmartComponent::mouseEnter(const juce::MouseEvent& event)
{
    NRV_LOG_MOUSE("Enter ", event);
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMouseEnter(this, event); });
}

void SmartComponent::mouseExit(const juce::MouseEvent& event)
{
    NRV_LOG_MOUSE("Exit ", event);
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMouseExit(this, event); });
}

void SmartComponent::mouseDoubleClick(const juce::MouseEvent& event)
{
    NRV_LOG_MOUSE("Double Click ", event);
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentDoubleClicked(this, event); });
}

// The two signals fire before the enabled test, so connections hear a press on a disabled
// component while links and listeners do not. When mClickOnMouseDown is set, the click is reported
// here, before the press itself; otherwise mouseUp reports it.
void SmartComponent::mouseDown(const juce::MouseEvent& event)
{
    mMouseDown(getName().toStdString());
    mMouseDownVoid();
    NRV_LOG_MOUSE("Down ", event);
    if (!isEnabled())
        return;
    if (!mUrl.empty() && juce::URL(nrv::text::TextFromBytes(mUrl)).isWellFormed())
    {
        // Only web and mail addresses, and only through the desktop seam: any other scheme could
        // start an arbitrary handler.
        const juce::String url = nrv::text::TextFromBytes(mUrl);
        if (!nrv::platform::IsOpenableUrl(url) || !nrv::platform::GetShell().OpenUrl(url))
            Log()->Log("gui", CLog::kWarning, "Link not opened for component ", getName().toStdString(), ": ", mUrl);
    }
    if (mClickOnMouseDown)
        TellListeners([&](ISmartComponentListener* l) { l->onSmartComponentClicked(this, event); });
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMouseDown(this, event); });
}

// The counterpart of mouseDown: the signal fires even when disabled, and a click not reported on
// the press is reported now, ahead of the release. The position is not tested, so a release
// outside the bounds or after a drag counts as a click too.
void SmartComponent::mouseUp(const juce::MouseEvent& event)
{
    mMouseUpVoid();
    NRV_LOG_MOUSE("Up ", event);
    if (!isEnabled())
        return;
    if (!mClickOnMouseDown)
        TellListeners([&](ISmartComponentListener* l) { l->onSmartComponentClicked(this, event); });
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMouseUp(this, event); });
}

void SmartComponent::mouseDrag(const juce::MouseEvent& event)
{
    NRV_LOG_MOUSE("Drag ", event);
    if (isEnabled())
        TellListeners([&](ISmartComponentListener* l) { l->OnComponentDragged(this, event); });
    // Sent whether enabled or not, and after the listeners. JUCE keeps sending drags to the
    // pressed component, so y can be negative or exceed the height.
    mComponentDraggedY(event.y);
}

#undef NRV_LOG_MOUSE

// Asks the listeners for consent, then changes the visibility and spreads the news to recorded
// children. One refusal is enough to leave everything as it was, without a notice or repaint.
void SmartComponent::setVisible(bool visible)
{
    // Stored before the consent is known: it holds what was asked for, while isVisible holds what
    // came of it.
    mVisibleRequested = visible;
    bool granted = true;
    // The listener is called on the left of the && so that each one is asked even after a refusal.
    // With the answers no and yes, granted becomes false and stays false.
    TellListeners([&](ISmartComponentListener* l)
                  { granted = l->OnComponentVisibilityRequest(this, visible) && granted; });
    if (!granted)
        return;
    juce::Component::setVisible(visible);
    // Whether the window is showing is a question to the window system: asked only when
    // NotifyShowing would tell a listener, here or below through visible children.
    const auto heard = [](const SmartComponent& component, const auto& self) -> bool
    {
        if (!component.mListeners.empty())
            return true;
        for (const ChildComponentRecord& child : component.mChildren)
            if (child.component->isVisible() && self(*child.component, self))
                return true;
        return false;
    };
    // Asked after the change, and it covers the parents too: a component made visible under a
    // hidden parent reports false.
    if (heard(*this, heard))
        NotifyShowing(isShowing());
    // JUCE calls visibilityChanged only on the component whose own flag changed, so the recorded
    // children are told here, hidden ones included.
    for (ChildComponentRecord& child : mChildren)
        child.component->visibilityChanged();
    repaint();
}

// Hands the same answer down the recorded tree. A hidden child cuts off its whole branch, since
// nothing below it changes on screen.
void SmartComponent::NotifyShowing(bool showing)
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentShowingChanged(this, showing); });
    for (ChildComponentRecord& child : mChildren)
        if (child.component->isVisible())
            child.component->NotifyShowing(showing);
}

void SmartComponent::enablementChanged()
{
    juce::Component::enablementChanged();
    repaint();
}

// Chooses between the stored picture and live drawing. JUCE paints a parent before its children,
// so the flag read from the parent is up to date and passes down level by level. Below a snapshot
// nothing is drawn live, because the picture already contains the children.
void SmartComponent::paint(juce::Graphics& g)
{
    if (const SmartComponent* parent = AsSmart(getParentComponent()))
        mParentSnapshot = parent->mSnapshotMode || parent->mParentSnapshot;
    if (mSnapshotMode)
        g.drawImage(mSnapshot, getLocalBounds().toFloat());
    else if (!mParentSnapshot)
        PaintComponent(g);
}

void SmartComponent::paintOverChildren(juce::Graphics& g)
{
    if (!mSnapshotMode)
        PaintOverChildrenComponent(g);
}

// An offscreen image replaces the entire normal drawing. Otherwise the layers go from back to
// front: background, background image, border, text and drawables, with the foreground colour last
// so that it tints all of them. JUCE draws child components afterwards, so the tint does not cover
// them.
void SmartComponent::PaintComponent(juce::Graphics& g)
{
    if (mOffscreenImage != nullptr)
    {
        g.drawImage(*mOffscreenImage, getLocalBounds().toFloat());
        return;
    }
    // Read once, so that the first and the last background pass agree on the pressed state.
    const bool pressed = isMouseButtonDown();
    // The argument false leaves children out: with the pointer over a child, this component is not
    // hovered.
    DrawBackground(g, pressed, isMouseOver(false) ? mHoverColour : juce::Colours::transparentWhite);
    DrawBackgroundImage(g);
    DrawBorder(g);
    DrawText(g);
    for (const auto& drawable : mGraphics)
        drawable->Draw(g);
    if (mForegroundColour != juce::Colours::transparentWhite)
        DrawBackground(g, pressed, mForegroundColour);
}

// Draws a vector background in the text colour, or a bitmap stretched over the bounds. The path is
// looked up first because its type decides the way of drawing, and only bitmaps have a hover
// picture.
void SmartComponent::DrawBackgroundImage(juce::Graphics& g)
{
    const ImageEntry* background = nullptr;
    for (const ImageEntry& entry : mImages)
        if (entry.key == "bg-image")
            background = &entry;
    if (background == nullptr)
        return;
    if (VelmoraImageManager::IsSvg(background->path))
    {
        if (juce::Drawable* drawable = Images()->GetDrawable(background->path))
        {
            g.setColour(GetTextColour());
            // Black parts take the text colour, which lets one drawing serve light and dark looks.
            drawable->replaceColour(juce::Colours::black, GetTextColour());
            drawable->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        return;
    }
    juce::Image* image = nullptr;
    if (isMouseOver(false))
        image = FindImage("bg-image-hover");
    // Without a usable hover picture the normal one is shown, so a hovered component does not lose
    // its background.
    if (image == nullptr || !image->isValid())
        image = FindImage("bg-image");
    if (image != nullptr && image->isValid())
        g.drawImage(*image, getLocalBounds().toFloat());
}

void SmartComponent::resized()
{
    // Comes before the listeners are told, so they find the children already at their new bounds.
    UpdateChildrenBounds();
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentResized(this); });
}

void SmartComponent::NotifyStateChanged()
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentStateChanged(this); });
}

void SmartComponent::NotifyTextChanged()
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentTextChanged(this); });
}

void SmartComponent::NotifyEditEnded()
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentEditEnded(this); });
}

void SmartComponent::NotifyMouseMove(const juce::MouseEvent& event)
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMouseMove(this, event); });
}

void SmartComponent::moved()
{
    TellListeners([&](ISmartComponentListener* l) { l->OnComponentMoved(this); });
}

// Passes the call down through smart children while this component is showing and has a context.
// The descent ends at a plain JUCE child, and smart components below that are not reached.
void SmartComponent::RenderOpenGL()
{
    if (!isShowing() || mOpenGLContextHolder == nullptr)
        return;
    for (juce::Component* child : getChildren())
        if (SmartComponent* smart = AsSmart(child))
            smart->RenderOpenGL();
}

// Unlike rendering, this and the closing call do not ask about showing, so hidden smart children
// can set up and release their resources as well.
void SmartComponent::OpenGLContextCreated()
{
    for (juce::Component* child : getChildren())
        if (SmartComponent* smart = AsSmart(child))
            smart->OpenGLContextCreated();
}

void SmartComponent::OpenGLContextClosing()
{
    for (juce::Component* child : getChildren())
        if (SmartComponent* smart = AsSmart(child))
            smart->OpenGLContextClosing();
}

// Copies what the parent holds at this moment. For several levels the call must go from the top
// down, or a lower component copies an outdated holder.
void SmartComponent::InheritOpenGLContext()
{
    if (const SmartComponent* parent = AsSmart(getParentComponent()))
        mOpenGLContextHolder = parent->mOpenGLContextHolder;
}

// The component is a drawable itself, and for its own drawing the reference size is its own width
// and height, the same as for the drawables it holds.
void SmartComponent::ResizeDrawables()
{
    SetParentSize(getWidth(), getHeight());
    for (const auto& drawable : mGraphics)
        drawable->SetParentSize(getWidth(), getHeight());
}

// Turns the stored fractions back into pixels for the present size. A child recorded as x 0.25 and
// width 0.5 lands at 75 with width 150 when the width becomes 300. Working from fractions instead
// of the last pixels keeps rounding errors from adding up over many resizes.
void SmartComponent::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    for (ChildComponentRecord& child : mChildren)
        if (child.component->mIsResizing)
        {
            ResolvePending(child);
            child.component->setBounds(Scaled(child.x, width), Scaled(child.y, height), Scaled(child.width, width),
                                       Scaled(child.height, height));
        }
    ResizeDrawables();
    // Most components have nothing joined to them, and an emission costs far more than this test.
    if (HasNamedConnections())
    {
        mHeightChanged(height);
        mWidthChanged(width);
    }
}

// The image manager is shared, so the skin changes for all its users, while the colours are
// updated only in this component and its recorded descendants.
void SmartComponent::SetSkin(const std::string& skin)
{
    Images()->SetSkin(skin);
    ApplySkin();
    repaint();
}

void SmartComponent::ApplySkin()
{
    const std::string skin = Images()->GetSkin();
    // A skin or style the description never read keeps the colour: this runs from a slot, where
    // an exception would end the program.
    const auto update = [this, &skin](IDrawable& drawable)
    {
        try
        {
            drawable.UpdateSkin(skin);
        }
        catch (const std::exception& error)
        {
            Log()->Log("gui", CLog::kError, "Skin ", skin, " not applied to ", drawable.GetName(), " of component ",
                       getName().toStdString(), ": ", error.what());
        }
    };
    update(*this);
    for (const auto& drawable : mGraphics)
        update(*drawable);
    for (ChildComponentRecord& child : mChildren)
        child.component->ApplySkin();
    repaint();
}

void SmartComponent::SetSkinSize(const std::string&, const std::string& sizePath)
{
    Images()->SetSize(sizePath);
    repaint();
}

// A changed size makes JUCE call resized, which emits the size signals. Setting the size already
// held does nothing, so two components joined height to height come to rest.
void SmartComponent::SetHeight(int height)
{
    setSize(getWidth(), height);
}
void SmartComponent::SetWidth(int width)
{
    setSize(width, getHeight());
}
int SmartComponent::GetMaxHeight()
{
    return INT_MAX;
}

// The text is ignored; it is there for the slot that carries one. The qualified call bypasses an
// override of setVisible in a derived class. The signal follows the request itself and is sent
// even if a listener refused it.
void SmartComponent::Open(const std::string&)
{
    SmartComponent::setVisible(true);
    mIsVisible();
}

void SmartComponent::Close(const std::string&)
{
    SmartComponent::setVisible(false);
    mIsNotVisible();
}

void SmartComponent::OpenOrClose(int value)
{
    if (value >= 1)
        Open("");
    else
        Close("");
}

// The reverse of OpenOrClose. The OpenOrCloseVoid slot passes 1 when visible and 0 when hidden,
// which makes it a toggle.
void SmartComponent::CloseOrOpen(int value)
{
    if (value >= 1)
        Close("");
    else
        Open("");
}

// Fills in only the dimensions that are still unset: a component of 120 by 0 with a picture of 64
// by 32 becomes 120 by 32. An unknown picture leaves the size alone.
void SmartComponent::SetSizeFromImage(const std::string& key)
{
    int width = 0;
    int height = 0;
    if (GetImageSize(key, width, height))
        setSize(getWidth() < 1 ? width : getWidth(), getHeight() < 1 ? height : getHeight());
}

std::map<std::string, std::string> SmartComponent::GetProperties()
{
    return {{"name", getName().toStdString()}};
}

// Only the component's own name changes. A parent that recorded it earlier keeps a copy of the old
// name and finds it under that one.
bool SmartComponent::SetProperties(const std::map<std::string, std::string>& properties)
{
    const auto name = properties.find("name");
    if (name == properties.end())
    {
        Log()->Log("description", CLog::kError, "could not find smart component's name in properties");
        return false;
    }
    setName(nrv::text::TextFromBytes(name->second));
    return true;
}

// The listener must not be null, as its name is read for the log. It is not owned and has to
// remove itself before it is destroyed. Adding it twice has no further effect.
void SmartComponent::AddListener(ISmartComponentListener* listener)
{
    Log()->Log("gui", CLog::kDebug, "Add Listeners for widget ", getName().toStdString(), " : ",
               listener->GetListenerName());
    mListeners.insert(listener);
}

void SmartComponent::RemoveListener(ISmartComponentListener* listener)
{
    // Tested before the name is read, so an unknown pointer is compared but never followed.
    if (mListeners.count(listener) == 0)
        return;
    Log()->Log("gui", CLog::kDebug, "Remove Listeners for widget ", getName().toStdString(), " : ",
               listener->GetListenerName());
    mListeners.erase(listener);
}

// Compares addresses only. With several base classes the pointer passed must be that of the
// ISmartComponentListener part, since other parts of the same object can lie elsewhere.
bool SmartComponent::HasListener(const void* listener) const
{
    for (const ISmartComponentListener* known : mListeners)
        if (static_cast<const void*>(known) == listener)
            return true;
    return false;
}

// Records a child for layout and lookup; JUCE's own child list is left alone. The bounds are
// turned into fractions of the present size, so 40 wide in 200 gives 0.2. While this component has
// no size they become 0, and the child would collapse at the next layout unless its bounds are
// given again.
void SmartComponent::AddChildComponent(SmartComponent* child)
{
    ChildComponentRecord record;
    record.name = child->getName().toStdString();
    // The record takes the child over from here; RemoveChildComponent releases it again.
    record.component.reset(child);
    record.x = Fraction(child->getX(), getWidth());
    record.y = Fraction(child->getY(), getHeight());
    record.width = Fraction(child->getWidth(), getWidth());
    record.height = Fraction(child->getHeight(), getHeight());
    mLastAddedChild = record.name;
    // Lets SetChildRelativeBounds stop at the first match when there is just one record.
    ++child->mChildRecordCount;
    mChildren.push_back(std::move(record));
}

// Direct children are searched before any grandchild, so a near child wins over a deeper one of
// the same name. The deeper search goes through one branch completely before the next.
SmartComponent* SmartComponent::GetChildComponent(const std::string& name, bool recursive, int depth)
{
    for (ChildComponentRecord& child : mChildren)
        if (child.name == name)
            return child.component.get();
    if (recursive)
        for (ChildComponentRecord& child : mChildren)
            if (SmartComponent* found = child.component->GetChildComponent(name, true, depth + 1))
                return found;
    // Only the outermost call logs a miss; without the depth test, each branch searched in vain
    // would add a line.
    if (depth == 0)
        Log()->Log("gui", CLog::kInfo, "Child ", name, " not found for component ", getName().toStdString(),
                   " - recursive search : ", recursive ? "1" : "0");
    return nullptr;
}

// Settles postponed divisions first, so the caller reads finished fractions. The reference is
// valid only until children are added or removed.
const std::vector<ChildComponentRecord>& SmartComponent::GetChildRecords() const
{
    for (ChildComponentRecord& record : mChildren)
        ResolvePending(record);
    return mChildren;
}

SmartComponent* SmartComponent::GetChildAt(int index) const
{
    return index >= 0 && index < GetChildCount() ? mChildren[static_cast<std::size_t>(index)].component.get() : nullptr;
}

// Looks the child up by name instead of keeping a pointer, so a child removed meanwhile gives null
// rather than a stale address.
SmartComponent* SmartComponent::GetLastAddedChild()
{
    return GetChildComponent(mLastAddedChild, false);
}

// Notes new bounds for a child without dividing yet; ResolvePending does that when a layout or a
// reader needs the fractions. An unknown child changes nothing.
void SmartComponent::SetChildRelativeBounds(SmartComponent* child, int x, int y, int width, int height)
{
    // Layouts record their items in order: the search starts after the last child found. A child
    // recorded more than once has every record updated.
    const std::size_t count = mChildren.size();
    const bool recordedOnce = child != nullptr && child->mChildRecordCount <= 1;
    // A hint past the end starts over at 0. With three children placed in order, each is found at
    // the first comparison, and the next pass begins again with the first instead of scanning the
    // list for every item.
    std::size_t index = mRelativeBoundsHint < count ? mRelativeBoundsHint : 0;
    for (std::size_t n = 0; n < count; ++n, index = index + 1 < count ? index + 1 : 0)
    {
        ChildComponentRecord& record = mChildren[index];
        if (record.component.get() == child)
        {
            mRelativeBoundsHint = index + 1;
            record.pending = true;
            record.pendingX = x;
            record.pendingY = y;
            record.pendingWidth = width;
            record.pendingHeight = height;
            // The parent's size is stored with the bounds, because the later division must use the
            // size they were meant for and not one set in between.
            record.pendingParentWidth = GetParentWidth();
            record.pendingParentHeight = GetParentHeight();
            if (recordedOnce)
                return;
        }
    }
}

// Takes the first record of that name out and hands the child back to the caller, or returns null
// when there is none.
SmartComponent* SmartComponent::RemoveChildComponent(const std::string& name)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
        if (it->name == name)
        {
            // Released before the erase, which would otherwise destroy the child along with its
            // record.
            SmartComponent* child = it->component.release();
            mChildren.erase(it);
            if (child != nullptr)
                --child->mChildRecordCount;
            return child;
        }
    return nullptr;
}

void SmartComponent::ClearChildren()
{
    for (ChildComponentRecord& child : mChildren)
        child.component.reset();
    mChildren.clear();
}

// Connects a key with the file found for the name. A known key gets the new path; a new one is
// recorded only if the path resolves. The result tells whether the file was found. An empty or
// unknown name leaves the earlier picture in place.
bool SmartComponent::SetImage(const std::string& key, const std::string& name, bool warn)
{
    if (name.empty())
        return false;
    std::string path;
    if (!Images()->FindImageFile(name, path, false, warn))
        return false;
    for (ImageEntry& entry : mImages)
        if (entry.key == key)
        {
            entry.path = path;
            return true;
        }
    if (!Images()->ResolveImagePath(path).empty())
        mImages.push_back({key, path});
    return true;
}

// Makes a strip of frames available under a key, cutting a picture of stacked frames into numbered
// files when that has not been done. Frames that cannot be written are logged and collected for
// TakeUnwrittenFrames but do not change the result, which is false only when the strip's file is
// not found.
bool SmartComponent::SetImageStrip(const std::string& key, const std::string& name, int frames)
{
    std::string path;
    if (!Images()->FindImageFile(name, path, true, true))
        return false;
    Images()->ReloadImageStrip(path);
    // A known key is not recorded a second time, and nothing is cut for it.
    for (const ImageEntry& entry : mImages)
        if (entry.key == key)
            return true;
    // The highest frame stands for all of them: if it can be had, the strip counts as cut.
    if (Images()->GetImageStripFrame(path, static_cast<unsigned>(frames)).isValid())
    {
        mImages.push_back({key, path});
        return true;
    }
    // An uncut strip: its bands become frame files beside it.
    Images()->ReloadImage(path);
    const juce::Image* strip = Images()->FindLoaded(path);
    // There is nothing to cut and no entry is made, though the result still says that the file was
    // found. The test for frames also guards the division below.
    if (strip == nullptr || !strip->isValid() || frames < 1)
        return true;
    // A strip 640 high with 64 frames gives bands of 10, and frame 3 starts at row 20. Rows left
    // over by the division belong to no frame. With more frames than rows the band is 0 and the
    // loop does not run.
    const int band = strip->getHeight() / frames;
    for (int i = 1; i <= frames && band > 0; ++i)
    {
        // Frame 3 of "knob.png" is written to "knob3.png" in the same folder.
        const juce::File file(nrv::text::TextFromBytes(PathWithoutExtension(path) + std::to_string(i) + ".png"));
        // A JUCE file stream appends to an existing file, so an old frame has to go first or the
        // new picture would follow its bytes.
        file.deleteFile();
        juce::Result written = juce::Result::ok();
        {
            // The inner block closes the stream before a failed file is deleted, as some systems
            // refuse to delete an open file.
            juce::FileOutputStream out(file);
            // The stream holds the bytes until it is flushed: only then does a full disk tell.
            const bool encoded =
                out.openedOk() && juce::PNGImageFormat().writeImageToStream(
                                      strip->getClippedImage({0, (i - 1) * band, strip->getWidth(), band}), out);
            if (out.openedOk())
                out.flush();
            // The stream's own error comes first because it names the cause; the general message
            // is for a stream that reports no error.
            written = !out.getStatus().wasOk() ? out.getStatus()
                      : encoded               ? juce::Result::ok()
                                              : juce::Result::fail("the picture cannot be encoded");
        }
        if (written.failed())
        {
            // Removes a half-written frame, which could otherwise be taken for a finished one at
            // the next start.
            file.deleteFile();
            const std::string line =
                file.getFullPathName().toStdString() + " (" + written.getErrorMessage().toStdString() + ")";
            Log()->Log("gui", CLog::kError, "Could not write the frame ", line, " of component ",
                       getName().toStdString());
            UnwrittenFrames().push_back(line);
        }
    }
    // The frames exist now, so the key can name them from the first load on.
    mImages.push_back({key, path});
    return true;
}

// Swaps the shared list out, so each failure is handed over once and a second call returns
// nothing. The list covers all components.
std::vector<std::string> SmartComponent::TakeUnwrittenFrames()
{
    std::vector<std::string> taken;
    taken.swap(UnwrittenFrames());
    return taken;
}

// Returns the picture for a key, loading it on first use. Null means an unknown key or a picture
// that is still missing after the load. The picture belongs to the image manager, so the pointer
// should not be kept.
juce::Image* SmartComponent::FindImage(const std::string& key)
{
    for (const ImageEntry& entry : mImages)
        if (entry.key == key)
        {
            if (juce::Image* image = Images()->FindLoaded(entry.path))
                return image;
            Images()->ReloadImage(entry.path);
            return Images()->FindLoaded(entry.path);
        }
    return nullptr;
}

// An unknown key gives an empty image, for which isValid is false.
juce::Image SmartComponent::GetImage(const std::string& key, int frame)
{
    for (const ImageEntry& entry : mImages)
        if (entry.key == key)
            return Images()->GetImageStripFrame(entry.path, static_cast<unsigned>(frame));
    return juce::Image();
}

bool SmartComponent::GetImageSize(const std::string& key, int& width, int& height)
{
    for (const ImageEntry& entry : mImages)
        if (entry.key == key)
            return Images()->GetImageSize(entry.path, width, height);
    return false;
}

bool SmartComponent::SetBackgroundImageByName(const std::string& name)
{
    const bool found = SetImage("bg-image", name, true);
    // The size can only be taken once the key has its path, and a size already set is kept.
    if (found)
        SetSizeFromImage("bg-image");
    return found;
}

bool SmartComponent::SetBackgroundImageHover(const std::string& name)
{
    return SetImage("bg-image-hover", name, true);
}

// Repaints on mouse activity are needed only for a colour that can be seen; a fully transparent
// one saves them.
void SmartComponent::SetHoverColour(juce::Colour colour)
{
    mHoverColour = colour;
    setRepaintsOnMouseActivity(colour.getAlpha() != 0);
}

void SmartComponent::SetUrl(const std::string& url)
{
    mUrl = url;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// Once this has run, painting shows the image in place of the normal content. It keeps the size of
// this moment and is stretched if the component is resized, until it is created again.
void SmartComponent::CreateOffscreenImage()
{
    // The graphics object draws into the old image and must be gone before that image is replaced.
    mOffscreenGraphics.reset();
    // An image needs at least one pixel each way, so an empty component gets 1 by 1. The last
    // argument clears it to transparent.
    mOffscreenImage =
        std::make_unique<juce::Image>(juce::Image::ARGB, std::max(1, getWidth()), std::max(1, getHeight()), true);
    mOffscreenGraphics = std::make_unique<juce::Graphics>(*mOffscreenImage);
}

void SmartComponent::ReleaseOffscreenImage()
{
    mOffscreenGraphics.reset();
    mOffscreenImage.reset();
}

// Freezes the component into a picture, children included, or returns it to live drawing. The
// picture does not follow later changes.
void SmartComponent::SetDrawAsImage(bool on)
{
    if (on)
    {
        const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // Taken before the mode is set, since paint would otherwise copy the old picture. At a
        // display scale of 2, a component of 100 by 40 yields 200 by 80 pixels, which keeps it
        // sharp.
        mSnapshot = createComponentSnapshot({0, 0, getWidth(), getHeight()}, true,
                                            display != nullptr ? static_cast<float>(display->scale) : 1.0f);
    }
    mSnapshotMode = on;
    // The picture is drawn exactly into the bounds, so JUCE can skip the clipping while the mode
    // is on.
    setPaintingIsUnclipped(on);
}

// Accepts both kinds of separator: "a/b.png" gives "b.png", and a path ending in a separator gives
// an empty text.
std::string PathFileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Keeps the separator, so a file name can be appended directly: "a/b.png" gives "a/". A bare file
// name gives an empty text.
std::string PathFolder(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string PathWithoutExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "skin.v2/knob" is returned unchanged,
    // while "skin.v2/knob.png" loses its ending.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return path;
    return path.substr(0, dot);
}

// Reads the number after the last underscore, or at the start of the name when there is none:
// "knob_64.png" and "64.png" both give 64. Text after the digits is ignored, so "knob_12b.png"
// gives 12. On failure count is left untouched.
bool FrameCountFromName(const std::string& file, int& count)
{
    const std::string stem = PathWithoutExtension(file);
    const std::size_t underscore = stem.rfind('_');
    const std::string digits = underscore == std::string::npos ? stem : stem.substr(underscore + 1);
    const char* begin = digits.c_str();
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an earlier error would
    // otherwise be mistaken for one.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // No digits leave end at begin. Both range tests are needed: where long is as narrow as int,
    // only ERANGE shows an overflow, and where it is wider, only the comparison does.
    if (end == begin || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    count = static_cast<int>(number);
    return true;
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
