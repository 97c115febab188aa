#include "OlvarApp/Shell/SyncReviewMenu.h"

#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace SyncReviewMenu {

QString describe(const PendingOp &op)
{
    if (const PlannerTodo *todo = op.todoRecord())
        return QStringLiteral(u"Task “%1”").arg(todo->title);
    if (const PlannerIdea *idea = op.ideaRecord())
        return QStringLiteral(u"Idea “%1”").arg(idea->title);
    if (const PlannerCard *card = op.cardRecord())
        return QStringLiteral(u"Card “%1”").arg(card->title);
    return QStringLiteral("A change");
}

namespace {

// A menu text is not markup, but "&" marks a mnemonic.
QString syncMenuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void fill(QMenu *menu, QWidget *window)
{
    menu->clear();
    const QPointer<QWidget> over(window);
    for (const RefusedOp &refused : PendingOps::shared().refused()) {
        const QString id = refused.op.id();
        const QString name = describe(refused.op);
        menu->addSection(syncMenuText(name));
        QAction *reason = menu->addAction(syncMenuText(refused.reason));
        reason->setEnabled(false);
        menu->addAction(QStringLiteral("Send Again"), menu, [id] {
            if (PendingOps::shared().retryRefused(id))
                PendingOps::shared().drain();
        });
        menu->addAction(QStringLiteral(u"Discard…"), menu, [id, name, over] {
            OAlert::confirm(over, QStringLiteral("Discard this change?"),
                            QStringLiteral(u"%1 was never saved to Olvar. Discarding it removes it from this device.")
                                .arg(name),
                            QStringLiteral("Discard"), OAlert::Role::Destructive,
                            [id] { PendingOps::shared().discardRefused(id); });
        });
    }
}

} // namespace SyncReviewMenu
