#pragma once

#include <QString>

class PendingOp;
class RowWrite;
class QMenu;
class QWidget;

// The menu behind the sync line while changes the backend refused wait for the user: each change
// with the backend's reason, sent again on request, or let go once the user confirms.
namespace SyncReviewMenu {

// How a refused change is named in the menu and its confirmation: its kind and its title.
QString describe(const PendingOp &op);
// How a refused edit of a stored row is named: the kind of row, and the title it gave the row.
QString describe(const RowWrite &write);
// Fills `menu` (emptied first) with the refused changes of the shared queue and the refused edits
// of stored rows. A confirmation opens
// over `window`.
void fill(QMenu *menu, QWidget *window);

} // namespace SyncReviewMenu
