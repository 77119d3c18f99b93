#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>

class AppState;
class QWidget;

// The gate answers the shell gives where a tab, a sidebar entry or a desktop view is
// chosen. Each is a replaceable handler; the built-in ones open the registration and KYC
// gate dialogs of the sign-in area. Tests install recording handlers.
namespace ShellGates {

struct Handlers
{
    std::function<void(QWidget *context, AppState &state)> aggregatorGate;
    std::function<void(QWidget *context, AppState &state)> agrovetGate;
    std::function<void(QWidget *context, AppState &state, const QString &featureName)> kycGate;
    std::function<void(QWidget *context, const QString &text, std::chrono::milliseconds duration)> snackBar;
    // The agrovet's "Verify Pickup OTP" entry (the input-credit area's pickup dialog).
    std::function<void(QWidget *context, AppState &state)> creditPickupVerification;
};

Handlers &handlers();
// Puts the built-in handlers back.
void resetHandlers();

void showAggregatorGate(QWidget *context, AppState &state);
void showAgrovetGate(QWidget *context, AppState &state);
void showKycGate(QWidget *context, AppState &state, const QString &featureName);
void showSnackBar(QWidget *context, const QString &text, std::chrono::milliseconds duration);
void showCreditPickupVerification(QWidget *context, AppState &state);

inline constexpr std::chrono::milliseconds kGateSnackDuration{4000};
inline constexpr const char *kExporterGateText =
    "Submit and receive approval for your exporter profile before using warehouse operations.";
inline constexpr const char *kProcessingPendingText =
    "Processor registration is pending approval. Processing operations will unlock once approved.";
inline constexpr const char *kProcessingRegisterText =
    "Complete and obtain approval for facility processor registration before accessing processing operations.";

} // namespace ShellGates
