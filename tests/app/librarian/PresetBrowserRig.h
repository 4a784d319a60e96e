#pragma once

// Two browsers over counting trees, partnered as the librarian's view partners its two: the computer
// browser ("Comp", three lists) and the device browser ("Devi", two lists).
#include "tests/app/librarian/CountingPresetTree.h"

#include "app/core/Resources.h"
#include "app/librarian/PresetBrowser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nrv::test
{
// The shipped resources folder, known before the browsers make their first rows.
class WithShippedResources : public testing::Test
{
protected:
    WithShippedResources()
    {
        Velmora::Resources::GetInstance()->AddNewResourcesPath(std::string(NRV_RESOURCES_DIR) + "/okvar");
    }
};

class PresetBrowserTest : public WithShippedResources
{
protected:
    using PresetBrowser = Velmora::TorvikRodaru::PresetBrowser;

    PresetBrowserTest()
    {
        computer.SetPartner(&device);
        device.SetPartner(&computer);
        // 375: a row height of 20.
        computer.setSize(360, 375);
        device.setSize(240, 375);
        computer.SetDisplayMode(PresetBrowser::kListMode);
        device.SetDisplayMode(PresetBrowser::kListMode);
        computerTree.Forget();
        deviceTree.Forget();
    }

    ~PresetBrowserTest() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    static void HoldAlt(bool held)
    {
        juce::ModifierKeys::currentModifiers =
            held ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys();
    }

    CountingPresetTree computerTree{Velmora::TorvikRodaru::IPresetTree::kComputerKind};
    CountingPresetTree deviceTree{Velmora::TorvikRodaru::IPresetTree::kDeviceKind};
    PresetBrowser computer{"Computer", &computerTree, nullptr};
    PresetBrowser device{"Device", &deviceTree, nullptr};
};
} // namespace nrv::test
