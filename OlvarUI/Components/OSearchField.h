#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

// The search capsule of the app's screens: a magnifier, a field without a frame of its own and,
// while there is text, a button that clears it, in the rounded frame of the app's fields. The
// placeholder is also the field's accessible name.
class OSearchField : public QWidget
{
public:
    explicit OSearchField(const QString &placeholder, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QAbstractButton *clearButton() const { return m_clear; }

private:
    QLineEdit *m_field;
    QAbstractButton *m_clear;
};
