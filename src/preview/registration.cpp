/*
 * Registers a device class named "Screen", marked as a screen device, whose factory builds a
 * TppScrollableScreenDevice that keeps a reference to the given dispatcher.
 */
#include "preview/registration.h"

#include "preview/screen_device.h"

#include "model/page.h"
#include "output/device_registry.h"

namespace korvex {

void RegisterPreviewDevices(UiDispatcher& dispatcher) {
    TppDeviceClass c;
    c.DeviceName = "Screen";
    c.IsScreenDevice = true;
    c.Create = [&dispatcher] {
        return std::unique_ptr<TppDevice>(new TppScrollableScreenDevice(dispatcher));
    };
    TppDeviceRegistry::Instance().Register(std::move(c));
}

} // namespace korvex
