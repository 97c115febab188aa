#pragma once

#include <QWidget>

// The brand splash that fills the main window until the session state is known.
class LaunchView : public QWidget
{
    Q_OBJECT

public:
    explicit LaunchView(QWidget *parent = nullptr);

protected:
    // Puts more under the product's name, for a splash that has something to say.
    void addBelowName(QWidget *content);
};
