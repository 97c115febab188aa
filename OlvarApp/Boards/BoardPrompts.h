#pragma once

#include <QString>

#include <functional>

class OAlert;
class QWidget;

// The texts of the boards screen's prompts and the boxes that show them. A box closes as soon as
// one of its buttons is pressed; the work behind it runs afterwards.
namespace BoardPrompts {

QString deleteBoardMessage(qsizetype cardCount);
QString deleteBoardButton(const QString &boardTitle);
QString publishMessage(const QString &cardTitle);
QString deleteCardMessage(const QString &cardTitle);
QString newBoardMessage();
QString errorTitle();
QString fallbackDeleteError();

struct Confirmation
{
    QString title;
    QString message;
    QString confirmText; // empty: only the cancel button
    QString cancelText = QStringLiteral("Cancel");
    bool destructive = false;
};

// The delete confirmations: the rule and a lone "OK" for a user who may not delete.
Confirmation deleteBoard(bool mayDelete, const QString &boardTitle, qsizetype cardCount);
Confirmation deleteCard(bool mayDelete, const QString &cardTitle);
Confirmation publishCard(const QString &cardTitle);
Confirmation deleteForever(bool mayDelete, const QString &cardTitle);

// A window-modal box over the parent; `onConfirm` runs after it closed by its confirm button,
// `onClosed` after any closing.
OAlert *show(QWidget *parent, const Confirmation &confirmation, std::function<void()> onConfirm,
             std::function<void()> onClosed);
OAlert *showError(QWidget *parent, const QString &title, const QString &message, std::function<void()> onClosed);

} // namespace BoardPrompts
