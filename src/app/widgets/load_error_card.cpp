/*
 * Builds a card that reports a failed load and offers a retry. Both constructors end in build(),
 * one with an error already classified, the other after classifying an exception. A click emits a
 * signal and then runs the stored callback, so an owner may use either.
 */
#include "widgets/load_error_card.h"

#include "l10n/l10n.h"
#include "utils/user_error_text.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *loadErrorLabel(const QString &text, const char *name, const char *style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Without this, QLabel would guess the format and could render text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

} // namespace

LoadErrorCard::LoadErrorCard(const QString &heading, const UserFacingError &error, std::function<void()> onRetry,
                             QWidget *parent, const QString &retryCaption)
    : QFrame(parent)
    , m_onRetry(std::move(onRetry))
{
    build(heading, error, retryCaption);
}

LoadErrorCard::LoadErrorCard(const QString &heading, const std::exception_ptr &failure, std::function<void()> onRetry,
                             QWidget *parent, const QString &retryCaption)
    : QFrame(parent)
    , m_onRetry(std::move(onRetry))
{
    build(heading, UserErrorText::classifyLoad(failure, heading), retryCaption);
}

void LoadErrorCard::build(const QString &heading, const UserFacingError &error, const QString &retryCaption)
{
    setObjectName(QStringLiteral("loadErrorCard"));
    // The selector names this object because QLabel is a QFrame too: a plain QFrame rule would
    // also put the background and border on the labels.
    setStyleSheet(QStringLiteral("QFrame#loadErrorCard { background: white; border: 1px solid #FECACA;"
                                 " border-radius: 16px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(AppIcon::label(QStringLiteral("error"), 44, QColor(0xDC, 0x26, 0x26), this), 0, Qt::AlignHCenter);
    column->addWidget(loadErrorLabel(heading, "loadErrorHeading",
                                     "color: #0F172A; font-size: 17px; font-weight: 700; border: none;", this));
    column->addWidget(loadErrorLabel(error.getMessage(), "loadErrorMessage",
                                     "color: #475569; font-size: 14px; border: none;", this));
    column->addWidget(loadErrorLabel(error.getGuidance(), "loadErrorGuidance",
                                     "color: #64748B; font-size: 13px; border: none;", this));
    auto *retry = new QPushButton(
        buttonCaption(retryCaption.isEmpty() ? L10n::tr(QStringLiteral("btn_retry")) : retryCaption), this);
    retry->setObjectName(QStringLiteral("loadErrorRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumWidth(160);
    // The signal goes out first. A slot on it may delete the card, so nothing after the emit may
    // read a member; the callback therefore runs from a local copy. An empty std::function throws
    // when called, hence the test.
    connect(retry, &QPushButton::clicked, this, [this] {
        const std::function<void()> onRetry = m_onRetry; // a retry may replace this card
        Q_EMIT retryRequested();
        if (onRetry)
            onRetry();
    });
    column->addSpacing(4);
    column->addWidget(retry, 0, Qt::AlignHCenter);
}
