#pragma once

// The farm activity's outbox kind: a new activity (and the removal of one) waits under it
// until the backend takes it.
namespace ActivityOutbox {

// The stored kind name of a queued activity write.
inline constexpr char kind[] = "ActivityItem";

} // namespace ActivityOutbox
