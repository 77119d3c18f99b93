#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class CodeScanner;

// The live camera picture of a scanner, scaled to cover the widget (cut at the edges
// rather than letterboxed); black until the first frame arrives.
class CameraPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget *parent = nullptr);

    // Shows the live picture of `scanner`; null shows nothing.
    void setScanner(CodeScanner *scanner);
    const QImage &currentImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(const QImage &frame);

    QPointer<CodeScanner> m_scanner;
    QImage m_image;
};
