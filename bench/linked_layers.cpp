// Every benchmark links the network layers in, as the tests do: the network module of the
// program is not beside a benchmark's executable.
#include "network/network_layers.h"

namespace {

const bool linked = [] {
    NetworkModule::setSource([] { return &linkedNetworkLayers(); });
    return true;
}();

} // namespace
