/*
 * Turns a caught failure into text for the staff screens and into lines for the log. The type of
 * the exception decides how much is told: a backend refusal has a message, code, details and hint,
 * other failures only a message. The exception_ptr forms rethrow the failure to find its type and
 * accept a null pointer. The screen text is built from the same wording but then passes through
 * UserErrorText, while the log lines keep the raw fields.
 */
#include "services/facility_admin/facility_staff_errors.h"

#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcFacilityStaff, "kavendu.facility.staff")

QString FacilityStaffErrors::responseErrorText(const std::exception &error)
{
    // The types are tested in turn and the first match decides. A refusal with the message "Not
    // allowed" and the hint "Ask the owner" reads "Not allowed (Ask the owner)"; with an empty
    // hint the brackets are left out.
    if (const auto *rest = dynamic_cast<const PostgrestException *>(&error)) {
        QString text = rest->message();
        if (!rest->hint.isEmpty())
            text += QStringLiteral(" (") + rest->hint + QLatin1Char(')');
        return text;
    }
    if (const auto *state = dynamic_cast<const StateError *>(&error))
        return state->message();
    if (const auto *backend = dynamic_cast<const BackendException *>(&error))
        return backend->message();
    return QString::fromUtf8(error.what());
}

// A null pointer, or a thrown object that is not a std::exception, ends at "Unknown error".
QString FacilityStaffErrors::responseErrorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return responseErrorText(caught);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString FacilityStaffErrors::shownText(const std::exception_ptr &error)
{
    return UserErrorText::quotedOrClassified(error, responseErrorText(error), QStringLiteral("Facility staff"));
}

// A backend refusal gives five lines, anything else a single one, so the list is never empty.
QStringList FacilityStaffErrors::rpcFailureBlock(const QString &operation, const std::exception_ptr &error)
{
    QStringList lines;
    QString what = QStringLiteral("Unknown error");
    // After the handlers this is only compared with null, to see whether the refusal's heading was
    // already written. Do not read through it there: the caught object may no longer exist.
    const PostgrestException *rest = nullptr;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const PostgrestException &caught) {
        what = QString::fromUtf8(caught.what());
        lines.append(QStringLiteral("❌ [FacilityStaff] ") + operation + QStringLiteral(" RPC failed: ") + what);
        lines.append(QStringLiteral("   message: ") + caught.message());
        lines.append(QStringLiteral("   code: ") + caught.code);
        lines.append(QStringLiteral("   details: ") + caught.details);
        lines.append(QStringLiteral("   hint: ") + caught.hint);
        rest = &caught;
    } catch (const std::exception &caught) {
        what = QString::fromUtf8(caught.what());
    } catch (...) {
    }
    if (!rest)
        lines.append(QStringLiteral("❌ [FacilityStaff] ") + operation + QStringLiteral(" RPC failed: ") + what);
    return lines;
}

void FacilityStaffErrors::logRpcFailure(const QString &operation, const std::exception_ptr &error)
{
    for (const QString &line : rpcFailureBlock(operation, error))
        qCWarning(lcFacilityStaff).noquote() << line;
}
