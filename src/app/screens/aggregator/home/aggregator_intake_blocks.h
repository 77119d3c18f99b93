/*
 * Supplies the small stateless pieces from which the intake home is put together: wording chosen
 * by facility type, the sorted batch list, styled buttons and the painted avatar and pill. The
 * functions read what they are given and return a fresh value or widget, so callers run them again
 * when the state changes. The avatar and the pill both take the online flag when they are made,
 * and have to be rebuilt together if the header is to agree with itself.
 */
#pragma once

// What the intake home's layouts, cards and actions share: its refresh intervals, the words
// for its facility, its buttons, the phone header's avatar and connectivity pill.

#include "screens/aggregator/home/aggregator_intake_screen.h"

#include "services/auth/lock_texts.h"
#include "theme/palette.h"

#include "l10n/counted_nouns.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/custody/batch_views.h"
#include "services/custody/home_rules.h"
#include "services/exporter/exporter_errors.h"
#include "theme/app_theme.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace IntakeHomeBlocks {

using namespace std::chrono_literals;
// Both intervals are std::chrono values, not bare numbers, so a QTimer converts them to
// milliseconds by itself and a mix-up of units does not compile. The status interval is three
// times the dashboard's.
inline constexpr auto kHomeDashboardInterval = 60s;
inline constexpr auto kHomeStatusInterval = 180s;

// What the overview says of the facility it stands at when its live record is missing. A
// collection hub reads its own words; a wet or dry mill is named as what it is.
struct HomeFacilityWords {
    // Ends in a space on purpose: buildOverviewError() joins the error's own text straight after
    // it, and the two sentences would run together without it.
    QString unavailable;
    QString offlineError;
    QString offlineLine;
};

inline HomeFacilityWords homeFacilityWords(const QString &facilityType)
{
    // An empty `mill` is the mark for the hub wording, so an empty or unknown facility type falls
    // there too and does not fail. With "wet_mill" the first text becomes "Live wet mill facility
    // details are unavailable. ". The match is exact and case-sensitive.
    const QString mill = facilityType == QLatin1String("wet_mill")   ? QStringLiteral("wet mill")
                         : facilityType == QLatin1String("dry_mill") ? QStringLiteral("dry mill")
                                                                     : QString();
    if (mill.isEmpty())
        return {QStringLiteral("Live collection-hub details are unavailable. "),
                QStringLiteral("Offline. Connect to the internet to load collection-hub data."),
                QStringLiteral("Offline — showing the last synced collection-hub data.")};
    return {QStringLiteral("Live ") + mill + QStringLiteral(" facility details are unavailable. "),
            QStringLiteral("You are offline. Connect to the internet to load ") + mill + QStringLiteral(" data."),
            QStringLiteral("Offline — showing the last synced ") + mill + QStringLiteral(" data.")};
}

// Compact form leaves out line breaks and indentation, and QVariantMap keeps its keys sorted, so
// the order in which a map was filled does not show in the text. An empty map gives "{}".
inline QString homeJson(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

inline QList<BatchItem> homeBatchesAtFacility(const AppState &state)
{
    // Works on its own copy of the matching batches, so sorting leaves the state's list as it was.
    // With no batch at the facility the result is empty, which the recent list and table both turn
    // into a message.
    QList<BatchItem> out;
    for (const BatchItem &b : state.batches())
        if (BatchViews::isAtFacility(b))
            out.append(b);
    // Newest first. The comparison has to stay a strict "greater than", as the sort requires; the
    // stable sort keeps batches with the same timestamp in the state's order, so they do not swap
    // places between rebuilds.
    std::stable_sort(out.begin(), out.end(), [](const BatchItem &a, const BatchItem &b) { return a.timestamp > b.timestamp; });
    return out;
}

inline QPushButton *homeButton(const QString &text, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    // Its own padding over the 40 px least height, not the theme's taller button height.
    button->setStyleSheet(filled ? AppTheme::sheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                                  " padding: 8px 16px; min-height: 0; font-weight: 600; }"
                                                  " QPushButton:disabled { background: %slate400; }"))
                                       .arg(AppTheme::cssColor(AppTheme::Color::filledButton))
                                 : AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                                  " border-radius: 8px; padding: 8px 16px; min-height: 0; font-weight: 600; }"
                                                  " QPushButton:disabled { color: %slate400; border-color: %slate300; }"))
                                       .arg(AppTheme::cssColor(AppTheme::Color::primary)));
    return button;
}

// The 46 px round avatar of the phone header: the initials and, at its lower right, the
// connection dot (green online, red offline). A click opens the lock dialog.
class HomeAvatarButton : public QAbstractButton
{
public:
    HomeAvatarButton(const QString &initials, bool online, QWidget *parent)
        : QAbstractButton(parent)
        , m_online(online)
    {
        setObjectName(QStringLiteral("homeAvatar"));
        setText(initials);
        setFixedSize(46, 46);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Lock App"));
    }
    // Fixed at construction: there is no setter, so a change of connection shows only on a new
    // avatar.
    bool online() const { return m_online; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No pen for the disc, or it would get an outline. The pen is set again for the initials
        // and once more for the dot's ring.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(AppTheme::Palette::green100));
        painter.drawEllipse(QRectF(1, 1, 44, 44));
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(AppTheme::Palette::green900));
        painter.drawText(QRectF(0, 0, 46, 46), Qt::AlignCenter, text());
        painter.setPen(QPen(QColor(AppTheme::Palette::green900), 2));
        painter.setBrush(QColor::fromRgba(m_online ? AppTheme::Color::online : AppTheme::Color::error));
        // Drawn last so that it lies over the disc. The dot spans 33 to 44 and its 2 px ring adds
        // 1 px outside, reaching 45 of the 46 px, so a larger dot or ring would be clipped. The
        // ring has the phone header's own green, which makes the dot look cut out of the avatar.
        painter.drawEllipse(QRectF(33, 33, 11, 11));
    }

private:
    bool m_online;
};

// The header's connectivity pill: a dot and "Online" or "Offline".
inline QFrame *homeConnectivityPill(bool online, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("homeConnectivity"));
    const QColor fill = online ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::red700);
    // The rule names this one frame because QLabel is itself a QFrame: a plain QFrame rule would
    // give the dot and the text inside the pill a background and rounded corners as well.
    pill->setStyleSheet(QStringLiteral("QFrame#homeConnectivity { background: %1; border-radius: 12px; }").arg(fill.name()));
    auto *row = Kit::row(pill, {10, 4, 10, 4}, 6);
    row->addWidget(AppIcon::label(QStringLiteral("dot"), 8, Qt::white, pill), 0, Qt::AlignVCenter);
    QLabel *text = Kit::text(L10n::tr(online ? QStringLiteral("Online") : QStringLiteral("Offline")),
                             {12, 700, Qt::white}, pill, Kit::TextLook::bare);
    text->setObjectName(QStringLiteral("homeConnectivityText"));
    text->setWordWrap(false);
    row->addWidget(text);
    return pill;
}

// The outermost navigator around `context` (the one whose start route is "/").
inline Navigator *homeRootNavigator(QWidget *context)
{
    // Climbs to the top without stopping at the first match; each navigator found replaces the one
    // before, so the last is the outermost. The widget itself counts too. With none on the way, or
    // a null context, SafeNavigation decides.
    Navigator *outermost = nullptr;
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            outermost = navigator;
    return outermost ? outermost : SafeNavigation::navigatorOf(context);
}

} // namespace IntakeHomeBlocks
