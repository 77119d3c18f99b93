#pragma once

// The farmer profile's outbox kind: a profile change (the KYC row with its documents)
// waits under it until the backend takes it.
namespace ProfileOutbox {

// The stored kind name of a queued profile change.
inline constexpr char kind[] = "FarmerProfile";

} // namespace ProfileOutbox
