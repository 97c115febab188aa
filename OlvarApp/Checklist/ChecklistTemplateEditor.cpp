/*
 * Builds the form for one template and keeps it in step with a ChecklistTemplateDraft, which holds
 * the edits. Typing in the name or a row writes raw text into the draft and then calls refresh(),
 * which works out the buttons, the item count and the change signal; adding rows goes through
 * rebuildRows(), which ends in the same refresh(). Row closures find their row by id, because
 * places shift. Saving, applying and deleting are coroutines on the store: each takes what it
 * needs before waiting and looks at weak pointers afterwards, since the editor may be gone by
 * then.
 */
#include "OlvarApp/Checklist/ChecklistTemplateEditor.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistDragHandle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString nameTaken = QStringLiteral("A template with this name already exists. Choose another name.");

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    return InspectorStyle::label(text, InspectorStyle::weighted(OFont::footnote(), QFont::DemiBold),
                                 OColors::inkSecondary, parent);
}

// Alt+Up and Alt+Down move the row whose field has the focus.
class RowMoveKeys : public QObject
{
public:
    RowMoveKeys(std::function<void(int)> move, QObject *parent)
        : QObject(parent)
        , m_move(std::move(move))
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::AltModifier) || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down))
            return false;
        m_move(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    }

private:
    std::function<void(int)> m_move;
};

