/*
 * Builds a card with an icon, a heading, an error text and a retry button in one centred column.
 * The card does not load anything itself: a click only runs the callback given at construction.
 * errorText() is separate from the constructor, so a caller turns its exception into text first
 * and passes the result in.
 */
#include "widgets/processing/processing_error_card.h"

#include "services/dispatch/dispatch_error_text.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

ProcessingErrorCard::ProcessingErrorCard(const QString &heading, const QString &text, const QString &retryCaption,
                                         std::function<void()> onRetry, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("processingErrorCard"));
    // The selector names this one frame because QLabel is a QFrame too; a plain QFrame rule would
    // draw the red border around the labels as well.
    setStyleSheet(QStringLiteral("QFrame#processingErrorCard { background: white; border: 1px solid #FECACA;"
                                 " border-radius: 16px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(AppIcon::label(QStringLiteral("error"), 44, QColor(0xDC, 0x26, 0x26), this), 0, Qt::AlignHCenter);
    auto *title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("processingErrorHeading"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: #0F172A; font-size: 17px; font-weight: 700; border: none;"));
    column->addWidget(title);
    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("processingErrorText"));
    // An error text may contain angle brackets or markup; plain text shows it literally instead of
    // letting Qt detect rich text.
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #475569; font-size: 13px; border: none;"));
    column->addWidget(body);
    auto *retry = new QPushButton(buttonCaption(retryCaption), this);
    retry->setObjectName(QStringLiteral("processingErrorRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumWidth(160);
    // The callback is copied into the connection, so the caller's own copy may go away. An empty
    // callback is allowed and makes the button do nothing.
    connect(retry, &QPushButton::clicked, this, [onRetry] {
        if (onRetry)
            onRetry();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
}

QString ProcessingErrorCard::errorText(const std::exception_ptr &error)
{
    return DispatchErrorText::withoutExceptionPrefix(error);
}
