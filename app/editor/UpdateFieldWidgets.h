#pragma once

namespace nrv
{
class DeviceImageComponent;

// Every field editor of the picture re-reads its value from the value store. A slider value
// outside the slider's range is handed on with a notification, so the clamped value is stored and
// sent; everything else is set silently.
void UpdateFieldWidgets(DeviceImageComponent& picture);
} // namespace nrv
