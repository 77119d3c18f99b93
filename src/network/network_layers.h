#pragma once

#include "platform/network/network_layer.h"

// The real network layers (Qt Network): the makers the network module hands out, and that
// tests linking the layers in give to NetworkModule::setSource.
const NetworkLayerMakers &linkedNetworkLayers();
