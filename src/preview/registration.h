#pragma once

namespace korvex {

class UiDispatcher;

// Registers the screen device ("Screen") in the device registry. The devices made through the
// registry use the dispatcher, which must live until the program ends.
void RegisterPreviewDevices(UiDispatcher& dispatcher);

} // namespace korvex
