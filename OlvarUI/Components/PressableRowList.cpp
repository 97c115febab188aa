/*
 * Presents a QListWidget to assistive technologies as a list with one part per row, each part
 * built from its item when asked for. A press arriving that way is emitted as rowPressed; mouse
 * clicks keep to QListWidget's own signals, so an owner has to handle both.
 */
#include "OlvarUI/Components/PressableRowList.h"

#include <QAccessibleActionInterface>

PressableRowList::PressableRowList(QWidget *parent)
    : QListWidget(parent)
{
    // Rows come and go with the model: a screen reader hears of it.
    const auto changed = [this] { Accessibility::notifyPartsChanged(this); };
    connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model(), &QAbstractItemModel::modelReset, this, changed);
}

AccessibleElement PressableRowList::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::List;
    return self;
}

int PressableRowList::accessiblePartCount() const
{
    return count();
}

AccessibleElement PressableRowList::accessiblePart(int index) const
{
    AccessibleElement row;
    const QListWidgetItem *shown = item(index);
    // An index out of range finds no item and gives an empty element.
    if (!shown)
        return row;
    // The key comes from the item's address, not its index, so a row keeps it when others are
    // inserted above.
    row.key = QString::number(quintptr(shown), 16);
    row.role = QAccessible::ListItem;
    const QString named = shown->data(Qt::AccessibleTextRole).toString();
    row.name = named.isEmpty() ? shown->text() : named;
    row.description = shown->data(Qt::AccessibleDescriptionRole).toString();
    // visualItemRect answers in viewport coordinates; the shift turns them into the list's own,
    // which differ by the frame around the viewport.
    row.rect = visualItemRect(shown).translated(viewport()->pos());
    const Qt::ItemFlags flags = shown->flags();
    row.state.selectable = flags.testFlag(Qt::ItemIsSelectable);
    row.state.selected = shown->isSelected();
    row.state.disabled = !flags.testFlag(Qt::ItemIsEnabled);
    row.state.invisible = shown->isHidden();
    row.state.focusable = flags.testFlag(Qt::ItemIsEnabled);
    row.state.focused = hasFocus() && shown == currentItem();
    if (flags.testFlag(Qt::ItemIsEnabled) && !shown->isHidden())
        row.actions = {QAccessibleActionInterface::pressAction()};
    return row;
}

void PressableRowList::doAccessiblePartAction(int index, const QString &action)
{
    QListWidgetItem *row = item(index);
    // Repeats the conditions under which accessiblePart offers the action, since the row may have
    // changed in between. Other action names do nothing.
    if (row && action == QAccessibleActionInterface::pressAction() && row->flags().testFlag(Qt::ItemIsEnabled)
        && !row->isHidden())
        emit rowPressed(row);
}

int PressableRowList::accessibleFocusPart() const
{
    // This is -1 while no row is current.
    return currentRow();
}
