/*
 * Shows and edits the MIDI assignment of one parameter in a callout drawn with a pointer at one
 * corner. The owner sets the parameter id, then asks for a display update, which reads controller,
 * channel and range from the manager into the widgets. Edits go the other way: the button and
 * slider handlers write to the manager using the controller and channel kept from the last update.
 * Changes made elsewhere arrive as parameter changes and either refresh the display or close the
 * dialog. Placement picks the pointer's corner, which the two path builders then use for painting.
 */
#include "uilibrary/preset/components/ParamMidiAssignDialog.h"

#include "app/core/Exception.h"
#include "basictools/LocatedLog.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IMidiAssignmentManager.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/preset/MidiAssignmentConfig.h"
#include "uilibrary/widgets/Button.h"

#include <cmath>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// The margin is the strip around the body into which the pointer reaches, so the body covers 10 to
// 300 across and 10 to 110 down. The gap is the distance kept from the target component.
constexpr int kMargin = 10;
constexpr int kGap = 20;
constexpr int kHeaderBottom = kMargin + 19;
// Colours are written as alpha, red, green, blue. An alpha of E8 leaves the body and header
// slightly see-through.
const juce::Colour kGrey(0xFF808080);
const juce::Colour kBodyTop(0xE8323232);
const juce::Colour kBodyBottom(0xE8252525);
const juce::Colour kHeader(0xE82A2F39);
const juce::Colour kStroke(0xFF323232);

// Adding a child does not transfer ownership in JUCE, so the caller must keep the returned pointer
// for as long as the label is to be shown.
std::unique_ptr<juce::Label> MakeLabel(juce::Component& owner, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(juce::String(), text);
    owner.addAndMakeVisible(*label);
    return label;
}

std::unique_ptr<juce::Slider> MakeSlider(juce::Component& owner)
{
    auto slider = std::make_unique<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // Positions run from 0 to 1, and the interval of 0 means no snapping. Rounding to MIDI steps
    // happens only in MidiValueOf.
    slider->setRange(0.0, 1.0, 0.0);
    owner.addAndMakeVisible(*slider);
    return slider;
}

// The nearest MIDI value of a slider position, halves away from zero.
int MidiValueOf(double position)
{
    // Position 0.5 gives 63.5 and so 64, while 0 and 1 give exactly 0 and 127.
    return static_cast<int>(std::lround(position * 127.0));
}

// The table index of (controller, channel); -1 outside the table (a manager of the host may
// answer anything).
int EntryIndex(int controller, int channel)
{
    if (controller < 0 || controller >= MidiAssignmentConfig::kNbControllersPerChannel || channel < 0 ||
        channel >= MidiAssignmentConfig::kNbChannels)
        return -1;
    // Entries are grouped by channel, counted from 0. Controller 7 on channel 2 lies two whole
    // channel blocks plus 7 into the table.
    return controller + MidiAssignmentConfig::kNbControllersPerChannel * channel;
}
} // namespace

// The element and the name are not used. The two ids passed on are the parameters whose changes
// OnParameterChanged handles.
ParamMidiAssignDialog* ParamMidiAssignDialog::Create(DeclarativeUI::XmlNode*, const std::string&,
                                                     IMidiAssignmentManager& manager,
                                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const int assignmentChanged = manager.GetAssignmentChangedParamId();
    const int learnMode = manager.GetLearnModeParamId();
    return new ParamMidiAssignDialog(manager, context.mBuilder, {assignmentChanged, learnMode});
}

