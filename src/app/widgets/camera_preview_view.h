#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class CodeScanner;

// The live camera picture of a scanner, scaled to cover the widget (cut at the edges
// rather than letterboxed); black until the first frame arrives. A scanner may draw a
// white square frame over the centre, for the code to be held in.
class CameraPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget *parent = nullptr);

    // Shows the live picture of `scanner`; null shows nothing.
    void setScanner(CodeScanner *scanner);
    const QImage &currentImage() const { return m_image; }
    // The side of the centred white frame (0, the default, draws none). The frame shrinks
    // to stay inside a smaller preview.
    void setGuideFrame(int side);
    int guideFrameSide() const { return m_guideSide; }
    // Where the frame is drawn at the present size (null without one).
    QRect guideFrameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(const QImage &frame);

    QPointer<CodeScanner> m_scanner;
    QImage m_image;
    int m_guideSide = 0;
};
