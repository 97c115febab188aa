#pragma once

#include "OlvarCore/Model/ChecklistItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GrowingTextEdit;
class QAbstractButton;
class QLabel;
class QMenu;
class QMimeData;

// One item of a card's checklist: the tick box and the title, renamed in place with a click,
// Return or F2, moved by its handle or its menu, removed and copied. Every change of data leaves
// through the actions; the section binds them to the card's store.
class ChecklistRow : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        ChecklistItem item;
        bool canEdit = false;
        bool canReorder = false;
        bool isFirst = false;
        bool isLast = false;
        std::optional<QString> doneByName;
    };
    struct Actions
    {
        std::function<void()> toggle;
        std::function<void(QString)> rename;
        std::function<void()> remove;
        std::function<void(int)> move;
    };
    // The section's side of a drag over this row; the payload is the dragged text.
    struct DropTarget
    {
        std::function<void(QString rowID, bool over)> track;
        std::function<bool(std::optional<QString> payload, QString rowID)> accepts;
        std::function<void(QString payload, QString rowID)> drop;
    };

    ChecklistRow(Inputs inputs, Actions actions, DropTarget dropTarget, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    void setInputs(Inputs inputs);
    void setDropIndicator(bool shown);
    bool dropIndicator() const { return m_dropIndicator; }

    bool isEditing() const { return m_editing; }
    bool isHovering() const { return m_hovering; }
    void beginEditing();
    void commitEdit();
    void cancelEdit();
    void copyText() const;
    // The entries of the item's context menu, as shown.
    QMenu *buildMenu(QWidget *parent);

    // The title's editor, made by the first edit.
    GrowingTextEdit *editField() const { return m_field; }
    QAbstractButton *tickButton() const { return m_tick; }
    QWidget *hoverControls() const { return m_controls; }
    // The hover controls' handle and remove button, made now if the pointer has not come by.
    QWidget *dragHandle();
    QAbstractButton *removeButton();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshControls();
    void refreshTitleLook();
    void makeControls();
    void refreshControlNames();
    GrowingTextEdit *field();
    void fieldChanged();
    void endEditing();
    static std::optional<QString> payload(const QMimeData *mime);

    Inputs m_inputs;
    Actions m_actions;
    DropTarget m_dropTarget;
    bool m_editing = false;
    bool m_hovering = false;
    bool m_dropIndicator = false;
    QAbstractButton *m_tick;
    QLabel *m_title;
    GrowingTextEdit *m_field = nullptr;
    std::optional<bool> m_titleLook; // the tick the title's font and ink show
    QWidget *m_controls;
    QWidget *m_handle = nullptr;
    QAbstractButton *m_remove = nullptr;
};
