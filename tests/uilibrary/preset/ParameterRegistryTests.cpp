/*
 * Checks the parameter registry, which loads descriptions from XML, and the controllers that read
 * and write single parameters through it. A test loads a file, binds controllers to an id and a
 * listener, changes values and looks at what the listener recorded. Values live in the registry,
 * so controllers with the same id see each other's writes. Loading a file replaces the parameters
 * and drops the bindings made before, so controllers meant to notify are created after the load.
 */
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include "app/core/Resources.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "uilibrary/interfaces/IParameterListener.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const std::string kFixture = std::string(NRV_UI_FIXTURES_DIR) + "/TestRizazi.xml";

BasicParametersDescriptors& Registry()
{
    return *BasicParametersDescriptors::GetInstance();
}

std::string Block(const ParameterDescriptor& description)
{
    const auto* bytes = reinterpret_cast<const char*>(description.GetData());
    return bytes != nullptr ? std::string(bytes, description.GetDataSize()) : "<none>";
}

using Texts = std::vector<std::string>;

std::string WriteParameterFile(const std::string& text)
{
    // One file name serves all callers, so a new text replaces the previous one and must be loaded
    // before the next is written.
    const juce::File file = nrv::test::DataRoot().getChildFile("params.xml");
    nrv::test::WriteFile(file, text);
    return file.getFullPathName().toStdString();
}

// Records what the registry tells it.
struct Listener : IParameterListener
{
    void OnParameterChanged(int id) override { changes.push_back(id); }
    // The fixed answer, given for any index, makes it visible when a value text came from the
    // listener rather than from the parameter's items.
    std::string GetValueText(int index) override { return "3.5"; }
    std::vector<int> changes;
};
} // namespace

TEST(ParameterRegistry, TheFixtureLoadsExactly)
{
    ASSERT_TRUE(Registry().LoadFile(kFixture));
    // The ids come back in ascending order, and 4 appears once although the fixture defines it
    // twice.
    EXPECT_EQ(Registry().GetParamIds(), (std::vector<int>{1, 2, 3, 4, 10, 11, 12, 13, 14, 100, 101, 102}));

    const ParameterDescriptor wave = Registry().GetDescriptor(1);
    EXPECT_EQ(wave.mItemValues, (Texts{"5", "0", "1", "0"}));
    EXPECT_EQ(wave.mItemTexts, (Texts{"A", "B", "C", "D"}));
    EXPECT_TRUE(wave.mDiscrete);
    EXPECT_FLOAT_EQ(wave.mValue, 0.25f);
    EXPECT_EQ(wave.mUnit, "ms");

    const ParameterDescriptor steps = Registry().GetDescriptor(2);
    EXPECT_EQ(steps.mItemTexts, (Texts{"Step1", "Step2", "Step3"}));
    EXPECT_EQ(steps.mItemValues, (Texts{"0", "1", "2"}));
    EXPECT_FALSE(steps.mResetable);
    EXPECT_TRUE(Registry().GetDescriptor(3).mDiscrete);
    EXPECT_TRUE(Registry().GetDescriptor(3).mItemTexts.empty());
    EXPECT_FALSE(Registry().GetDescriptor(3).mResetable);

    for (int id : {100, 101, 102})
    {
        const ParameterDescriptor seq = Registry().GetDescriptor(id);
        // The numbering in the names starts at 1, so id 100 is Seq1 and id 102 is Seq3; all other
        // settings are the same for the three.
        EXPECT_EQ(seq.mName, "Seq" + std::to_string(id - 99));
        EXPECT_EQ(seq.mId, id);
        EXPECT_TRUE(seq.mResetable);
        EXPECT_FLOAT_EQ(seq.mResetValue, 0.1f);
        EXPECT_EQ(seq.mSingleId, 7);
        EXPECT_EQ(seq.mMapping.GetMin(), -12.0f);
        EXPECT_EQ(seq.mMapping.GetMax(), 12.0f);
    }

    // The first of two equal ids stays; the later data block still reaches it.
    const ParameterDescriptor plain = Registry().GetDescriptor(4);
    EXPECT_EQ(plain.mName, "Plain");
    EXPECT_FLOAT_EQ(plain.mValue, 0.0f);
    EXPECT_FLOAT_EQ(plain.mResetValue, 0.5f);
    EXPECT_EQ(Block(plain), "xy");

    EXPECT_EQ(Block(Registry().GetDescriptor(10)), std::string(4, '\0'));
    EXPECT_EQ(Block(Registry().GetDescriptor(11)), "abc");
    EXPECT_EQ(Block(Registry().GetDescriptor(12)), "abc");
    // Data shorter than the block is filled up with zero bytes: two letters in a block of five.
    // The length is passed here because a plain literal would end at the first zero.
    EXPECT_EQ(Block(Registry().GetDescriptor(13)), std::string("ab\0\0\0", 5));
    // A value written over two lines reads as one line.
    EXPECT_EQ(Block(Registry().GetDescriptor(14)), "abcd");
    EXPECT_FALSE(Registry().GetDescriptor(1).mIsData);
    EXPECT_TRUE(Registry().GetDescriptor(12).mIsData);

    // Asking for an unknown id is no error: it yields a default description with an empty name and
    // the value 0.5.
    const ParameterDescriptor absent = Registry().GetDescriptor(55);
    EXPECT_EQ(absent.mName, "");
    EXPECT_FLOAT_EQ(absent.mValue, 0.5f);
}

