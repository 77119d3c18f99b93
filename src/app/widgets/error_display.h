#pragma once

#include <QtWidgets/QWidget>

// Shown in place of a page that failed to build: a red error icon in a light red circle,
// "Something Went Wrong" and a short hint. It offers no button.
class ErrorDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorDisplay(QWidget *parent = nullptr);
};
