#pragma once

#include <QtWidgets/QWidget>

// The page of route "/" until sign-in is part of the build: the application's name, what
// it is for, and whether it runs against the backend or on this device only.
class StartPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartPage(QWidget *parent = nullptr);
};