// An editable row's line: takes a drop of another row's grip and moves that row to its place.
// Only a dragged text that names another row of this template counts; anything else is refused.
class DroppableLine : public QWidget
{
public:
    DroppableLine(std::function<bool(const QString &)> accepts, std::function<void(const QString &)> drop,
                  QWidget *parent)
        : QWidget(parent)
        , m_accepts(std::move(accepts))
        , m_drop(std::move(drop))
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { judge(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { judge(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (judge(event))
            m_drop(event->mimeData()->text());
    }

private:
    // One verdict serves entering, hovering and dropping, all of which arrive as kinds of
    // QDropEvent. Ignoring the event tells Qt that this line does not take the text.
    bool judge(QDropEvent *event)
    {
        const bool accepted = event->mimeData()->hasText() && m_accepts(event->mimeData()->text());
        if (accepted)
            event->acceptProposedAction();
        else
            event->ignore();
        return accepted;
    }

    std::function<bool(const QString &)> m_accepts;
    std::function<void(const QString &)> m_drop;
};

} // namespace

// Whether the draft is editable is read once for the layout, which holds because neither its
// permissions nor its stored template changes afterwards. The answer decides which widgets exist:
// the name and add fields stay null for a reader, the card button and note stay null for a new
// template, and the delete button needs a template that is both stored and editable. Code that
// uses these members later has to test them first.
ChecklistTemplateEditor::ChecklistTemplateEditor(CardChecklistStore *store, ChecklistPermissions permissions,
                                                 std::optional<ChecklistTemplate> stored, QString cardTitle,
                                                 std::function<void()> onCreated, std::function<void()> dismiss,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_draft(std::move(permissions), std::move(stored))
    , m_cardTitle(std::move(cardTitle))
    , m_onCreated(std::move(onCreated))
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("checklistTemplateEditor"));
    const bool editable = m_draft.isEditable();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar: Cancel, the title, Save.
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    m_cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), bar);
    barRow->addWidget(m_cancel);
    m_heading = InspectorStyle::label(title(), OFont::headline(), OColors::ink, bar);
    m_heading->setAlignment(Qt::AlignCenter);
    barRow->addWidget(m_heading, 1);
    m_save = new OButton(OButton::Style::Primary, QStringLiteral("Save"), bar);
    m_save->setVisible(editable);
    barRow->addWidget(m_save);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(title());
    scroll->setFrameShape(QFrame::NoFrame);
    QuietScrollBar::install(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(8);

    column->addWidget(sectionHeader(QStringLiteral("Name"), content));
    if (editable) {
        m_nameField = new QLineEdit(m_draft.name, content);
        m_nameField->setFrame(false);
        m_nameField->setFont(OFont::callout());
        m_nameField->setPlaceholderText(QStringLiteral("Template name"));
        m_nameField->setAccessibleName(QStringLiteral("Template name"));
        m_nameField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        column->addWidget(new OFieldFrame(m_nameField, QMargins(12, 8, 12, 8), 10, content));
        connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_draft.name = text;
            refresh();
        });
    } else {
        QLabel *name = InspectorStyle::label(m_draft.name, OFont::callout(), OColors::ink, content);
        name->setWordWrap(true);
        column->addWidget(name);
    }

    column->addSpacing(8);
    m_itemsHeader = sectionHeader(QString(), content);
    column->addWidget(m_itemsHeader);
    m_rowsHolder = new QWidget(content);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    column->addWidget(m_rowsHolder);
    if (editable) {
        m_addField = new GrowingTextEdit(1, 4, false, content);
        m_addField->setFont(OFont::callout());
        m_addField->setPlaceholder(QStringLiteral("Add an item (paste a list to add several)"));
        m_addField->setAccessibleName(QStringLiteral("Add an item"));
        column->addWidget(new OFieldFrame(m_addField, QMargins(12, 8, 12, 8), 10, content));
        // The text is looked at after it has changed, so a typed break and a pasted list take the
        // same way into addLines(). Text without a break stays in the field.
        connect(m_addField, &QTextEdit::textChanged, this, [this] {
            if (ChecklistSectionRules::hasLineBreak(m_addField->toPlainText()))
                addFromField();
        });
    }
    m_footer = InspectorStyle::label(
        editable ? QStringLiteral("Drag to reorder. Up to %1 items.").arg(ChecklistRules::templateMaxItems)
                 : QStringLiteral("Only its creator or an owner, admin or manager can change this template."),
        OFont::footnote(), OColors::inkTertiary, content);
    m_footer->setWordWrap(true);
    column->addWidget(m_footer);

    // Applying and deleting both act on the stored template, so a new one has neither button.
    // Deleting also asks for the right to edit, while a reader may still apply the template to the
    // card.
    if (!m_draft.isNew()) {
        column->addSpacing(12);
        m_addToCard = new OButton(OButton::Style::Secondary, QStringLiteral("Add to card"), content);
        column->addWidget(m_addToCard);
        m_note = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, content);
        m_note->setWordWrap(true);
        m_note->hide();
        column->addWidget(m_note);
        connect(m_addToCard, &QAbstractButton::clicked, this, [this] { addToCard(); });
        if (editable) {
            auto *remove = new QuietDestructiveButton(QStringLiteral("Delete template"), content);
            remove->setAccessibleName(QStringLiteral("Delete template"));
            m_delete = remove;
            column->addWidget(remove);
            connect(remove, &QAbstractButton::clicked, this, &ChecklistTemplateEditor::confirmDelete);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    connect(m_cancel, &QAbstractButton::clicked, this, &ChecklistTemplateEditor::cancel);
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    if (m_store)
        connect(m_store, &CardChecklistStore::isWorkingChanged, this, &ChecklistTemplateEditor::refresh);
    // Has to come last: it ends in refresh(), which uses m_save, m_cancel and m_itemsHeader
    // without testing them, so those have to exist by then.
    rebuildRows();
}

QString ChecklistTemplateEditor::title() const
{
    if (m_draft.isNew())
        return QStringLiteral("New template");
    return m_draft.isEditable() ? QStringLiteral("Edit template") : QStringLiteral("Template");
}

// In an editable editor, place n in the answer matches row n of the draft, as long as both are
// moved together. In a read-only one the lines are plain labels without a text field, so the list
// is empty.
QList<GrowingTextEdit *> ChecklistTemplateEditor::rowFields() const
{
    // In the order the rows stand, which a drag changes without making them anew.
    QList<GrowingTextEdit *> fields;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget *line = m_rowsLayout->itemAt(i)->widget())
            if (auto *field = line->findChild<GrowingTextEdit *>())
                fields.append(field);
    return fields;
}

