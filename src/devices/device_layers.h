#pragma once

#include "platform/device_module.h"

// The real device layers of this computer: the makers the device module hands out, and
// that tests linking the layers in give to DeviceModule::setSource.
const DeviceLayerMakers &linkedDeviceLayers();