// The manager is kept by reference and must outlive the dialog. The 150 given to the bubble is its
// fade-out time in milliseconds.
ParamMidiAssignDialog::ParamMidiAssignDialog(IMidiAssignmentManager& manager,
                                             DeclarativeUI::IParameterControllerGenerator* generator,
                                             const std::vector<int>& parameterIds)
    : SmartComponent("Midi_Assignment_Dialog")
    , ISmartComponentListener("Midi_Assignment_Dialog_Listener")
    , IViewControlled(generator, parameterIds, this)
    , mBubble(150)
    , mManager(manager)
{
    setAlwaysOnTop(true);
    // Clicks on the dialog's own background go through to what lies beneath, while its child
    // widgets still receive theirs.
    setInterceptsMouseClicks(false, true);

    mTitleLabel = MakeLabel(*this, "MIDI Control Setup");
    mQuitButton = std::make_unique<Button>("MidiAssignDialog_Quit", false);
    VelmoraImageManager* images = VelmoraImageManager::GetInstance();
    mQuitButton->SetImage("img-on", images->GetPredefinedImagePath(0), false);
    mQuitButton->SetImage("img-off", images->GetPredefinedImagePath(2), false);
    addAndMakeVisible(*mQuitButton);
    mNameLabel = MakeLabel(*this, {});
    mLearningLabel = MakeLabel(*this, "Learning...");
    mStateLabel = MakeLabel(*this, {});
    mControllerLabel = MakeLabel(*this, {});
    mMinLabel = MakeLabel(*this, "MIN");
    mMaxLabel = MakeLabel(*this, "MAX");
    mUnassignButton = std::make_unique<juce::TextButton>("UNASSIGN");
    addAndMakeVisible(*mUnassignButton);
    // Nothing to unassign until a parameter is set.
    mUnassignButton->setEnabled(false);
    mMinSlider = MakeSlider(*this);
    mMaxSlider = MakeSlider(*this);
    mRelativeToggle = std::make_unique<juce::ToggleButton>("Is Relative");
    addAndMakeVisible(*mRelativeToggle);

    // The button flips its state before the listener is called, so buttonClicked reads the new
    // value.
    mRelativeToggle->setClickingTogglesState(true);
    // The toggle takes the label text colour to match the labels beside it.
    mRelativeToggle->setColour(juce::ToggleButton::textColourId,
                               getLookAndFeel().findColour(juce::Label::textColourId));
    mRelativeToggle->setEnabled(false);

    mQuitButton->AddListener(this);
    mUnassignButton->addListener(this);
    mRelativeToggle->addListener(this);
    mMinSlider->addListener(this);
    mMaxSlider->addListener(this);

    // Added without being made visible, as the bubble appears only when a slider is moved.
    addChildComponent(mBubble);
    mBubble.setAlwaysOnTop(true);
    // Must stay after the widgets are created: setting the size calls resized, which dereferences
    // them.
    setSize(kWidth, kHeight);
}

// Detaches the dialog from the JUCE widgets while they still exist, since the members are
// destroyed only after this body has run.
ParamMidiAssignDialog::~ParamMidiAssignDialog()
{
    mMinSlider->removeListener(this);
    mMaxSlider->removeListener(this);
    mUnassignButton->removeListener(this);
    mRelativeToggle->removeListener(this);
}

// The positions are fixed for a dialog of kWidth by kHeight, so changing those constants does not
// move the widgets. The title's bounds reach under the quit button, which is added later and
// therefore lies in front and gets the click.
void ParamMidiAssignDialog::resized()
{
    mQuitButton->setBounds(279, 11, 18, 18);
    mTitleLabel->setBounds(12, 10, 286, 16);
    mLearningLabel->setBounds(12, 32, 94, 20);
    mNameLabel->setBounds(110, 32, 94, 20);
    mMinLabel->setBounds(230, 32, 45, 20);
    mMaxLabel->setBounds(262, 32, 45, 20);
    mStateLabel->setBounds(12, 55, 114, 20);
    mControllerLabel->setBounds(110, 55, 114, 20);
    mUnassignButton->setBounds(110, 75, 80, 20);
    mMinSlider->setBounds(223, 58, 45, 50);
    mMaxSlider->setBounds(256, 58, 45, 50);
    mRelativeToggle->setBounds(12, 80, 100, 20);
}

