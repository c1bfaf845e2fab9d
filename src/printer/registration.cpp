/*
 * Adds the printer device class to the shared device registry on request.
 */
#include "printer/registration.h"

#include "printer/printer_device.h"

#include "output/device_registry.h"

namespace korvex {

void RegisterPrinterDevices() {
    TppDeviceRegistry::Instance().RegisterDevice<TppPrinterDevice>();
}

} // namespace korvex
