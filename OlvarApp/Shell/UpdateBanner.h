#pragma once

#include <QWidget>

class UpdaterViewModel;

// The row along the top of the main window while a scheduled check found a newer version.
class UpdateBanner : public QWidget
{
    Q_OBJECT

public:
    UpdateBanner(UpdaterViewModel *updater, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
