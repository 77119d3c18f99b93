#pragma once

#include "platform/pdf/pdf_block.h"
#include "platform/pdf/pdf_style.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>

// The header or footer of a page, made for its page number (from 1) and the document's
// page count. Called on the thread that renders: capture values, never widgets.
using PdfPageBand = std::function<PdfBlock(int pageNumber, int pageCount)>;

struct PdfOutput
{
    QByteArray bytes;
    int pageCount = 0;
};

// A PDF document: a page format, an optional header and footer on every page and a body
// that flows from page to page (see PdfBlock for how blocks break). Rendering lays the
// body out once, counts the pages and then paints them, so a footer can say
// "Page 2 of 7". Text is set in the packaged font (PdfFonts).
class PdfDocument
{
public:
    explicit PdfDocument(PdfPageFormat format = PdfPageFormat::a4Portrait(32));

    const PdfPageFormat &format() const { return m_format; }
    void setTitle(const QString &title) { m_title = title; }
    // `spaceBelowPt` separates the header from the body.
    void setHeader(PdfPageBand band, qreal spaceBelowPt);
    // `spaceAbovePt` separates the body from the footer, which stands at the foot of the
    // printable area.
    void setFooter(PdfPageBand band, qreal spaceAbovePt);
    void add(const PdfBlock &block);
    void add(const QList<PdfBlock> &blocks);

    // The finished document, built on the calling thread. Throws std::runtime_error when
    // the document cannot be built (a QR text too long, no room for the body).
    PdfOutput render() const;
    // The same, built on a worker thread (QtConcurrent) while the caller's event loop
    // runs; rethrows what the build threw.
    QCoro::Task<PdfOutput> renderAsync() const;

private:
    PdfPageFormat m_format;
    QString m_title;
    PdfPageBand m_header;
    PdfPageBand m_footer;
    qreal m_headerSpace = 0;
    qreal m_footerSpace = 0;
    QList<PdfBlock> m_body;
};
