/*
 * A table indexed by queue number supplies the wording, icon and keys of each queue, and small
 * inline helpers turn row values into text. The loader wrappers let one queue fail without
 * throwing into the code that awaits them. The widget helpers set object names, through which the
 * style sheet can reach them, and leave placing to the caller. The click frame holds no state but
 * its callback.
 */
#pragma once

// What the admin portal's state, building and rendering share: the queues' names and icons,
// row values in words, quiet queue loaders, pills, dark buttons and a clickable frame.

#include "screens/admin/admin_portal_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/navigator_results.h"
#include "navigation/safe_navigation.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/aggregator_review_screen.h"
#include "screens/admin/agrovet_review_screen.h"
#include "screens/admin/exporter_review_screen.h"
#include "screens/admin/farmer_kyc_review_screen.h"
#include "screens/admin/processor_review_screen.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/measured_label.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

namespace AdminPortalBlocks {

// The entries hold pointers to string literals and a view of a list rather than copies, which
// suits the static table in portalQueue() but not entries assembled at run time.
struct PortalQueueInfo {
    const char *tab;
    const char *countKey;
    const char *cardLabel;
    const char *headerTitle;
    const char *emptyText;
    const char *rowButton;
    const char *icon;
    std::initializer_list<const char *> fields;
};

// The entries must stand in the order of the screen's queue numbers, because callers pass those
// numbers as indexes, and the tab bar is filled by the same count.
inline const PortalQueueInfo &portalQueue(int queue)
{
    static const PortalQueueInfo queues[] = {
        {"Aggregators", "aggregators", "Aggregators", "Aggregator Facility Applications",
         "No aggregator applications matching filters.", "Review Application", "warehouse",
         {"business_name", "owner_name", "operator_phone", "county", "permit_number"}},
        {"Agrovets", "agrovets", "Agrovets", "Agrovet Store Registrations", "No agrovet registrations matching filters.",
         "Review Registration", "storefront", {"store_name", "applicant_name", "applicant_phone", "town", "national_id"}},
        {"Exporters", "exporters", "Exporters", "Exporter Applications", "No exporter applications matching filters.",
         "Review Exporter", "local_shipping", {"legal_name", "warehouse_name", "warehouse_code", "country_code"}},
        {"Processors", "processors", "Processors", "Coffee Processor Applications",
         "No processor applications matching filters.", "Review Documents & Details", "precision_manufacturing",
         {"legal_name", "licence_number", "country_code", "regulatory_jurisdiction_code"}},
        {"Duvevor", "duvevor", "Farmer KYC", "Farmer KYC Verifications", "No farmer KYC submissions matching filters.",
         "Review KYC", "agriculture", {"farmer_name", "user_phone", "national_id", "county", "coop_name"}},
    };
    // A number out of range is clamped rather than refused: -1 gives the first entry and anything
    // past the last queue gives the last. The table must therefore have at least queueCount
    // entries.
    return queues[qBound(0, queue, int(AdminPortalScreen::queueCount) - 1)];
}

inline QString portalText(const char *text)
{
    return QString::fromUtf8(text);
}

// A value's text, or a dash where the row has nothing and the card gives no fallback.
inline QString portalValue(const QVariantMap &row, const char *key)
{
    return ReviewRules::textOr(row, QString::fromLatin1(key), QStringLiteral("\u2014"));
}

inline QString portalValueOr(const QVariantMap &row, const char *key, const QString &fallback)
{
    return ReviewRules::textOr(row, QString::fromLatin1(key), fallback);
}

// The status as received (the badge writes it in capitals and picks its colours from its
// trimmed, lower-cased form), else `fallback`.
inline QString portalStatus(const QVariantMap &row, const char *key, const char *fallback)
{
    const QString name = QString::fromLatin1(key);
    return ReviewRules::present(row, name) ? row.value(name).toString() : QString::fromLatin1(fallback);
}

// The test is on the resulting text, so a key that is there but gives an empty text counts as
// having nothing.
inline bool portalHas(const QVariantMap &row, const char *key)
{
    return !ReviewRules::text(row, QString::fromLatin1(key)).isEmpty();
}

// The first of each pair is the value the status filter works with, the second the wording on
// screen. Pending comes first, and a combo box filled in this order starts on it.
inline const QList<std::pair<QString, QString>> &portalStatusChoices()
{
    static const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("pending"), QStringLiteral("Pending Review")},
        {QStringLiteral("all"), QStringLiteral("All Statuses")},
        {QStringLiteral("verified"), QStringLiteral("Verified / Active")},
        {QStringLiteral("changes_requested"), QStringLiteral("Changes Requested")},
        {QStringLiteral("rejected"), QStringLiteral("Rejected")},
    };
    return choices;
}

// A queue loader whose failure leaves its queue empty.
// A queue's rows; none when its loader failed (the queue then shows empty).
inline QCoro::Task<std::optional<QList<QVariantMap>>> portalQuietly(QCoro::Task<QList<QVariantMap>> load)
{
    std::optional<QList<QVariantMap>> rows;
    // The exception ends here, so code that awaits several queues goes on with the others. The
    // task is taken by value and moved into the await, so this coroutine owns it while it runs.
    try {
        rows = co_await std::move(load);
    } catch (...) {
        rows.reset();
    }
    co_return rows;
}

// Stands in for a loader where nothing is to be fetched. It returns a present but empty list,
// which a caller can tell from the absent value of a failed load.
inline QCoro::Task<std::optional<QList<QVariantMap>>> portalNoRows()
{
    co_return QList<QVariantMap>();
}

inline QLabel *portalPill(int count, QWidget *parent)
{
    // Its look is the portal sheet's "portalCountPill" rule.
    auto *pill = new MeasuredLabel(QString::number(count), parent);
    pill->setObjectName(QStringLiteral("portalCountPill"));
    pill->setTextFormat(Qt::PlainText);
    pill->setAlignment(Qt::AlignCenter);
    return pill;
}

// Only the icon takes `color`, which must carry its alpha because it is read with fromRgba(); the
// text colour is not set here. An empty `icon` gives a button with text alone.
inline QPushButton *portalDarkButton(const QString &text, const QString &icon, QRgb color, QWidget *parent, const QString &name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    if (!icon.isEmpty()) {
        button->setIcon(AppIcon::icon(icon, 18, QColor::fromRgba(color)));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

// A frame that reports a click anywhere on it.
class PortalClickFrame : public QFrame
{
public:
    PortalClickFrame(std::function<void()> onClick, QWidget *parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The release must fall inside the frame, so pressing and then dragging off cancels the
        // click. The callback comes last because it may lead to the cards being made again, this
        // one included; nothing here should touch the frame after it.
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace AdminPortalBlocks
