#pragma once

#include "screens/admin/review_document_tile.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
class QWidget;

// What the exporter and processor reviews do alike with the compliance documents of an
// application: the tile of a row, the list of tiles, the inspection link and opening a
// document outside the application and in the viewer.
namespace ReviewDocuments {

// The key's text when the key is present (neither missing nor null), else none.
std::optional<QString> optionalText(const QVariantMap &row, const QString &key);

// The tile content of a document row: the type in capitals (else "DOCUMENT"), the review
// status in lower case (else "pending") and the file name of the storage path (else
// "Document"); with `preferFileName` a "file_name" of the row comes first.
ReviewDocumentTile::Content tileContent(const QVariantMap &document, bool preferFileName);

// Fills `area` (a widget with a vertical box layout) with the documents of a finished load:
// the bordered `emptyText` when there are none, else one tile per row.
void fillArea(QWidget *area, int rows, const QString &emptyText, const QString &emptyName,
              const std::function<QWidget *(int row, QWidget *parent)> &tile);

// Awaits a document verdict already on its way; true when it was recorded. A failure stays
// silent.
QCoro::Task<bool> awaitVerdict(QCoro::Task<> verdict);

// Copies the inspection link of the document (its type as friendly title) and says so
// ("Secure inspection link copied (valid 15m)."). Without a path, or when no link can be
// made, nothing is copied and nothing shown.
QCoro::Task<> copyInspectionLink(AppState &state, QWidget *context, QString category, QVariantMap document);

// Opens the document's inspection link with the system's handler and in the viewer,
// titled with the document type (else `fallbackTitle`). A document without a path says
// "Document file path is missing."; a failure "Could not open document: " and why.
QCoro::Task<> openDocument(AppState &state, QWidget *context, QString category, QVariantMap document,
                           QString fallbackTitle);

} // namespace ReviewDocuments