void ChecklistTemplateEditor::rebuildRows()
{
    // takeAt() hands over the layout item, but deleting that item leaves its widget alive, so each
    // needs its own delete.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool editable = m_draft.isEditable();
    for (qsizetype index = 0; index < m_draft.rows.size(); ++index) {
        const ChecklistTemplateDraft::Row &shown = m_draft.rows[index];
        if (!editable) {
            QLabel *title = InspectorStyle::label(shown.item.title, OFont::callout(), OColors::ink, m_rowsHolder);
            title->setWordWrap(true);
            m_rowsLayout->addWidget(title);
            continue;
        }
        const QUuid id = shown.id;
        // The lines outlive a drag, so a place captured here would go stale; the id stays right.
        // -1 means the row has left the draft.
        const auto indexOf = [this, id] {
            for (qsizetype i = 0; i < m_draft.rows.size(); ++i)
                if (m_draft.rows[i].id == id)
                    return i;
            return qsizetype(-1);
        };
        auto *line = new DroppableLine(
            [this, id](const QString &dragged) { return draggedRow(dragged, id) >= 0; },
            [this, id, indexOf](const QString &dragged) {
                const qsizetype from = draggedRow(dragged, id);
                if (from < 0)
                    return;
                // The lines are moved, not rebuilt: the drag that ends here still runs inside the
                // moved row's grip.
                const qsizetype to = indexOf();
                // `to` is read before anything moves. The draft and the layout then follow the
                // same rule, taking the row out and inserting it at the target's old place: for A
                // B C D with A dropped on C, `from` is 0 and `to` is 2, and both end as B C A D.
                // Were they to differ, rowFields() would no longer match the draft's rows.
                m_draft.moveRow(from, to);
                QLayoutItem *moved = m_rowsLayout->takeAt(int(from));
                m_rowsLayout->insertWidget(int(to), moved->widget());
                delete moved;
                orderFocusChain();
                refresh();
            },
            m_rowsHolder);
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(8);
        auto *handle = new ChecklistDragHandle(
            [this, id, indexOf] {
                // Looked up at each call, so the payload carries the title as it reads then. The
                // id has to be written without braces, the form draggedRow() compares with.
                const qsizetype at = indexOf();
                return ChecklistDragHandle::Payload{
                    id.toString(QUuid::WithoutBraces), at >= 0 ? m_draft.rows[at].item.title : QString()};
            },
            line);
        lineRow->addWidget(handle);
        auto *field = new GrowingTextEdit(1, 4, false, line);
        field->setFont(OFont::callout());
        field->setPlaceholder(QStringLiteral("Item"));
        field->setAccessibleName(QStringLiteral("Item"));
        field->setPlainText(shown.item.title);
        lineRow->addWidget(field, 1);
        auto *remove = new OSymbolButton(symbolLook(QStringLiteral("minus.circle.fill"), 18, OColors::priorityHigh, QSizeF(24, 24)),
                                         line);
        remove->setAccessibleName(QStringLiteral("Remove item"));
        remove->setToolTip(QStringLiteral("Remove item"));
        lineRow->addWidget(remove);
        m_rowsLayout->addWidget(line);
        connect(field, &QTextEdit::textChanged, this, [this, field, indexOf] {
            const qsizetype at = indexOf();
            if (at < 0)
                return;
            QString text = field->toPlainText();
            // A row is one title, so breaks become spaces: "Buy", a break and "milk" read "Buy
            // milk". The blocker keeps setPlainText() from calling this handler again, and the
            // cursor is put at the end because setPlainText() sends it back to the start.
            if (ChecklistSectionRules::hasLineBreak(text)) {
                text = ChecklistSectionRules::joinLines(text);
                const QSignalBlocker quiet(field);
                field->setPlainText(text);
                field->moveCursor(QTextCursor::End);
            }
            m_draft.rows[at].item.title = text;
            refresh();
        });
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            m_draft.removeRow(id);
            rebuildRows();
        });
        field->installEventFilter(new RowMoveKeys(
            [this, indexOf](int offset) {
                const qsizetype at = indexOf();
                m_draft.moveRow(at, at + offset);
                rebuildRows();
                const QList<GrowingTextEdit *> fields = rowFields();
                const qsizetype now = indexOf();
                if (now >= 0 && now < fields.size())
                    fields[now]->setFocus(Qt::OtherFocusReason);
            },
            field));
    }
    refresh();
}

