#include "pdf/registration.h"

#include "pdf/pdf_device.h"
#include "pdf/pdf_renderers.h"

#include "output/device_registry.h"

namespace korvex {

void RegisterPDFDevices() {
    TppPDFRendererManager::RegisterStandardRenderers();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFDevice>();
}

} // namespace korvex