// Rereads the assignment and sets every dependent widget. The values are set without notification,
// because otherwise the display would trigger the edit handlers and write back to the manager.
void ParamMidiAssignDialog::UpdateAssignmentDisplay()
{
    mNameLabel->setText(nrv::text::TextFromBytes(mManager.GetParamDisplayName(mParamId)), juce::dontSendNotification);
    // Fills the controller and channel members, which the edit handlers rely on afterwards. A
    // controller of -1 means the parameter is unassigned.
    mManager.FindParamAssignment(mParamId, mController, mChannel);
    if (mController == -1)
    {
        mStateLabel->setText("UNASSIGNED", juce::dontSendNotification);
        mControllerLabel->setText({}, juce::dontSendNotification);
        for (juce::Label* label : {mStateLabel.get(), mMinLabel.get(), mMaxLabel.get()})
            label->setColour(juce::Label::textColourId, kGrey);
        mUnassignButton->setEnabled(false);
        // Without an assignment the sliders show the full range, 0 to 1, and are disabled together
        // with the toggle so that there is nothing to edit.
        mMinSlider->setValue(0.0, juce::dontSendNotification);
        mMaxSlider->setValue(1.0, juce::dontSendNotification);
        mMinSlider->setEnabled(false);
        mMaxSlider->setEnabled(false);
        mRelativeToggle->setEnabled(false);
        mRelativeToggle->setToggleState(true, juce::dontSendNotification);
        repaint();
        return;
    }

    mStateLabel->setText("ASSIGNED TO:", juce::dontSendNotification);
    // Numbers up to 127 are ordinary controllers, and above that the manager tells aftertouch and
    // pitch-bend apart. Channels are stored from 0 but shown from 1, so controller 74 on channel 0
    // reads "CC# 74, Ch 1".
    if (mController <= 127)
        mControllerLabel->setText("CC# " + juce::String(mController) + ", Ch " + juce::String(mChannel + 1),
                                  juce::dontSendNotification);
    else if (mManager.IsAftertouchController(mController))
        mControllerLabel->setText("Aftertouch", juce::dontSendNotification);
    else if (mManager.IsPitchBendController(mController))
        mControllerLabel->setText("Pitch-bend", juce::dontSendNotification);
    else
    {
        // A throwing assertion must not leave the rest of the display stale.
        try
        {
            NRV_ASSERT(false, "gui");
        }
        catch (const std::logic_error&)
        {
        }
    }

    mUnassignButton->setEnabled(true);
    const juce::Colour text = getLookAndFeel().findColour(juce::Label::textColourId);
    for (juce::Label* label : {mStateLabel.get(), mMinLabel.get(), mMaxLabel.get()})
        label->setColour(juce::Label::textColourId, text);
    // If the pair lies outside the table, the lookup is skipped and the values of a default entry
    // are shown.
    const int index = EntryIndex(mController, mChannel);
    MidiAssignmentConfig::Entry entry;
    if (index >= 0)
        entry = mManager.GetCurrentMidiConfig().entries[static_cast<std::size_t>(index)];
    // The reverse of MidiValueOf: a stored 64 becomes about 0.504, which rounds back to 64.
    // Dividing by 127.0 keeps the fraction.
    mMinSlider->setValue(entry.minimum / 127.0, juce::dontSendNotification);
    mMaxSlider->setValue(entry.maximum / 127.0, juce::dontSendNotification);
    mMinSlider->setEnabled(true);
    mMaxSlider->setEnabled(true);
    mRelativeToggle->setEnabled(true);
    mRelativeToggle->setToggleState(entry.relative == 1, juce::dontSendNotification);
    repaint();
}

bool ParamMidiAssignDialog::NamesShownParameter(float value) const
{
    // Rounded into 64 bits: every float in this range converts without undefined behaviour.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18f)
        return false;
    const long long id = std::llround(value);
    // A value of -1 stands for any parameter, so it refreshes the dialog whichever one is shown.
    return id == -1 || id == mParamId;
}

// The value of the assignment-changed parameter is itself a parameter id, so changes to other
// parameters are ignored. The learn-mode parameter closes the dialog when it drops to 0.
void ParamMidiAssignDialog::OnParameterChanged(int parameterId)
{
    if (parameterId == mManager.GetAssignmentChangedParamId())
    {
        // Without a parameter there is nothing to refresh, and -1 would otherwise equal the
        // broadcast value.
        if (mParamId == -1)
            return;
        if (NamesShownParameter(GetParameterController(parameterId)->GetValue()))
            UpdateAssignmentDisplay();
    }
    else if (parameterId == mManager.GetLearnModeParamId())
    {
        if (GetParameterController(parameterId)->GetValue() == 0.0f && isVisible())
            Close({});
    }
}

