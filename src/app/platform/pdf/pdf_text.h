#pragma once

#include "platform/pdf/pdf_block.h"
#include "platform/pdf/pdf_node.h"


class QTextLayout;

namespace PdfEngine {

// The most characters one paragraph, table cell or heading of a document holds: some
// pages of text. Laying out text takes time that grows faster than its length (one
// unbroken name of a million characters took minutes), so a longer text is cut and ends
// in "…".
inline constexpr qsizetype kMaxTextChars = 20'000;

// The most changes of script one text of a document holds. Qt looks its fonts up again at
// every change, so a text whose script changes with every character took seconds where a
// real text of any language changes script a few times a line; it is cut after this many
// changes, and ends in "…".
inline constexpr qsizetype kMaxScriptChanges = 2'000;

// `text` cut to `maxChars` characters (an ellipsis included), never inside a surrogate pair.
QString boundedText(const QString &text, qsizetype maxChars = kMaxTextChars);

// Where `text` passes kMaxScriptChanges changes of script (the index of the character that
// makes one change too many), or -1 when it does not. Characters of no script of their own
// (digits, blanks, punctuation, combining marks) change nothing.
qsizetype scriptChangeCut(QStringView text);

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
