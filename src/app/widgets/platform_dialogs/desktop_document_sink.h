#pragma once

#include "platform/documents/document_sink.h"

// The desktop share sheet: a modal over the window naming the document, with
// "Save a copy…" (the save dialog of the FilePicker layer, starting in the documents
// folder under the safe file name) and "Open" (a copy in the temporary documents folder
// opened through the UrlOpener layer). Closing the sheet dismisses the document.
class DesktopDocumentSink final : public DocumentSink
{
public:
    QCoro::Task<ShareOutcome> share(QByteArray bytes, QString fileName, QString mimeType, QString subject,
                                    QString text) override;
};