TEST(ParameterRegistry, FailedLoadsKeepWhatCameBeforeAndSayWhy)
{
    // One valid parameter precedes the error in many of the cases, so an id list of just 1 shows
    // that reading stopped at the error and kept what came before.
    const std::string rootStart = "<rootnode><param name=\"First\" paramid=\"1\"/>";
    const struct
    {
        // Two of the texts probe number ranges. 100 ids from 2147483600 would end at 2147483699,
        // past the largest int of 2147483647, and an item range up to 2000000000 is refused too.
        // Both fail as parse errors.
        std::string text;
        std::vector<int> idsLeft;
        const char* line;
    } cases[] = {
        {"<other/>", {}, " Error on opening XML document "},
        {"\n", {}, "[XML] Error on parse file "},
        {"<rootnode><item_list name=\"L\"/><item_list name=\"L\"/></rootnode>", {}, "[XML] Error on parse file "},
        {"<rootnode><item_list/></rootnode>", {}, "[XML] Error on parse file "},
        {rootStart + "<param paramid=\"2\"/></rootnode>", {1}, "[XML] Error on parse file "},
        {rootStart + "<param name=\"NoId\"/><param name=\"Later\" paramid=\"3\"/></rootnode>",
         {1},
         "[XML] Error in param ids for node NoId"},
        {rootStart + "<param name=\"B\" paramid=\"2\" datasize=\"-1\"/></rootnode>", {1}, "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"2\"><item_list name=\"Nope\"/></param></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"x2\"/></rootnode>", {1}, "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"2\" defaultvalnorm=\"high\"/></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"2\"><item from=\"0\" to=\"2000000000\"/></param></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" from_paramid=\"2147483600\" nb_paramid=\"100\"/></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"2\"><item value=\"1\"/></param></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {rootStart + "<param name=\"B\" paramid=\"2\"><item from=\"1\"/></param></rootnode>",
         {1},
         "[XML] Error on parse file "},
        {"<rootnode><param name=\"A\" paramid=\"1\"</rootnode>", {}, "[XML] Error on parse file "},
    };
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("gui notice\n");
        // The fixture goes in first so that its twelve ids would show up if a failing load left
        // the old content in place. It also accounts for the single "Parse file OK" line expected
        // below.
        ASSERT_TRUE(Registry().LoadFile(kFixture));
        const std::string path = WriteParameterFile(c.text);
        EXPECT_FALSE(Registry().LoadFile(path)) << c.text;
        EXPECT_EQ(Registry().GetParamIds(), c.idsLeft) << c.text;
        EXPECT_EQ(log.Count("[XML] Parse file " + path), 1) << c.text;
        EXPECT_EQ(log.Count(c.line), 1) << c.text;
        EXPECT_EQ(log.Count("[XML] Parse file OK"), 1) << "only the fixture's load succeeded: " << c.text;
    }

    nrv::test::CapturedLogLines log("gui notice\n");
    EXPECT_FALSE(Registry().LoadFile("/nonexistent/Rizazi.xml"));
    EXPECT_TRUE(Registry().GetParamIds().empty());
    EXPECT_EQ(log.Count("[XML] File not existing /nonexistent/Rizazi.xml"), 1);
}

