/*
 * Adds the archive device type to the device registry's single instance.
 */
#include "archive/registration.h"

#include "archive/archive_device.h"

#include "output/device_registry.h"

namespace korvex {

void RegisterArchiveDevices() {
    TppDeviceRegistry::Instance().RegisterDevice<TppArchiveDevice>();
}

} // namespace korvex