qsizetype ChecklistTemplateEditor::draggedRow(const QString &dragged, const QUuid &target) const
{
    if (!m_draft.isEditable())
        return -1;
    // Each draft makes its own row ids, so text from elsewhere, or a grip from another editor of
    // the same template, matches nothing. The target itself is passed over, which makes dropping a
    // row on itself a refusal instead of a move to the same place.
    for (qsizetype i = 0; i < m_draft.rows.size(); ++i) {
        const QUuid &id = m_draft.rows[i].id;
        if (id != target && dragged == id.toString(QUuid::WithoutBraces))
            return i;
    }
    return -1;
}

void ChecklistTemplateEditor::orderFocusChain()
{
    // Tab walks the rows as they stand, not as they were made.
    const QList<GrowingTextEdit *> fields = rowFields();
    // Links neighbours in pairs: for B C A D that is B to C, C to A and A to D. Fewer than two
    // fields leave nothing to link.
    for (qsizetype i = 1; i < fields.size(); ++i)
        QWidget::setTabOrder(fields[i - 1], fields[i]);
}

void ChecklistTemplateEditor::refresh()
{
    const bool changes = m_draft.hasChanges();
    const bool working = m_store && m_store->isWorking();
    // Counts what would be saved, not the rows on screen: two titled rows and one blank one show
    // "Items (2)".
    m_itemsHeader->setText(QStringLiteral("Items (%1)").arg(m_draft.cleanedItems().size()));
    m_cancel->setVisible(changes || m_draft.isNew());
    OButton::setEnabledFaded(m_save, m_draft.canSave(working));
    // Room counts blank rows as well, unlike the number in the header, so the add field can go
    // while the header still shows fewer items than the limit.
    if (m_addField)
        m_addField->parentWidget()->setVisible(m_draft.hasRoom());
    // Applying sends the stored template, so with unsaved edits the card would get something other
    // than what is on screen.
    if (m_addToCard)
        OButton::setEnabledFaded(m_addToCard, !working && !changes);
    if (m_note) {
        m_note->setText(m_addedNote.value_or(QString()));
        m_note->setVisible(m_addedNote.has_value());
    }
    // The signal tells of a turn from unchanged to changed or back, so typing ten letters at the
    // end of a stored name gives one signal, not ten.
    if (changes != m_lastHasChanges) {
        m_lastHasChanges = changes;
        emit hasChangesChanged(changes);
    }
}

void ChecklistTemplateEditor::addFromField()
{
    // The field is emptied before the lines are added, so lines over the limit are not given back.
    // Focus returns for the next item only if refresh(), run through rebuildRows(), has left the
    // field showing.
    const QString typed = m_addField->toPlainText();
    {
        const QSignalBlocker quiet(m_addField);
        m_addField->clear();
    }
    m_draft.addLines(typed);
    rebuildRows();
    if (m_addField->parentWidget()->isVisible())
        m_addField->setFocus(Qt::OtherFocusReason);
}

void ChecklistTemplateEditor::close()
{
    // A draft stays new even after its template has been created, so cancelling and a successful
    // create both end in m_onCreated. Stored templates, or a new one without that callback, use
    // m_dismiss.
    if (m_onCreated && m_draft.isNew()) {
        m_onCreated();
        return;
    }
    if (m_dismiss)
        m_dismiss();
}

void ChecklistTemplateEditor::cancel()
{
    if (!m_draft.hasChanges()) {
        close();
        return;
    }
    // m_discard empties itself when the alert is destroyed, so a second call while one exists adds
    // no second question.
    if (m_discard)
        return;
    m_discard = OAlert::confirm(this, QStringLiteral("Discard your changes?"), QString(),
                                QStringLiteral("Discard changes"), OAlert::Role::Destructive, [this] { close(); },
                                QStringLiteral("Keep editing"));
}

