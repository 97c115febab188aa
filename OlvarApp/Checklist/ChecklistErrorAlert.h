#pragma once

#include <QMessageBox>
#include <QPointer>

class CardChecklistStore;

// The one alert of a checklist screen: the store's error text, verbatim, with "OK"; closing it in
// any way clears the store's error. With no error the alert closes; a new text replaces the shown one.
void showChecklistError(QPointer<QMessageBox> &alert, CardChecklistStore *store, const QString &title,
                        QWidget *parent);
