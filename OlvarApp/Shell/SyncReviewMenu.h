#pragma once

#include <QString>

class PendingOp;
class QMenu;
class QWidget;

// The menu behind the sync line while changes the backend refused wait for the user: each change
// with the backend's reason, sent again on request, or let go once the user confirms.
namespace SyncReviewMenu {

// How a refused change is named in the menu and its confirmation: its kind and its title.
QString describe(const PendingOp &op);
// Fills `menu` (emptied first) with the refused changes of the shared queue. A confirmation opens
// over `window`.
void fill(QMenu *menu, QWidget *window);

} // namespace SyncReviewMenu
