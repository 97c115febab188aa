#pragma once

#include <QDialog>

class QLineEdit;

// Names a new board. "Create" is always enabled: the store names an empty board itself. Both
// buttons close the prompt; the field starts empty every time.
class NewBoardPrompt : public QDialog
{
    Q_OBJECT

public:
    explicit NewBoardPrompt(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void create();

signals:
    // The name exactly as typed.
    void createRequested(const QString &title);

private:
    QLineEdit *m_field;
};
