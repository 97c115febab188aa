#pragma once

#include <QWidget>

// The brand splash that fills the main window until the session state is known.
class LaunchView : public QWidget
{
    Q_OBJECT

public:
    explicit LaunchView(QWidget *parent = nullptr);
};
