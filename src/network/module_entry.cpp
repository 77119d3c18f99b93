// The network module's entry point (data/network.so), resolved by NetworkModule on first use.
#include "network/network_layers.h"

#if defined(_WIN32)
#define KAVENDU_NETWORK_EXPORT __declspec(dllexport)
#else
#define KAVENDU_NETWORK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KAVENDU_NETWORK_EXPORT const NetworkLayerMakers *kavendu_network_layers()
{
    return &linkedNetworkLayers();
}
