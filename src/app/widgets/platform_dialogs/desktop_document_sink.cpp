/*
 * Shows a document in a modal sheet and carries out the answer. share() is a coroutine that
 * suspends while the sheet is open. The sheet's buttons close it with the word "open" or "save",
 * and share() branches on that word: a save asks for a path and writes the bytes there, an open
 * writes a private copy and hands it to the system. Closing the sheet or cancelling the save
 * dialog ends as dismissed, while failures are thrown as std::runtime_error.
 */
#include "widgets/platform_dialogs/desktop_document_sink.h"

#include "platform/files/file_picker.h"
#include "platform/url_opener.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/platform_dialogs/dialog_plugins.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

namespace {

// A wrapping line of the sheet's body, named `objectName`, in the style `sheet`.
QLabel *documentSinkLine(const QString &text, const QString &objectName, const QString &sheet, QWidget *body)
{
    auto *label = new QLabel(text, body);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(sheet);
    return label;
}

// Stacks the file name, the optional subject and text, and the two buttons. An empty subject or
// text gets no label at all, so it leaves no blank gap in the column.
QWidget *documentSinkBody(ResponsiveModal *modal, const QString &fileName, const QString &subject, const QString &text)
{
    auto *body = new QWidget(modal);
    body->setObjectName(QStringLiteral("documentSinkBody"));
    auto *column = Kit::column(body, {24, 4, 24, 0}, 10);
    // The file name stands in the body, so the bottom sheet (which has no subtitle) shows
    // it as well.
    column->addWidget(documentSinkLine(fileName, QStringLiteral("documentSinkFileName"),
                                       QStringLiteral("font-size: 13px; color: #64748B;"), body));
    if (!subject.isEmpty())
        column->addWidget(documentSinkLine(subject, QStringLiteral("documentSinkSubject"),
                                           QStringLiteral("font-size: 15px; font-weight: 700; color: #0F172A;"), body));
    if (!text.isEmpty())
        column->addWidget(documentSinkLine(text, QStringLiteral("documentSinkText"),
                                           QStringLiteral("font-size: 14px; color: #475569;"), body));
    auto *open = new QPushButton(buttonCaption(QStringLiteral("Open")), body);
    open->setObjectName(QStringLiteral("documentSinkOpen"));
    open->setProperty("kvRole", "secondary");
    auto *save = new QPushButton(buttonCaption(QStringLiteral("Save a copy…")), body);
    save->setObjectName(QStringLiteral("documentSinkSave"));
    column->addWidget(ModalLook::actionRow({open, save}, modal, body));
    // The words given to closeWith() are what share() receives as its choice, so a change here
    // must be matched there. The modal is the connection's context, so the lambda cannot run after
    // the modal is gone.
    QObject::connect(open, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("open")); });
    QObject::connect(save, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("save")); });
    return body;
}

// QSaveFile writes to a temporary file and puts it in place of the target only on commit(), so a
// failed save leaves a file already at `path` as it was.
void documentSinkSave(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The order matters: a failed open or a short write skips commit(), and the file's destructor
    // then discards what was written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("The file %1 could not be saved: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

QCoro::Task<ShareOutcome> DesktopDocumentSink::share(QByteArray bytes, QString fileName, QString mimeType,
                                                      QString subject, QString text)
{
    // The sheet, the suggested save name and the private copy share this one name, so what the
    // user reads is what gets written. The parameters are taken by value because they must outlive
    // the suspensions below.
    const QString safeName = DocumentFiles::safeFileName(fileName);
    QWidget *window = platformDialogParent();
    if (!window)
        throw std::runtime_error("There is no window to show the document in.");
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Share document"),
                                                                       QStringLiteral("description"), 480);
    // Named before the wait: a temporary that lives across co_await is mishandled by GCC 12.
    const ResponsiveModal::BodyBuilder body = [safeName, subject, text](ResponsiveModal *modal) {
        return documentSinkBody(modal, safeName, subject, text);
    };
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(window, body, options);
    // No value means the sheet was closed without a button. Below, only "save" is tested, so
    // another answer falls through to opening the document.
    if (!choice)
        co_return ShareOutcome::dismissed;

    if (choice->toString() == QLatin1String("save")) {
        FileSaveRequest request;
        request.title = QStringLiteral("Save a copy");
        request.suggestedName = safeName;
        request.filter = DocumentFiles::filterFor(mimeType);
        request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const std::optional<QString> path = co_await FilePicker::current().pickSaveFile(request);
        // Cancelling the save dialog ends the whole share; the sheet is not shown again.
        if (!path)
            co_return ShareOutcome::dismissed;
        documentSinkSave(*path, bytes);
        co_return ShareOutcome::saved;
    }

    // The other application needs a file on disk, so the bytes are written before the URL is
    // opened.
    const QString path = DocumentFiles::writePrivateCopy(safeName, bytes);
    if (UrlOpener::openSafely(QUrl::fromLocalFile(path)) != UrlOpener::Outcome::opened)
        throw std::runtime_error(
            QStringLiteral("No application on this computer can open %1.").arg(safeName).toStdString());
    co_return ShareOutcome::opened;
}
