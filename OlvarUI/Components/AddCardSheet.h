#pragma once

#include "OlvarCore/Model/CoreEnums.h"

#include <QDialog>

class OCapsuleButton;
class QComboBox;
class QLabel;
class QLineEdit;

// The small form in which a card is named and given a platform and priority before it is created
// in a stage. It reports once and never closes itself: the presenter dismisses it.
class AddCardSheet : public QDialog
{
    Q_OBJECT

public:
    AddCardSheet(const QString &stageLabel, ContentPlatform defaultPlatform, QWidget *parent = nullptr);

    void setStageLabel(const QString &stageLabel);
    QString title() const;
    ContentPlatform platform() const;
    CardPriority priority() const;
    bool canAdd() const;
    bool isSubmitted() const { return m_submitted; }

    static QString headerLine(const QString &stageLabel);

    // Escape asks the presenter; the sheet stays until it is closed.
    void reject() override;

signals:
    void addRequested(const QString &title, ContentPlatform platform, CardPriority priority);
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void submit();
    void refresh();
    void fillPickers();

    QLabel *m_header;
    QLineEdit *m_title;
    QComboBox *m_platform;
    QComboBox *m_priority;
    OCapsuleButton *m_add;
    OCapsuleButton *m_cancel;
    bool m_submitted = false;
};
