#include "platform/pdf/pdf_document.h"

#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_nodes.h"
#include "platform/pdf/pdf_text.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <qcoro/qcorofuture.h>

#include <deque>
#include <map>
#include <stdexcept>

namespace {

using PdfEngine::FlowUnit;

// A number of points as a page box writes it: at most four decimals, no trailing zeros.
QByteArray pdfBoxNumber(qreal points)
{
    QByteArray text = QByteArray::number(points, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// Qt writes a page's box in whole points (A4 becomes 595 × 842); the box is written again
// in the page's own size, padded to the same length so that no offset of the file moves.
// The painter was moved by the difference, so the content stands where it was laid out.
void pdfWriteExactPageBox(QByteArray &pdf, QSize written, QSizeF exact)
{
    const QByteArray written_ = "/MediaBox [0 0 " + QByteArray::number(qreal(written.width()), 'f') + ' '
        + QByteArray::number(qreal(written.height()), 'f') + ']';
    QByteArray box = "/MediaBox [0 0 " + pdfBoxNumber(exact.width()) + ' ' + pdfBoxNumber(exact.height());
    if (box.size() + 1 > written_.size())
        return;
    box += QByteArray(written_.size() - box.size() - 1, ' ') + ']';
    pdf.replace(written_, box);
}
using PdfPageUnits = std::vector<const FlowUnit *>;

// The height a unit needs where it starts: with the units it is kept with, and with its
// table's heading row when that has to be repeated first.
qreal pdfKeptHeight(const std::vector<FlowUnit> &units, std::size_t i, qreal pageHeight)
{
    qreal total = 0;
    for (std::size_t j = i; j < units.size(); ++j) {
        total += units[j].height();
        if (units[j].kind == FlowUnit::Kind::content && !units[j].keepWithNext)
            break;
    }
    // A chain taller than a page cannot be kept together; it starts where it is.
    return total > pageHeight ? units[i].height() : total;
}

// Fills pages of `pageHeight` with the units in order. Repeated heading rows are added
// to `headings`, which owns them.
std::vector<PdfPageUnits> pdfPaginate(const std::vector<FlowUnit> &units, qreal pageHeight, std::deque<FlowUnit> &headings)
{
    std::vector<PdfPageUnits> pages(1);
    std::map<const void *, std::size_t> headingPage;
    qreal y = 0;
    const auto newPage = [&] {
        pages.emplace_back();
        y = 0;
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const FlowUnit &unit = units[i];
        if (unit.kind == FlowUnit::Kind::flex) {
            pages.back().push_back(&unit);
            continue;
        }
        if (unit.kind == FlowUnit::Kind::gap) {
            if (y <= 0)
                continue;  // space is dropped at the top of a page
            if (y + unit.gapHeight > pageHeight) {
                newPage();
                continue;
            }
            pages.back().push_back(&unit);
            y += unit.gapHeight;
            continue;
        }
        const auto needsHeading = [&] {
            if (!unit.table || unit.isTableHeading || !unit.tableHeading)
                return false;
            const auto found = headingPage.find(unit.table);
            return found == headingPage.end() || found->second != pages.size() - 1;
        };
        qreal need = pdfKeptHeight(units, i, pageHeight);
        if (needsHeading())
            need += unit.tableHeading->height;
        if (y > 0 && y + need > pageHeight + 0.01)
            newPage();
        if (needsHeading()) {
            FlowUnit heading;
            heading.block = unit.tableHeading;
            heading.x = unit.x;
            heading.aligned = true;
            headings.push_back(heading);
            pages.back().push_back(&headings.back());
            y += heading.height();
            headingPage[unit.table] = pages.size() - 1;
        }
        if (unit.isTableHeading && unit.table)
            headingPage[unit.table] = pages.size() - 1;
        pages.back().push_back(&unit);
        y += unit.height();
    }
    return pages;
}

void pdfPaintPage(QPainter &painter, const PdfPageUnits &units, QPointF origin, qreal pageHeight)
{
    qreal used = 0;
    qreal weights = 0;
    for (const FlowUnit *unit : units) {
        used += unit->height();
        if (unit->kind == FlowUnit::Kind::flex)
            weights += unit->flexWeight;
    }
    const qreal free = qMax<qreal>(0, pageHeight - used);
    qreal y = origin.y();
    for (const FlowUnit *unit : units) {
        switch (unit->kind) {
        case FlowUnit::Kind::flex:
            y += weights > 0 ? free * unit->flexWeight / weights : 0;
            break;
        case FlowUnit::Kind::gap:
            y += unit->gapHeight;
            break;
        case FlowUnit::Kind::content:
            unit->block->paint(painter, QPointF(origin.x() + unit->x, y));
            y += unit->block->height;
            break;
        }
    }
}

qreal pdfBandHeight(const PdfPageBand &band, PdfEngine::LayoutContext &ctx, qreal width, int number, int count)
{
    if (!band)
        return 0;
    const PdfBlock block = band(number, count);
    return PdfEngine::layoutOrNothing(block.node(), ctx, width)->height;
}

} // namespace

PdfDocument::PdfDocument(PdfPageFormat format)
    : m_format(format)
{
}

void PdfDocument::setHeader(PdfPageBand band, qreal spaceBelowPt)
{
    m_header = std::move(band);
    m_headerSpace = spaceBelowPt;
}

void PdfDocument::setFooter(PdfPageBand band, qreal spaceAbovePt)
{
    m_footer = std::move(band);
    m_footerSpace = spaceAbovePt;
}

void PdfDocument::add(const PdfBlock &block)
{
    if (!block.isNull())
        m_body.append(block);
}

void PdfDocument::add(const QList<PdfBlock> &blocks)
{
    for (const PdfBlock &block : blocks)
        add(block);
}

PdfOutput PdfDocument::render() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfOutput output;
    QSize writtenSize;
    {
        // At 72 dots per inch one device unit is one point.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(m_format.sizePt, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(PdfEngine::boundedText(m_title));
        writer.setCreator(QStringLiteral("Kavendu"));

        PdfEngine::LayoutContext ctx(&writer);
        const QMarginsF margins = m_format.marginsPt;
        const qreal width = m_format.sizePt.width() - margins.left() - margins.right();
        const qreal printable = m_format.sizePt.height() - margins.top() - margins.bottom();

        std::vector<FlowUnit> units;
        const PdfEngine::ColumnNode body(m_body, Qt::AlignLeft);
        body.flow(ctx, width, units);

        // Bands are measured for page 1 of 1, then again once the count is known in
        // case a longer page number makes them taller.
        qreal headerHeight = pdfBandHeight(m_header, ctx, width, 1, 1);
        qreal footerHeight = pdfBandHeight(m_footer, ctx, width, 1, 1);
        std::deque<FlowUnit> headings;
        std::vector<PdfPageUnits> pages;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const qreal bodyHeight = printable - headerHeight - (m_header ? m_headerSpace : 0) - footerHeight
                                     - (m_footer ? m_footerSpace : 0);
            if (bodyHeight <= 0)
                throw std::runtime_error("The page has no room for the document's body.");
            headings.clear();
            pages = pdfPaginate(units, bodyHeight, headings);
            const int count = int(pages.size());
            const qreal h = pdfBandHeight(m_header, ctx, width, count, count);
            const qreal f = pdfBandHeight(m_footer, ctx, width, count, count);
            if (h <= headerHeight && f <= footerHeight)
                break;
            headerHeight = qMax(headerHeight, h);
            footerHeight = qMax(footerHeight, f);
        }

        const int count = int(pages.size());
        const qreal bodyTop = margins.top() + headerHeight + (m_header ? m_headerSpace : 0);
        const qreal bodyHeight = printable - headerHeight - (m_header ? m_headerSpace : 0) - footerHeight
                                 - (m_footer ? m_footerSpace : 0);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        // Qt's page is whole points tall and its origin is the page's foot: the layout's
        // top edge goes to the top of the page's exact height.
        writtenSize = writer.pageLayout().fullRectPoints().size();
        const qreal pageShift = qreal(writtenSize.height()) - m_format.sizePt.height();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                writer.newPage();
            painter.resetTransform();
            painter.translate(0, pageShift);
            if (m_header) {
                const PdfBlock band = m_header(i + 1, count);
                PdfEngine::layoutOrNothing(band.node(), ctx, width)->paint(painter, QPointF(margins.left(), margins.top()));
            }
            pdfPaintPage(painter, pages[std::size_t(i)], QPointF(margins.left(), bodyTop), bodyHeight);
            if (m_footer) {
                const PdfBlock band = m_footer(i + 1, count);
                const qreal top = margins.top() + printable - footerHeight;
                PdfEngine::layoutOrNothing(band.node(), ctx, width)->paint(painter, QPointF(margins.left(), top));
            }
        }
        painter.end();
        output.pageCount = count;
    }
    output.bytes = buffer.data();
    pdfWriteExactPageBox(output.bytes, writtenSize, m_format.sizePt);
    return output;
}

// What a worker's build gives back (named outside an anonymous namespace: it lives in a
// coroutine frame).
namespace PdfEngine {
struct RenderAttempt {
    PdfOutput output;
    QString error;
};
} // namespace PdfEngine

QCoro::Task<PdfOutput> PdfDocument::renderAsync() const
{
    // The faces are registered here, on the caller's thread, before any worker needs them.
    PdfFonts::family();
    const PdfDocument copy = *this;
    QFuture<PdfEngine::RenderAttempt> future = QtConcurrent::run([copy] {
        PdfEngine::RenderAttempt attempt;
        try {
            attempt.output = copy.render();
        } catch (const std::exception &e) {
            attempt.error = QString::fromUtf8(e.what());
        }
        return attempt;
    });
    PdfEngine::RenderAttempt attempt = co_await future;
    if (!attempt.error.isEmpty())
        throw std::runtime_error(attempt.error.toStdString());
    co_return attempt.output;
}
