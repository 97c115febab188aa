/*
 * Shows two window-modal message boxes, an error notice and a confirmation of a destructive
 * action. The caller keeps the QPointer that these functions update; the boxes delete themselves
 * on closing, which turns that pointer null, so a later call can tell from it whether a box is
 * still there. Both boxes open without blocking, and their outcome arrives through signals tied to
 * `owner`.
 */
#include "OlvarApp/SectionLook/SectionAlerts.h"

#include <QPushButton>

void showSectionError(QPointer<QMessageBox> &alert, const std::optional<QString> &error, const QString &title,
                      QObject *owner, std::function<void()> clear, QWidget *parent)
{
    if (!error) {
        if (alert)
            alert->close();
        return;
    }
    // The open box is reused, so the `clear` given when it was created stays connected and the one
    // passed now is dropped.
    if (alert) {
        alert->setText(*error);
        return;
    }
    alert = new QMessageBox(QMessageBox::Warning, title, *error, QMessageBox::NoButton, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QObject> guard(owner);
    QObject::connect(alert, &QMessageBox::finished, owner, [guard, clear = std::move(clear)] {
        if (guard)
            clear();
    });
    alert->open();
}

void confirmDestructive(QPointer<QMessageBox> &shown, const QString &title, const QString &message,
                        const QString &action, QObject *owner, std::function<void()> confirmed, QWidget *parent)
{
    if (shown)
        shown->close();
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *destructive = box->addButton(action, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    const QPointer<QObject> guard(owner);
    QObject::connect(box, &QMessageBox::buttonClicked, owner,
                     [guard, destructive, confirmed = std::move(confirmed)](QAbstractButton *clicked) {
                         // Cancel arrives through the same signal, so the clicked button is
                         // compared with the destructive one.
                         if (guard && clicked == destructive)
                             confirmed();
                     });
    shown = box;
    box->open();
}
