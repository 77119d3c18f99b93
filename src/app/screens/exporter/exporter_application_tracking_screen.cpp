/*
 * Builds a fixed page in one pass: a status card with the reference, a column of painted
 * milestones and a button that hands control back to the caller. Nothing is fetched or updated
 * afterwards, and the constructor flag changes just the headline and its text, not the milestones.
 * Each milestone node lays out its own labels through a layout, then paints the circle and
 * connector into the left margin which that layout keeps free. Margins, node spacing and paint
 * coordinates therefore depend on each other and have to change together.
 */
#include "screens/exporter/exporter_application_tracking_screen.h"

#include "screens/exporter/exporter_responsive_layout.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

// The reference is worked out in the initialiser list because the body already puts it into the
// REF pill, and reference() later returns that same string. The flag and the draft id are not
// kept.
ExporterApplicationTrackingScreen::ExporterApplicationTrackingScreen(bool existingProfileUpdated,
                                                                     std::optional<QString> draftId,
                                                                     std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_reference(ExporterComplianceDocuments::applicationReference(draftId))
{
    setObjectName(QStringLiteral("exporterApplicationTrackingScreen"));
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    auto *bar = new ExporterAppBar(QStringLiteral("Application Status"), QString(), {}, this);
    // With back switched off in the bar, the button at the foot is the way out that this page
    // itself provides.
    bar->setBackAllowed(false);
    outer->addWidget(bar);

    auto *column = new QWidget;
    auto *layout = Kit::column(column, {0, 0, 0, 0}, 16);

    QFrame *status = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 10, QMargins(20, 20, 20, 20));
    status->setObjectName(QStringLiteral("trackingStatusCard"));
    auto *top = Kit::row(nullptr, 12);
    top->addWidget(Kit::iconLabel(QStringLiteral("hourglass"), 28, QColor(AppTheme::Palette::amber600), status), 0,
                   Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    QLabel *headline = Kit::text(existingProfileUpdated ? QStringLiteral("Documents Submitted for Review")
                                                        : QStringLiteral("Verification in Progress"),
                                 {18, 700}, status, Kit::TextLook::body);
    headline->setObjectName(QStringLiteral("trackingHeadline"));
    lines->addWidget(headline);
    QLabel *text = Kit::text(existingProfileUpdated
                                 ? QStringLiteral("Your compliance documents have been staged for review. Your current "
                                                  "approval remains active.")
                                 : QStringLiteral("Your exporter organisation and warehouse details have been "
                                                  "submitted for regulatory review."),
                             {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, status, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("trackingText"));
    lines->addWidget(text);
    top->addLayout(lines, 1);
    Kit::columnOf(status)->addLayout(top);
    auto *chips = Kit::row(nullptr, 8);
    chips->addWidget(Kit::pill(QStringLiteral("SLA: 24-48 hrs"), QColor::fromRgba(AppTheme::Palette::amber700),
                               QColor::fromRgba(AppTheme::Palette::amber100), status));
    QLabel *ref = Kit::pill(QStringLiteral("REF: ") + m_reference, QColor::fromRgba(AppTheme::Palette::slate600),
                            QColor::fromRgba(AppTheme::Palette::slate100), status);
    ref->setObjectName(QStringLiteral("trackingReference"));
    chips->addWidget(ref);
    chips->addStretch(1);
    Kit::columnOf(status)->addLayout(chips);
    layout->addWidget(status);

    QFrame *milestones =
        Kit::sectionCard(QStringLiteral("Review Milestones"), QString(), nullptr, QStringLiteral("exporterCard"));
    milestones->setObjectName(QStringLiteral("trackingMilestones"));
    QVBoxLayout *steps = Kit::columnOf(milestones);
    // Nodes must touch: a connector ends at the bottom edge of its own node, so spacing between
    // nodes would show as gaps in the line.
    steps->setSpacing(0);
    steps->addSpacing(8);
    // The three flags are done, active and last, in that order. They are constants here, so the
    // first step shows as done and the second as active for every application; just the final node
    // passes last and drops its connector.
    steps->addWidget(new TimelineNode(QStringLiteral("Application Staged & Submitted"),
                                      QStringLiteral("Profile data and initial documents accepted"), true, false, false,
                                      milestones));
    steps->addWidget(new TimelineNode(QStringLiteral("AFA & KRA Statutory Audit"),
                                      QStringLiteral("Under verification by the platform compliance desk"), false, true,
                                      false, milestones));
    steps->addWidget(new TimelineNode(QStringLiteral("Depot Capacity Inspection"),
                                      QStringLiteral("Scheduled post document validation"), false, false, false,
                                      milestones));
    steps->addWidget(new TimelineNode(QStringLiteral("Full Exporter Activation"),
                                      QStringLiteral("Unlocks coffee receipts, inventory & export DDS"), false, false,
                                      true, milestones));
    layout->addWidget(milestones);

    QPushButton *done = Kit::primaryButton(QStringLiteral("Back to Exporter Workspace"));
    done->setObjectName(QStringLiteral("trackingDoneButton"));
    // The callback is copied into the lambda, so it outlives this constructor call. An empty one
    // is skipped, since calling an empty std::function throws.
    connect(done, &QPushButton::clicked, this, [onDone] {
        if (onDone)
            onDone();
    });
    layout->addWidget(done);
    ExporterListView *list = ExporterResponsiveLayout::constrainedListView(this, {});
    auto *narrow = new QWidget;
    auto *narrowLayout = Kit::row(narrow, {0, 0, 0, 0});
    // The stretch of 100 against 1 on either side gives the column nearly the whole width until it
    // reaches its 580 px cap; beyond that the side stretches share the rest. A 1000 px row leaves
    // about 210 px on each side, which centres the column.
    column->setMaximumWidth(580);
    narrowLayout->addStretch(1);
    narrowLayout->addWidget(column, 100);
    narrowLayout->addStretch(1);
    list->setChildren({narrow});
    outer->addWidget(list, 1);
}

TimelineNode::TimelineNode(const QString &title, const QString &subtitle, bool done, bool active, bool last,
                           QWidget *parent)
    : QWidget(parent), m_done(done), m_active(active), m_last(last)
{
    setObjectName(QStringLiteral("timelineNode"));
    setProperty("title", title);
    // The circle is only painted, so these properties are what makes the node's title and state
    // readable from outside. Done takes precedence over active here, in the title colour and in
    // paintEvent().
    setProperty("state", done ? QStringLiteral("done") : active ? QStringLiteral("active") : QStringLiteral("pending"));
    // The 44 px left margin holds the circle, which reaches to x = 26. The 18 px at the bottom
    // lengthens the connector towards the next node; the last node has none and needs just 2.
    auto *layout = Kit::column(this, {44, 2, 0, last ? 2 : 18}, 2);
    const QColor titleColor = done ? QColor::fromRgba(AppTheme::Palette::slate900)
        : active                   ? QColor(AppTheme::Palette::amber700)
                                   : QColor::fromRgba(AppTheme::Palette::slate500);
    const QColor subtitleColor =
        active ? QColor(AppTheme::Palette::amber700) : QColor::fromRgba(AppTheme::Palette::slate500);
    layout->addWidget(Kit::text(title, {14, 700, titleColor}, this, Kit::TextLook::body));
    layout->addWidget(Kit::text(subtitle, {12, 400, subtitleColor}, this, Kit::TextLook::body));
}

void TimelineNode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The check mark's and arc's rectangles below are written out around this point, for example 6
    // + 16 / 2 = 14, so moving the centre means moving them as well.
    const QPointF centre(14, 14);
    if (!m_last) {
        // The connector takes its colour from the node above it, so green leads out of a finished
        // step. It starts at y = 28, 2 px below the circle's lower edge at 26, and runs to the
        // widget's bottom, however tall the wrapped text makes it.
        painter.setPen(
            QPen(m_done ? QColor::fromRgba(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate200), 2));
        painter.drawLine(QPointF(centre.x(), centre.y() + 14), QPointF(centre.x(), height()));
    }
    if (m_done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppTheme::Palette::green700));
        painter.drawEllipse(centre, 12, 12);
        ShellIcon::paint(painter, QRectF(6, 6, 16, 16), QStringLiteral("check"), Qt::white);
    } else if (m_active) {
        painter.setPen(QPen(QColor(AppTheme::Palette::amber600), 2.5));
        painter.setBrush(QColor(AppTheme::Palette::amber50));
        painter.drawEllipse(centre, 12, 12);
        painter.setPen(QPen(QColor(AppTheme::Palette::amber600), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // starts at twelve o'clock and sweeps 240 degrees clockwise, two thirds of the circle,
        // ending at eight o'clock.
        painter.drawArc(QRectF(8, 8, 12, 12), 90 * 16, -240 * 16);
    } else {
        painter.setPen(QPen(QColor(AppTheme::Palette::slate300), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(AppTheme::Palette::slate300));
        painter.drawEllipse(centre, 3, 3);
    }
}
