#pragma once

#include "platform/pdf/pdf_block.h"
#include "platform/pdf/pdf_node.h"


class QTextLayout;

namespace PdfEngine {

class TextNode final : public Node
{
public:
    explicit TextNode(QList<PdfSpan> spans);

    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;

    // The widest word of `text`: the narrowest a table column of it can become unbroken.
    static qreal longestWordWidth(LayoutContext &ctx, const QString &text, const PdfTextStyle &style);

private:
    std::shared_ptr<QTextLayout> buildLayout(LayoutContext &ctx, qreal width, bool wrap) const;

    QList<PdfSpan> m_spans;
    QString m_text;
};

} // namespace PdfEngine