void ParamMidiAssignDialog::onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    if (component == mQuitButton.get())
        Close({});
}

void ParamMidiAssignDialog::buttonClicked(juce::Button* button)
{
    if (button == mUnassignButton.get())
    {
        if (mParamId == -1)
            return;
        // The manager is updated first, then the change is announced with the parameter id as its
        // value, and last the display rereads the manager. Refreshing before the manager is
        // updated would show the old assignment again.
        mController = -1;
        mChannel = -1;
        mManager.SetMIDICCAssigned(mParamId, mController, mChannel);
        SetValue(mManager.GetAssignmentChangedParamId(), static_cast<float>(mParamId), false);
        UpdateAssignmentDisplay();
    }
    else if (button == mRelativeToggle.get())
    {
        // The relative flag belongs to a controller and channel, so it can be written only while
        // both are known.
        if (mController != -1 && mChannel != -1)
            mManager.SetRelative(mRelativeToggle->getToggleState(), mController, mChannel);
    }
}

// Runs when either slider moves and stores both ends of the range, so the one that did not move is
// written again from its current position.
void ParamMidiAssignDialog::sliderValueChanged(juce::Slider* slider)
{
    if (mParamId == -1 || mController == -1 || mChannel == -1)
        return;
    const double minimum = mMinSlider->getValue();
    const double maximum = mMaxSlider->getValue();

    mBubbleText = juce::String(slider->getValue(), 2);
    juce::AttributedString text;
    text.append(mBubbleText);
    // The bubble stays for 1000 milliseconds or until a mouse click. The last argument must remain
    // false: the bubble is a member of the dialog and must not delete itself.
    mBubble.showAt(slider, text, 1000, true, false);
    // Restores full opacity in case an earlier fade-out had lowered it.
    mBubble.setAlpha(1.0f);

    const int index = EntryIndex(mController, mChannel);
    if (index < 0)
        return;
    // Edits a copy and hands the whole configuration back under its current name, leaving the
    // other entries as they were. A slider at 0.25 gives 31.75 and is stored as 32.
    MidiAssignmentConfig copy = mManager.GetCurrentMidiConfig();
    MidiAssignmentConfig::Entry& entry = copy.entries[static_cast<std::size_t>(index)];
    entry.minimum = MidiValueOf(minimum);
    entry.maximum = MidiValueOf(maximum);
    mManager.SetMidiConfig(mManager.GetCurrentMidiConfigName(), copy);
}

// Places the dialog diagonally from the target, which is why the pointer sits at a corner. Left is
// tried before right and above before below, each choice needing strictly more room than the
// dialog plus the gap, 330 across or 140 down.
void ParamMidiAssignDialog::PlaceNextToComponent(juce::Component* target)
{
    juce::Component* top = getTopLevelComponent();
    if (target == nullptr || top == nullptr)
        return;
    const juce::Point<int> topPosition = top->getScreenPosition();
    const juce::Point<int> targetPosition = target->getScreenPosition();
    const int dx = targetPosition.x - topPosition.x;
    const int dy = targetPosition.y - topPosition.y;
    // Distance from the target's right edge to the window's right edge. The line below does the
    // same for the bottom edges.
    const int spaceRight = (topPosition.x + top->getWidth()) - (targetPosition.x + target->getWidth());
    const int spaceBelow = (topPosition.y + top->getHeight()) - (targetPosition.y + target->getHeight());
    constexpr int kNeededWidth = kWidth + kGap;
    constexpr int kNeededHeight = kHeight + kGap;

    int x = 0;
    if (dx > kNeededWidth)
    {
        // A target 400 from the left edge gives x = 70, so the dialog ends at 380, 20 short of the
        // target. On the other side, a target at 100 that is 40 wide gives x = 160.
        x = dx - kNeededWidth;
        mPointerOnRight = true;
    }
    else if (spaceRight > kNeededWidth)
    {
        x = dx + target->getWidth() + kGap;
        mPointerOnRight = false;
    }
    else
        NRV_LOG_LOCATED("gui", CLog::kError, "");

    int y = 0;
    if (dy > kNeededHeight)
    {
        y = dy - kNeededHeight;
        mPointerAtBottom = true;
    }
    else if (spaceBelow > kNeededHeight)
    {
        y = dy + target->getHeight() + kGap;
        mPointerAtBottom = false;
    }
    else
        NRV_LOG_LOCATED("gui", CLog::kError, "");

    juce::Point<int> position(x, y);
    // The position was worked out relative to the window, but a component is placed relative to
    // its parent, so it is converted when the two differ.
    if (juce::Component* parent = getParentComponent(); parent != nullptr && parent != top)
        position = parent->getLocalPoint(top, position);
    setTopLeftPosition(position);
    // The pointer may have changed corner while the size stayed the same, so the shape has to be
    // drawn again.
    repaint();
}

