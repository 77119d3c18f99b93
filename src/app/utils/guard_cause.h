#pragma once

// Why one of the application's own guards refused an operation before any call was made.
// The guard's text names everything the operation needs; the cause says which of those
// was missing, so that a screen can give the advice that helps (connecting the device
// helps an offline one, never a build without a backend or an unverified account).
enum class GuardCause {
    none,        // not a guard's refusal, or a guard that does not say
    noBackend,   // no backend is configured in this build or its environment
    offline,     // the device has no connection
    notVerified, // the signed-in account is not a verified operator of the role
};
