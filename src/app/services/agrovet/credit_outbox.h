#pragma once

// The input-credit request's outbox kind: a checkout line the backend did not take at once
// waits under it.
namespace CreditOutbox {

// The stored kind name of a queued input-credit request.
inline constexpr char kind[] = "AgrovetInputFinancing";

} // namespace CreditOutbox
