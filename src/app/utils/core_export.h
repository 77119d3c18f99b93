#pragma once

// What the application module (app.so) exports to the device module (data/devices.so),
// which links against it: the interfaces the device layers implement and the helpers they
// call. Everything else stays hidden.
#if defined(_WIN32)
#define KAVENDU_CORE_EXPORT
#else
#define KAVENDU_CORE_EXPORT __attribute__((visibility("default")))
#endif
