#pragma once

#include "OlvarApp/Shell/LaunchView.h"

class QLabel;
class QAbstractButton;

// What fills the main window while the application starts the local backend it runs against: the
// brand splash with a line saying so, or, when the start failed, why and how to start it by hand,
// with a retry and a way on without it.
class LocalBackendWaitView : public LaunchView
{
    Q_OBJECT

public:
    explicit LocalBackendWaitView(QWidget *parent = nullptr);

    void showStarting();
    void showFailure(const QString &reason, const QString &howToStart);

    QString message() const;
    QString detail() const;

signals:
    void retryRequested();
    void continueRequested();

private:
    void showText(const QString &message, const QString &detail);

    QLabel *m_message;
    QLabel *m_detail;
    QWidget *m_buttons;
};
