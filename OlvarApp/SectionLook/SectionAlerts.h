#pragma once

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

// The alerts of a card section.

// The one error alert of a card section: the store's text verbatim with "OK"; closing it in any
// way runs `clear` (which sets the store's error back to none) while `owner` lives. With no error
// the alert closes; a new text replaces the one shown.
void showSectionError(QPointer<QMessageBox> &alert, const std::optional<QString> &error, const QString &title,
                      QObject *owner, std::function<void()> clear, QWidget *parent);

// A confirmation with the title always shown, a destructive button and "Cancel"; `confirmed` runs
// only for the destructive button, while `owner` lives. Replaces the one `shown` holds.
void confirmDestructive(QPointer<QMessageBox> &shown, const QString &title, const QString &message,
                        const QString &action, QObject *owner, std::function<void()> confirmed, QWidget *parent);
