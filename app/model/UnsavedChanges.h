#pragma once

namespace nrv
{
// Whether the value store holds template changes not saved, for a thread that cannot ask the
// message thread (the quit watch, while the message thread is held); false once the store is
// released. Any thread.
bool HasUnsavedTemplateChanges();
} // namespace nrv