// Goes clockwise from the middle of the top edge. The two flags select exactly one corner, where
// the line leaves the body 10 before the corner, runs to the component's own corner and returns 10
// after it.
juce::Path ParamMidiAssignDialog::MakeOutline() const
{
    const float left = kMargin;
    const float top = kMargin;
    const float right = kWidth - kMargin;
    const float bottom = kHeight - kMargin;
    const bool topRight = mPointerOnRight && !mPointerAtBottom;
    const bool bottomRight = mPointerOnRight && mPointerAtBottom;
    const bool bottomLeft = !mPointerOnRight && mPointerAtBottom;
    const bool topLeft = !mPointerOnRight && !mPointerAtBottom;

    juce::Path path;
    path.startNewSubPath(kWidth / 2.0f, top);
    if (topRight)
    {
        path.lineTo(right - 10, top);
        path.lineTo(kWidth, 0);
        path.lineTo(right, top + 10);
    }
    else
        path.lineTo(right, top);
    if (bottomRight)
    {
        // At the bottom right the path goes through (300, 100), (310, 120) and (290, 110).
        path.lineTo(right, bottom - 10);
        path.lineTo(kWidth, kHeight);
        path.lineTo(right - 10, bottom);
    }
    else
        path.lineTo(right, bottom);
    if (bottomLeft)
    {
        path.lineTo(left + 10, bottom);
        path.lineTo(0, kHeight);
        path.lineTo(left, bottom - 10);
    }
    else
        path.lineTo(left, bottom);
    if (topLeft)
    {
        path.lineTo(left, top + 10);
        path.lineTo(0, 0);
        path.lineTo(left + 10, top);
    }
    else
        path.lineTo(left, top);
    path.closeSubPath();
    return path;
}

// Repeats the top corners of MakeOutline and closes along the header line at 29. A change to the
// pointer shape must be made in both, or the header will no longer fit the body. Bottom pointers
// lie below the header and do not affect it.
juce::Path ParamMidiAssignDialog::MakeHeader() const
{
    const float left = kMargin;
    const float top = kMargin;
    const float right = kWidth - kMargin;
    const float line = kHeaderBottom;
    juce::Path path;
    path.startNewSubPath(left, line);
    if (!mPointerOnRight && !mPointerAtBottom)
    {
        path.lineTo(left, top + 10);
        path.lineTo(0, 0);
        path.lineTo(left + 10, top);
    }
    else
        path.lineTo(left, top);
    if (mPointerOnRight && !mPointerAtBottom)
    {
        path.lineTo(right - 10, top);
        path.lineTo(kWidth, 0);
        path.lineTo(right, top + 10);
    }
    else
        path.lineTo(right, top);
    path.lineTo(right, line);
    path.closeSubPath();
    return path;
}

void ParamMidiAssignDialog::paint(juce::Graphics& g)
{
    const juce::Path outline = MakeOutline();
    // The gradient runs from y = 10 to y = 100, and the last 10 of the body keep the end colour.
    g.setGradientFill(juce::ColourGradient(kBodyTop, 0.0f, static_cast<float>(kMargin), kBodyBottom, 0.0f,
                                           static_cast<float>(kHeight - 2 * kMargin), false));
    g.fillPath(outline);
    g.setColour(kHeader);
    g.fillPath(MakeHeader());
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(kHeaderBottom, static_cast<float>(kMargin), static_cast<float>(kWidth - kMargin));
    g.setColour(kStroke);
    // Drawn last so that neither the body nor the header fill covers the outline.
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}
} // namespace Velmora::JuceVelmoraLib
