/*
 * Builds the wording of the boards screen's confirmations and turns it into alert boxes. Each
 * builder returns a Confirmation value with title, message and button texts, and the
 * permission-bound ones swap in an explanation when deleting is not allowed. show() turns such a
 * value into an open box and reports back through callbacks once the box has finished. showError()
 * hands its text to OAlert::notice. Nothing here keeps state between calls.
 */
#include "OlvarApp/Boards/BoardPrompts.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QPointer>

namespace BoardPrompts {

QString deleteBoardMessage(qsizetype cardCount)
{
    // The second argument supplies only the plural ending: 1 gives "its 1 card.", while 0 gives
    // "its 0 cards." and 5 gives "its 5 cards."
    return QStringLiteral("This permanently deletes the board and its %1 card%2.")
        .arg(cardCount)
        .arg(cardCount == 1 ? QString() : QStringLiteral("s"));
}

QString deleteBoardButton(const QString &boardTitle)
{
    // Joined with plus rather than arg(), so a title that contains text such as "%1" comes out
    // unchanged.
    return QStringLiteral("Delete \u201C") + boardTitle + QStringLiteral("\u201D");
}

QString publishMessage(const QString &cardTitle)
{
    return QStringLiteral("\u201C") + cardTitle
           + QStringLiteral("\u201D will be marked published and moved to the archive, leaving the board.");
}

QString deleteCardMessage(const QString &cardTitle)
{
    return QStringLiteral("\u201C") + cardTitle + QStringLiteral("\u201D will be permanently deleted. This can't be undone.");
}

QString newBoardMessage()
{
    return QStringLiteral("Create a separate board \u2014 handy for keeping multiple accounts or channels apart.");
}

QString errorTitle()
{
    return QStringLiteral("Couldn't update the board");
}

QString fallbackDeleteError()
{
    return QStringLiteral("Something went wrong. Please try again.");
}

namespace {
Confirmation refused(const QString &title)
{
    // The empty confirm text makes show() leave out the confirm button, so "OK" is the cancel
    // button and onConfirm cannot run.
    return {title, AuthSession::DeletePermissionCopy::explanation(), QString(), QStringLiteral("OK"), false};
}
} // namespace

Confirmation deleteBoard(bool mayDelete, const QString &boardTitle, qsizetype cardCount)
{
    if (!mayDelete)
        return refused(AuthSession::DeletePermissionCopy::boards());
    return {QStringLiteral("Delete this board?"), deleteBoardMessage(cardCount), deleteBoardButton(boardTitle),
            QStringLiteral("Cancel"), true};
}

Confirmation deleteCard(bool mayDelete, const QString &cardTitle)
{
    if (!mayDelete)
        return refused(AuthSession::DeletePermissionCopy::cards());
    return {QStringLiteral("Delete this card?"), deleteCardMessage(cardTitle), QStringLiteral("Delete Card"),
            QStringLiteral("Cancel"), true};
}

Confirmation publishCard(const QString &cardTitle)
{
    return {QStringLiteral("Mark as published?"), publishMessage(cardTitle), QStringLiteral("Mark as Published"),
            QStringLiteral("Cancel"), false};
}

Confirmation deleteForever(bool mayDelete, const QString &cardTitle)
{
    if (!mayDelete)
        return refused(AuthSession::DeletePermissionCopy::cards());
    return {QStringLiteral("Delete permanently?"), QStringLiteral("This can't be undone."),
            QStringLiteral("Delete \u201C") + cardTitle + QStringLiteral("\u201D"), QStringLiteral("Cancel"), true};
}

OAlert *show(QWidget *parent, const Confirmation &c, std::function<void()> onConfirm,
             std::function<void()> onClosed)
{
    // The box deletes itself after closing, so a caller that keeps the returned pointer has to
    // guard it.
    auto *box = new OAlert(c.title, c.message, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton *confirm = nullptr;
    if (!c.confirmText.isEmpty())
        confirm = box->addButton(c.confirmText, c.destructive ? OAlert::Role::Destructive : OAlert::Role::Default);
    box->addButton(c.cancelText, OAlert::Role::Cancel);
    QPointer<QAbstractButton> confirmPtr(confirm);
    QObject::connect(box, &QDialog::finished, box, [box, confirmPtr, onConfirm, onClosed] {
        // Without a confirm button the pointer is null. Testing it first keeps a null clicked
        // button from matching it and counting as a confirmation.
        const bool confirmed = confirmPtr && box->clickedButton() == confirmPtr;
        // onClosed runs first, so its clean-up is done before onConfirm starts the real work.
        if (onClosed)
            onClosed();
        if (confirmed && onConfirm)
            onConfirm();
    });
    box->open();
    return box;
}

OAlert *showError(QWidget *parent, const QString &title, const QString &message, std::function<void()> onClosed)
{
    return OAlert::notice(parent, title, message, std::move(onClosed));
}

} // namespace BoardPrompts
