#pragma once

namespace nrv::bench
{
// 100,000 value changes on a bound 64-item combobox (index, text, both signals, repaint request)
// beside a juce::ComboBox with the same items taking the same indexes without notification, both
// unshown. Prints the ratio; true when it meets its goal (at most 1.2).
bool RunComboboxValueChanges();
} // namespace nrv::bench
