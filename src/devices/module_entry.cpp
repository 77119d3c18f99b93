// The device module's entry point (data/devices.so), resolved by DeviceModule on first use.
#include "devices/device_layers.h"

#if defined(_WIN32)
#define KAVENDU_DEVICES_EXPORT __declspec(dllexport)
#else
#define KAVENDU_DEVICES_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KAVENDU_DEVICES_EXPORT const DeviceLayerMakers *kavendu_device_layers()
{
    return &linkedDeviceLayers();
}