QCoro::Task<void> ChecklistTemplateEditor::save()
{
    QPointer<ChecklistTemplateEditor> self(this);
    QPointer<CardChecklistStore> store(m_store);
    // save() is public, so the button's own condition is tested again here; without a store there
    // is nothing to save to.
    if (!store || !m_draft.canSave(store->isWorking()))
        co_return;
    if (m_draft.isNew()) {
        const QString name = ChecklistRules::normalizeTemplateName(m_draft.name);
        const QList<ChecklistTemplateItem> items = m_draft.cleanedItems();
        const CardChecklistStore::SaveTemplateResult result = co_await store->saveTemplate(name, items);
        // From here on members may be touched only once `self` is known to be alive. Anything but
        // Saved leaves the editor open with its edits, and a taken name is also reported through
        // the store, which is checked again because it may have gone during the wait.
        if (!self)
            co_return;
        if (std::holds_alternative<CardChecklistStore::Saved>(result))
            close();
        else if (std::holds_alternative<CardChecklistStore::NameTaken>(result) && store)
            store->setLastError(nameTaken);
        co_return;
    }
    // Copies taken before the wait belong to the coroutine and do not depend on the editor. An
    // unchanged name or list is passed as nothing: renaming alone gives a name and no items. If no
    // updated template comes back, the editor stays open with its edits.
    const ChecklistTemplate stored = *m_draft.stored();
    const std::optional<QString> name = m_draft.changedName();
    const std::optional<QList<ChecklistTemplateItem>> items = m_draft.changedItems();
    const std::optional<ChecklistTemplate> updated = co_await store->updateTemplate(stored, name, items);
    if (self && updated && m_dismiss)
        m_dismiss();
}

QCoro::Task<void> ChecklistTemplateEditor::addToCard()
{
    QPointer<ChecklistTemplateEditor> self(this);
    QPointer<CardChecklistStore> store(m_store);
    if (!store || !m_draft.stored())
        co_return;
    const ChecklistTemplate stored = *m_draft.stored();
    const CardChecklistStore::ApplyOutcome outcome = co_await store->applyTemplate(stored);
    // The number comes from the apply's own answer, not from counting the card's items, which a
    // realtime reload may change meanwhile.
    if (!self || !outcome.applied())
        co_return;
    // A gain of 0 gets its own sentence. The number fills %1 before the title fills %2, so a card
    // title that itself contains "%1" is shown as written.
    m_addedNote = outcome.gained > 0
        ? QStringLiteral(u"Added %1 to “%2”.").arg(outcome.gained).arg(m_cardTitle)
        : QStringLiteral("Everything is already on this card.");
    refresh();
}

void ChecklistTemplateEditor::confirmDelete()
{
    if (!m_draft.stored())
        return;
    if (m_deleteConfirmation)
        m_deleteConfirmation->reject();
    m_deleteConfirmation = new ChecklistTypedConfirmation(
        QStringLiteral(u"Delete “%1”?").arg(m_draft.stored()->name),
        QStringLiteral("Checklists already on cards stay as they are. Type delete to confirm."),
        QStringLiteral("Delete"), false, this);
    m_deleteConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_deleteConfirmation, &ChecklistTypedConfirmation::confirmed, this, [this] { deleteTemplate(); });
    m_deleteConfirmation->open();
}

QCoro::Task<void> ChecklistTemplateEditor::deleteTemplate()
{
    QPointer<ChecklistTemplateEditor> self(this);
    QPointer<CardChecklistStore> store(m_store);
    if (!store || !m_draft.stored())
        co_return;
    const ChecklistTemplate stored = *m_draft.stored();
    const bool deleted = co_await store->deleteTemplate(stored);
    // A failed deletion leaves the editor as it was. After a successful one close() ends in
    // m_dismiss, because a draft with a stored template is not new.
    if (self && deleted)
        close();
}
