/*
 * Builds the content of a dispatch's verification pass and shows it in a responsive modal. The
 * constructor turns the record's token and reference into one text, which feeds both the QR view
 * and the copy button, so what is scanned and what is copied agree. showDispatchQrPass creates
 * that content through a builder given to the modal helper and waits until the modal is done.
 */
#include "screens/aggregator/dispatch_qr_pass_dialog.h"

#include "services/dispatch/dispatch_history_view.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/dispatch_label.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

QLabel *passLabel(const QString &text, const char *name, int pixelSize, bool bold, const char *colour, QWidget *parent)
{
    QLabel *label = dispatchLabel(text, name, pixelSize, bold, colour, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DispatchQrPassContent::DispatchQrPassContent(const DispatchRecord &record, DispatchDocumentActions &actions,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dispatchQrPass"));
    const QString reference = DispatchHistoryView::waybillReference(record);
    // Worked out before the widgets because the QR view below needs it, and kept in a member
    // because the copy button reads it later. The token is optional; the reference is passed along
    // with it in either case.
    m_qrText = actions.dispatchQrPayload(DispatchFields::optionalText(record, QStringLiteral("qr_token")), reference);

    auto *column = Kit::column(this, {24, 4, 24, 24}, 12);
    // Selecting by object name keeps the border and the rounding off other frames inside the
    // panel.
    auto *panel = Kit::styledFrame(this, QStringLiteral("dispatchQrPanel"), AppTheme::sheet(QStringLiteral("QFrame#dispatchQrPanel { background: white; border: 1px solid %slate200;"
                                        " border-radius: 16px; }")));
    auto *panelColumn = Kit::column(panel, {16, 16, 16, 16});
    // createQrView may return null. The panel then stays empty, while the reference and the copy
    // button still work.
    if (QWidget *qr = actions.createQrView(m_qrText, 190, panel)) {
        qr->setObjectName(QStringLiteral("dispatchQrCode"));
        qr->setFixedSize(190, 190);
        panelColumn->addWidget(qr, 0, Qt::AlignHCenter);
    }
    column->addWidget(panel, 0, Qt::AlignHCenter);
    column->addWidget(passLabel(QStringLiteral("Waybill #") + reference, "dispatchQrReference", 16, true, AppTheme::Css::slate900, this));
    column->addWidget(passLabel(QStringLiteral("Present to destination intake gatekeeper for scanning & receipt "
                                               "reconciliation."),
                                "dispatchQrLine", 13, false, AppTheme::Css::slate500, this));
    auto *copy = new QPushButton(QStringLiteral("Copy Token String"), this);
    copy->setObjectName(QStringLiteral("dispatchQrCopy"));
    AppTheme::setRole(copy, AppTheme::Role::primaryButton);
    copy->setCursor(Qt::PointingHandCursor);
    // The click handler keeps this pointer, so the actions object must live at least as long as
    // the pass.
    DispatchDocumentActions *target = &actions;
    connect(copy, &QPushButton::clicked, this, [this, target] {
        target->copyText(m_qrText);
        AppSnackBar::showToned(this, QStringLiteral("Waybill token copied to clipboard."), AppSnackBar::Tone::success,
                               std::chrono::milliseconds(2000));
    });
    column->addWidget(copy);
}

QCoro::Task<> showDispatchQrPass(QWidget *context, DispatchRecord record)
{
    DispatchDocumentActions *actions = &DispatchDocumentActions::current();
    // The builder holds its own copy of the record and makes the content with the modal as parent,
    // so the modal owns and deletes it.
    const ResponsiveModal::BodyBuilder body = [record, actions](ResponsiveModal *modal) {
        return static_cast<QWidget *>(new DispatchQrPassContent(record, *actions, modal));
    };
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Waybill Verification Pass"),
                                                                       QStringLiteral("qr_scanner"), 420);
    // Awaiting here keeps the builder and the options alive in the coroutine frame while the modal
    // is open.
    co_await DesktopModalHelper::showResponsiveModal(context, body, options);
}
