#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QDateTime>
#include <QDialog>

class QAbstractButton;
class QCalendarWidget;

// "Move to date": the card's title and a month calendar on its due day (or today). "Move" answers
// the chosen day's key and closes the sheet before anything is sent; "Cancel" changes nothing.
class MoveToDateSheet : public QDialog
{
    Q_OBJECT

public:
    MoveToDateSheet(const PlannerCard &card, const QDateTime &date, QWidget *parent = nullptr);

    QCalendarWidget *picker() const { return m_picker; }
    QAbstractButton *moveButton() const { return m_move; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    // The picked day as a day key of the local calendar.
    QString chosenKey() const;

signals:
    void moveChosen(const QString &dayKey);

private:
    void restyle();

    QCalendarWidget *m_picker;
    QAbstractButton *m_move;
    QAbstractButton *m_cancel;
};
