#pragma once

namespace korvex {

// Registers the archive device ("ArchiveFile") with the device registry.
void RegisterArchiveDevices();

} // namespace korvex
