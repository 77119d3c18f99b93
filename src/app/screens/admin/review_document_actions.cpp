/*
 * Turns document rows into tiles and runs the coroutines that wait for a verdict or an inspection
 * link. copyInspectionLink and openDocument both request the link from AppState, which they hold
 * by reference, so it must outlive them. They hold the widget through a QPointer because it can be
 * destroyed while they wait, and take the category and the document by value so that these last
 * across the suspension.
 */
#include "screens/admin/review_document_actions.h"

#include "l10n/user_error_text.h"
#include "platform/clipboard.h"
#include "screens/admin/admin_review_components.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "utils/state_error.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace ReviewDocuments {

std::optional<QString> optionalText(const QVariantMap &row, const QString &key)
{
    if (!ReviewRules::present(row, key))
        return std::nullopt;
    return row.value(key).toString();
}

ReviewDocumentTile::Content tileContent(const QVariantMap &document, bool preferFileName)
{
    ReviewDocumentTile::Content content;
    content.status = ReviewRules::textOr(document, QStringLiteral("review_status"), QStringLiteral("pending")).toLower();
    content.title = ReviewRules::documentTitle(document, QStringLiteral("DOCUMENT"));
    const QString path = ReviewRules::textOr(document, QStringLiteral("storage_path"), QString());
    content.fileName = preferFileName && ReviewRules::present(document, QStringLiteral("file_name"))
        ? ReviewRules::textOr(document, QStringLiteral("file_name"), QString())
        : ReviewRules::fileNameOf(path, QStringLiteral("Document"));
    content.linkTooltip = QStringLiteral("Copy Inspection Link");
    return content;
}

void fillArea(QWidget *area, int rows, const QString &emptyText, const QString &emptyName,
              const std::function<QWidget *(int row, QWidget *parent)> &tile)
{
    QLayout *column = area->layout();
    // Clearing first lets the same area be filled again after each change. The area must already
    // have its layout, since none is made here.
    Kit::clearLayoutItems(column);
    if (rows == 0) {
        QLabel *none = ReviewUi::label(emptyText, 13, 500, AppTheme::Palette::slate500, area, emptyName);
        none->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %slate500; background: %slate50; border: 1px solid %slate200;"
                                           " border-radius: 10px; padding: 12px; font-size: 13px; }")));
        column->addWidget(none);
        return;
    }
    for (int row = 0; row < rows; ++row)
        column->addWidget(tile(row, area));
}

QCoro::Task<bool> awaitVerdict(QCoro::Task<> verdict)
{
    // Turns any exception into false, so the caller can test one value after its co_await instead
    // of catching; the reason for the failure is dropped.
    try {
        co_await std::move(verdict);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> copyInspectionLink(AppState &state, QWidget *contextPointer, QString category, QVariantMap document)
{
    if (!ReviewRules::present(document, QStringLiteral("storage_path")))
        co_return;
    QPointer<QWidget> context(contextPointer);
    const QString path = document.value(QStringLiteral("storage_path")).toString();
    const std::optional<QString> documentId = optionalText(document, QStringLiteral("document_id"));
    const std::optional<QString> title = optionalText(document, QStringLiteral("document_type"));
    QString link;
    try {
        link = co_await state.createDocumentInspectionUrl(category, path, documentId, title);
    } catch (...) {
        co_return; // nothing is shown and nothing copied
    }
    // The link is copied even if the widget went away during the request; only the message needs
    // the widget.
    Clipboard::current().setText(link);
    if (context)
        AppSnackBar::showMessage(context, QStringLiteral("Secure inspection link copied (valid 15m)."),
                                 std::chrono::milliseconds(4000));
}

QCoro::Task<> openDocument(AppState &state, QWidget *contextPointer, QString category, QVariantMap document,
                           QString fallbackTitle)
{
    QPointer<QWidget> context(contextPointer);
    if (ReviewRules::text(document, QStringLiteral("storage_path")).isEmpty()) {
        ReviewUi::showSnack(context, QStringLiteral("Document file path is missing."), ReviewUi::kRed);
        co_return;
    }
    // This title, fallback included, goes both to the link request and to the viewer, whereas
    // copyInspectionLink passes no title when the type is absent.
    const QString title = ReviewRules::documentTitle(document, fallbackTitle);
    const std::optional<QString> documentId = optionalText(document, QStringLiteral("document_id"));
    const QString rawPath = document.value(QStringLiteral("storage_path")).toString();
    std::exception_ptr failure;
    // Covers the launch and the viewer as well as the link request, so a failure in any of them
    // ends in the same message. The exception is kept and reported after the block, and only while
    // the widget still exists.
    try {
        const QString link = co_await state.createDocumentInspectionUrl(category, rawPath, documentId, title);
        // If the widget was destroyed during the request, the link is neither launched nor shown.
        if (!context)
            co_return;
        launchDocumentUrl(link, context);
        co_await openDocumentViewerDialog(context, title, link);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && context)
        ReviewUi::showSnack(context, QStringLiteral("Could not open document: ") + UserErrorText::actionMessage(failure, QStringLiteral("Document inspection")),
                            ReviewUi::kRed);
}

} // namespace ReviewDocuments
