/*
 * Registers the standard PDF renderers with the renderer manager, then five device types with the
 * device registry: TppPDFDevice and the four further PDF device types.
 */
#include "pdf/registration.h"

#include "pdf/pdf_device.h"
#include "pdf/pdf_pdfa.h"
#include "pdf/pdf_renderers.h"

#include "output/device_registry.h"

namespace korvex {

void RegisterPDFDevices() {
    TppPDFRendererManager::RegisterStandardRenderers();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFDevice>();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFADevice>();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFA2Device>();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFA3Device>();
    TppDeviceRegistry::Instance().RegisterDevice<TppPDFA3ZFDevice>();
}

} // namespace korvex