TEST(ParameterRegistry, ControllerAnswersFromTheRegistry)
{
    ASSERT_TRUE(Registry().LoadFile(WriteParameterFile(R"(<rootnode>
        <param name="Mode" paramid="1"><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
        <param name="Time" paramid="2" defaultvalnorm="0.3" resetvalnorm="0.2" resetable="0"/>
        <param name="Name" paramid="3" datasize="6" data="ab"/></rootnode>)")));
    // The listener is declared before the controllers that hold its address, so it is destroyed
    // after them.
    Listener listener;
    BasicParameterController mode(1, &listener);
    BasicParameterController time(2, &listener);
    BasicParameterController name(3, nullptr);
    BasicParameterController absent(99, &listener);

    // The index is the value times the four items, rounded down and capped at 3: 0.99 gives 3.96
    // and so 3, and 1.0 would give 4 but stays at 3. Nothing limits it from below, so -0.5 gives
    // -2; with no such item, the listener's text and the unit are used.
    const struct
    {
        float value;
        int index;
        const char* text;
    } items[] = {{0.99f, 3, "D"}, {1.0f, 3, "D"}, {0.25f, 1, "B"}, {0.0f, 0, "A"}, {-0.5f, -2, "3.5 ms"}};
    for (const auto& c : items)
    {
        mode.SetValue(c.value, false);
        EXPECT_EQ(mode.GetDiscreteIndex(), c.index) << c.value;
        EXPECT_EQ(mode.GetValueText(), c.text) << c.value;
    }
    EXPECT_TRUE(mode.IsDiscrete());
    EXPECT_EQ(mode.GetNbItems(), 4);
    EXPECT_EQ(mode.GetTextArray(), (Texts{"A", "B", "C", "D"}));

    EXPECT_FLOAT_EQ(time.GetValue(), 0.3f);
    EXPECT_EQ(time.GetValueText(), "3.5 ms");
    EXPECT_FALSE(time.IsResetable());
    EXPECT_FLOAT_EQ(time.GetResetValue(), 0.2f);
    // The file gives no unit for this parameter, so "ms" is the default.
    EXPECT_EQ(time.GetUnit(), "ms");
    EXPECT_EQ(time.GetName(), "Time");
    EXPECT_EQ(time.GetDisplayName(), "Time");
    EXPECT_EQ(time.GetDisplayId(), -1);
    EXPECT_TRUE(time.IsMidiAssignable());
    EXPECT_FALSE(time.IsSecondAssignable());
    EXPECT_FALSE(time.IsThirdAssignable());
    EXPECT_TRUE(time.BeginChange());
    EXPECT_TRUE(time.EndChange());
    EXPECT_FALSE(time.SetRightClick(true));
    EXPECT_EQ(time.GetMapping().GetCurve()->GetText(), "linear");

    EXPECT_TRUE(name.IsData());
    EXPECT_EQ(name.GetDataAsText(), "ab");
    // This controller was made without a listener, so there is nobody to ask for a text and the
    // result is empty.
    EXPECT_EQ(name.GetValueText(), "");
    // Six characters fill the block completely and leave no terminating zero, so the text has to
    // be limited by the block's size.
    name.SetData("hello!", 6, false);
    EXPECT_EQ(name.GetDataAsText(), "hello!");
    // A shorter write makes the block shorter, as the size of 3 read back below shows; it is not
    // padded to the declared 6 bytes.
    Registry().SetData(3, std::string("xyz"), false);
    const void* data = nullptr;
    std::size_t size = 0;
    name.GetData(data, size);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "xyz");
    // The block's own bytes handed back in.
    name.SetData(data, size, false);
    EXPECT_EQ(name.GetDataAsText(), "xyz");

    // An absent id answers from a default description and ignores writes.
    EXPECT_FALSE(absent.IsValid());
    EXPECT_FLOAT_EQ(absent.GetValue(), 0.5f);
    absent.SetValue(0.9f, true);
    EXPECT_FLOAT_EQ(absent.GetValue(), 0.5f);
    // The only write that asked for notification went to the absent id, so not even that one
    // reached the listener.
    EXPECT_TRUE(listener.changes.empty());
}

TEST(ParameterRegistry, NotificationsReachOnlyBoundListenersOnce)
{
    ASSERT_TRUE(Registry().LoadFile(kFixture));
    Listener first;
    Listener second;
    BasicParameterController a(4, &first);
    BasicParameterController b(4, &second);
    // This repeats the binding of `a`, same id and same listener, to show that a listener is told
    // once per change and not once per controller. It is held by pointer so that it can be
    // destroyed midway.
    auto again = std::make_unique<BasicParameterController>(4, &first);

    a.SetValue(2.0f, true);
    EXPECT_EQ(first.changes, std::vector<int>{4});
    EXPECT_EQ(second.changes, std::vector<int>{4});
    // Stored unclamped, told again although nothing changed.
    EXPECT_FLOAT_EQ(b.GetValue(), 2.0f);
    a.SetValue(2.0f, true);
    EXPECT_EQ(first.changes.size(), 2u);
    a.SetValue(0.1f, false);
    EXPECT_EQ(first.changes.size(), 2u);

    // One of two controllers for (4, first) gone: still told once.
    again.reset();
    // Destroying `again` must not take away the binding that `a` still needs. Data writes notify
    // in the same way as value writes.
    b.SetData("q", 1, true);
    EXPECT_EQ(first.changes.size(), 3u);
    EXPECT_EQ(second.changes.size(), 3u);

    Registry().ClearAllListeners();
    // Clearing the listeners silences the notification only; the value is still stored.
    a.SetValue(0.7f, true);
    EXPECT_EQ(first.changes.size(), 3u);
    EXPECT_FLOAT_EQ(a.GetValue(), 0.7f);
}

TEST(ParameterRegistry, ADestroyedControllersListenerIsNeverCalledAgain)
{
    ASSERT_TRUE(Registry().LoadFile(kFixture));
    auto listener = std::make_unique<Listener>();
    auto controller = std::make_unique<BasicParameterController>(11, listener.get());
    controller.reset();
    listener.reset();
    // There is nothing to compare here: if the binding had outlived its controller, this call
    // would go through a dangling pointer.
    Registry().SetValue(11, 0.2f, true);

    // A reload drops earlier bindings; an old controller going later leaves the new one bound.
    Listener kept;
    auto old = std::make_unique<BasicParameterController>(1, &kept);
    ASSERT_TRUE(Registry().LoadFile(kFixture));
    BasicParameterController fresh(1, &kept);
    // `old` and `fresh` share id and listener, but the binding of `old` went with the reload. Its
    // destructor must not remove the one that belongs to `fresh`.
    old.reset();
    Registry().SetValue(1, 0.5f, true);
    EXPECT_EQ(kept.changes, std::vector<int>{1});

    // A controller outliving the registry does not create a new one to unbind.
    auto late = std::make_unique<BasicParameterController>(2, &kept);
    BasicParametersDescriptors::ReleaseInstance();
    late.reset();
    // This has to come before the next use of Registry(), which would itself create an instance
    // and hide one made by the destructor.
    EXPECT_EQ(BasicParametersDescriptors::GetExisting(), nullptr);
    EXPECT_TRUE(Registry().GetParamIds().empty());
}

TEST(ParameterRegistry, TheFileIsFoundInAResourceFolder)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("res");
    folder.createDirectory();
    ASSERT_TRUE(juce::File(kFixture).copyFileTo(folder.getChildFile("TestRizazi.xml")));
    Velmora::Resources* resources = Velmora::Resources::GetInstance();
    // The search folder is given with its closing slash, and the folder returned in `found` is
    // joined to the file name without adding one.
    resources->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    std::string found;
    ASSERT_TRUE(resources->FindConfigFile("TestRizazi.xml", found, false));
    EXPECT_TRUE(Registry().LoadFile(found + "TestRizazi.xml"));
    EXPECT_EQ(Registry().GetFilePath(), found + "TestRizazi.xml");
    EXPECT_EQ(Registry().GetParamIds().size(), 12u);
}
