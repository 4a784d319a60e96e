/*
 * Checks how a preferences element lets parameters switch the view's animations on and off. Each
 * test builds a view with two components that hide through an animation, then writes a parameter
 * with notification. The preferences manager reacts to the write by setting the enabled flag on
 * the animations and logging the value. The tests read that flag, the log, and what a hide request
 * does while the flag is on or off.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/declarative/Animation.h"
#include "uilibrary/preset/components/PreferencesManager.h"

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::DeclarativeUI::Animation;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

// The view refers to these parameters by name while the tests write them by id, so the two must
// stay in step: 1 is ShowAnim, 2 is Tips and 3 is Other. All of them start at 1.
const char* const kPreferenceParameters = R"(
    <param name="ShowAnim" paramid="1" defaultvalnorm="1"/>
    <param name="Tips" paramid="2" defaultvalnorm="1"/>
    <param name="Other" paramid="3" defaultvalnorm="1"/>)";

// Start of the line logged for each change, followed by the value. Counted alone, it matches
// changes to whatever value.
const char* const kShowLine = "Update preferences show-animation ";

class PreferencesTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(kPreferenceParameters);
    }

    // Two components "P" and "Q", each hidden by an animation ("AP", "AQ"), under the preferences.
    bool BuildPreferences(const std::string& preferences)
    {
        // The build result is passed on unchecked, because some tests expect the build to fail. AP
        // also fades the alpha while AQ does not, which gives the tests one animation of each
        // sort.
        return BuildView("<rootnode><sharedcomponents>" + preferences +
                         "</sharedcomponents><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">"
                         "<smartcomponent title=\"P\" x=\"0\" y=\"0\" w=\"40\" h=\"20\"/>"
                         "<smartcomponent title=\"Q\" x=\"50\" y=\"0\" w=\"40\" h=\"20\"/></components><actions>"
                         "<animation title=\"AP\" component=\"P\" time-ms=\"400\" nb-step=\"5\" type=\"hide\" "
                         "alpha-fading=\"1\"/>"
                         "<animation title=\"AQ\" component=\"Q\" time-ms=\"400\" nb-step=\"5\" type=\"hide\"/>"
                         "</actions></rootnode>");
    }
    // Gives the flags in the order AP, AQ. It may be called only after a successful build, since
    // both actions are used without a null check.
    std::vector<bool> Enabled()
    {
        return {FindAction<Animation>("AP")->GetAnimationsEnabled(),
                FindAction<Animation>("AQ")->GetAnimationsEnabled()};
    }
    // Writes with notification, since the manager acts when it is told of a change.
    static void Set(int id, float value) { Registry().SetValue(id, value, true); }
};

TEST_F(PreferencesTest, TheShowAnimationParameterSwitchesEveryAnimation)
{
    ASSERT_TRUE(BuildPreferences(R"(<preferences><show-animation param="ShowAnim"/><show-tooltip param="Tips"/>)"
                                 R"(</preferences>)"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true})) << "creation applies nothing";
    Set(1, 0.0f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false}));
    // Counted before 0.1 is written. The count matches parts of lines, so the later line ending in
    // "0.1" would match this text as well.
    EXPECT_EQ(log.Count(std::string(kShowLine) + "0"), 1);
    Set(1, 0.1f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true}));
    EXPECT_EQ(log.Count(std::string(kShowLine) + "0.1"), 1);
    Set(1, -0.5f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false}));
    EXPECT_EQ(log.Count(std::string(kShowLine) + "-0.5"), 1);
    EXPECT_EQ(log.Count("PreferencesManager.cpp:"), 3) << "the line says where it was written";

    // The tooltip preference is watched and does nothing; other parameters are not watched.
    log.Clear();
    Set(2, 0.0f);
    Set(2, 1.0f);
    Set(3, 1.0f);
    // The flags are still off from the -0.5 above. Writing 1 to the other two parameters would
    // have turned them on if either were taken for the animation switch.
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false}));
    EXPECT_EQ(log.Count(kShowLine), 0);
}

// Shows the effect of the switch on real visibility requests: at once when off, through the timer
// when on, and switched off in the middle of a fade.
TEST_F(PreferencesTest, WithAnimationsOffAHideIsImmediateAndBackOnItAnimates)
{
    ASSERT_TRUE(BuildPreferences(R"(<preferences><show-animation param="ShowAnim"/></preferences>)"));
    SmartComponent* p = Find("P");
    Animation* animation = FindAction<Animation>("AP");
    p->setVisible(true);

    Set(1, 0.0f);
    p->setVisible(false);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(animation->isTimerRunning());
    p->setVisible(true);
    EXPECT_TRUE(p->isVisible());
    // The alpha is checked as well, since a component left faded would count as visible and still
    // not be seen.
    EXPECT_FLOAT_EQ(p->getAlpha(), 1.0f);

    Set(1, 1.0f);
    p->setVisible(false);
    EXPECT_TRUE(p->isVisible()) << "the animation completes the hide";
    EXPECT_TRUE(animation->isTimerRunning());

    // Switched off halfway, the next request is granted at once and the fade does not go on.
    animation->timerCallback();
    Set(1, 0.0f);
    p->setVisible(true);
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(animation->isTimerRunning());
    // A counter of -1 together with the stopped timer shows that the interrupted run was given up.
    // The alpha must be back at 1 although one step of the fade had run.
    EXPECT_EQ(animation->GetCounter(), -1);
    EXPECT_FLOAT_EQ(p->getAlpha(), 1.0f);
    p->setVisible(false);
    EXPECT_FALSE(p->isVisible());
}

// Settles two conflicts: a repeated element replaces the earlier one, and a parameter shared by
// both kinds acts as the animation switch even though the tooltip element comes first.
TEST_F(PreferencesTest, TheLastElementOfAKindAndTheShowAnimationKindWin)
{
    // Two show-animation elements: only the second's parameter is watched.
    ASSERT_TRUE(BuildPreferences(R"(<preferences><show-animation param="Tips"/><show-animation param="Other"/>)"
                                 R"(</preferences>)"));
    Set(2, 0.0f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true}));
    Set(3, 0.0f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false}));

    // One parameter for both preferences acts as show-animation.
    TearDown();
    SetUp();
    ASSERT_TRUE(BuildPreferences(R"(<preferences><show-tooltip param="ShowAnim"/><show-animation param="ShowAnim"/>)"
                                 R"(</preferences>)"));
    Set(1, 0.0f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false}));
    // One change gives one line, so the shared parameter is not handled twice.
    EXPECT_EQ(log.Count(kShowLine), 1);
}

// An empty element is valid and watches nothing, while an unknown child or a child without a
// parameter makes the whole build fail.
TEST_F(PreferencesTest, NoChildrenWatchesNothingAndAnUnknownChildFails)
{
    ASSERT_TRUE(BuildPreferences("<preferences/>"));
    Set(1, 0.0f);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true}));
    EXPECT_EQ(log.Count(kShowLine), 0);

    TearDown();
    SetUp();
    // The valid element in front does not save the build. The unknown name differs from it by one
    // letter, so names must match in full.
    ExpectBuildError(BuildPreferences(R"(<preferences><show-animation param="ShowAnim"/>)"
                                      R"(<show-animations param="ShowAnim"/></preferences>)"),
                     "preferences - Node not existing show-animations");
    TearDown();
    SetUp();
    ExpectBuildError(BuildPreferences(R"(<preferences><show-tooltip/></preferences>)"),
                     "No parameter passed to component: PreferencesManager");
}
} // namespace
} // namespace nrv::test
