/*
 * Shows a list of types as chips and lets the user remove them, pick suggestions from a menu or
 * type a new name. User edits end in write, which stores the new list, rebuilds the chips and
 * emits it; setTypes does the same without the signal, so an owner can push a list in without
 * hearing it back. Additions go through PlannerTaxonomy, and a result equal to the current list
 * counts as no change. The chips are made anew on each rebuild, while the menu button lives on and
 * stays last.
 */
#include "OlvarUI/Components/BoardTypesEditor.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

BoardTypesEditor::BoardTypesEditor(const QStringList &types, const QStringList &suggestions, QWidget *parent)
    : QWidget(parent)
    , m_types(types)
    , m_suggestions(suggestions)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *flowHost = new QWidget(this);
    m_flow = new OFlowLayout(6, flowHost);
    column->addWidget(flowHost);

    OChip::Look addLook;
    addLook.symbol = QStringLiteral("plus");
    addLook.text = QStringLiteral("Add type");
    addLook.fill = OColors::surface;
    addLook.dashed = true;
    m_menuButton = new OChipButton(addLook, flowHost);
    // The menu is built afresh for each click, so it offers the suggestions unused at that moment,
    // and it deletes itself on closing.
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });

    auto *rowContent = new QWidget(this);
    auto *row = new QHBoxLayout(rowContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_field = new QLineEdit(rowContent);
    m_field->setPlaceholderText(QStringLiteral("New type"));
    m_field->setAccessibleName(QStringLiteral("New type"));
    m_field->setFont(OFont::callout());
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    OCapsuleButton::Look addButton;
    addButton.font = OFont::system(12, QFont::DemiBold);
    addButton.fill.reset();
    addButton.foreground = OColors::ink;
    addButton.paddingX = 4;
    addButton.paddingY = 2;
    addButton.disabledOpacity = 0.4;
    m_add = new OCapsuleButton(QStringLiteral("Add"), addButton, rowContent);
    OSymbolButton::Look cancelLook;
    cancelLook.symbol = QStringLiteral("xmark.circle.fill");
    cancelLook.symbolSize = 16;
    cancelLook.tint = OColors::inkTertiary;
    m_cancel = new OSymbolButton(cancelLook, rowContent);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    row->addWidget(m_cancel);
    m_row = new OFieldFrame(rowContent, QMargins(10, 7, 10, 7), 12, this);
    // The frame wraps rowContent rather than the field itself, so this filter is what lets it see
    // the field's own events.
    m_field->installEventFilter(m_row);
    // An explicit hide, which is also the state that isAddingCustomType reads.
    m_row->hide();
    column->addWidget(m_row);

    connect(m_field, &QLineEdit::returnPressed, this, &BoardTypesEditor::commit);
    connect(m_add, &QAbstractButton::clicked, this, &BoardTypesEditor::commit);
    connect(m_cancel, &QAbstractButton::clicked, this, &BoardTypesEditor::cancel);
    // This governs the button alone; Return in the field reaches commit even while Add is
    // disabled.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_add->setEnabled(!UnicodeText::isBlank(text)); });
    auto recolour = [this] {
        QPalette p = m_field->palette();
        p.setColor(QPalette::Text, oColor(OColors::ink));
        p.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
        m_field->setPalette(p);
    };
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    recolour();
    // The empty field has not emitted textChanged yet, so the button's first state is set by hand.
    m_add->setEnabled(false);
    rebuild();
}

void BoardTypesEditor::setTypes(const QStringList &types)
{
    m_types = types;
    rebuild();
}

// Keeps the order of the suggestions and compares without regard to case: with the suggestions
// Video and Blog and the type video in use, Blog alone is left.
QStringList BoardTypesEditor::availableSuggestions() const
{
    QStringList out;
    for (const QString &suggestion : m_suggestions) {
        const bool used = std::any_of(m_types.cbegin(), m_types.cend(), [&suggestion](const QString &type) {
            return QString::compare(type, suggestion, Qt::CaseInsensitive) == 0;
        });
        if (!used)
            out << suggestion;
    }
    return out;
}

// The list is stored before the signal goes out, so a listener that reads types() already sees the
// new one. A listener may answer with setTypes: that costs a second rebuild but does not loop,
// since setTypes emits nothing.
void BoardTypesEditor::write(const QStringList &types)
{
    m_types = types;
    rebuild();
    emit typesEdited(types);
}

void BoardTypesEditor::rebuild()
{
    for (OChipButton *chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        delete chip;
    }
    m_chips.clear();
    // Taken out and added again after the new chips, because the layout appends and the button has
    // to come last.
    m_flow->removeWidget(m_menuButton);
    QWidget *host = m_menuButton->parentWidget();
    for (const QString &type : std::as_const(m_types)) {
        OChip::Look look;
        look.text = type;
        look.symbol = QStringLiteral("xmark");
        look.symbolSize = 8;
        look.trailingSymbol = true;
        look.fill = OColors::surface;
        auto *chip = new OChipButton(look, host);
        chip->setAccessibleName(QStringLiteral("Remove ") + type + QStringLiteral(" type"));
        // Works on the list as it stands at the click and removes exact matches, so case counts
        // here, unlike in availableSuggestions.
        connect(chip, &QAbstractButton::clicked, this, [this, type] {
            QStringList rest = m_types;
            rest.removeAll(type);
            write(rest);
        });
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        chip->show();
        m_chips << chip;
        m_flow->addWidget(chip);
    }
    m_flow->addWidget(m_menuButton);
    // A different number of chips can need a different number of rows, so both the host and the
    // editor announce that their size needs may have changed.
    host->updateGeometry();
    updateGeometry();
}

// The menu is a child of the editor and does not delete itself unless the caller arranges it, as
// the click handler does.
QMenu *BoardTypesEditor::buildMenu()
{
    auto *menu = new QMenu(this);
    const QStringList available = availableSuggestions();
    for (const QString &suggestion : available) {
        QAction *action = menu->addAction(MenuText::asTyped(suggestion));
        // Captures the suggestion itself, so the stored name does not depend on how the menu
        // displays it. The current types are read when the action fires, not when the menu is
        // built.
        connect(action, &QAction::triggered, this, [this, suggestion] {
            const QStringList next = PlannerTaxonomy::addingBoardType(suggestion, m_types);
            if (next != m_types)
                write(next);
        });
    }
    if (!available.isEmpty())
        menu->addSeparator();
    QAction *custom
        = menu->addAction(Symbols::icon(QStringLiteral("plus"), oColor(OColors::ink)), QStringLiteral("New Type…"));
    connect(custom, &QAction::triggered, this, &BoardTypesEditor::openNewTypeField);
    return menu;
}

// isHidden reports the row's own flag, so the answer holds even while the editor or its window is
// not on screen; isVisible would be false then.
bool BoardTypesEditor::isAddingCustomType() const
{
    return !m_row->isHidden();
}

void BoardTypesEditor::openNewTypeField()
{
    m_row->show();
    // Focus once the row is on screen.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void BoardTypesEditor::commit()
{
    const QStringList next = PlannerTaxonomy::addingBoardType(m_field->text(), m_types);
    if (next == m_types)
        return; // nothing new: the row stays open as typed
    // The field is emptied and the row hidden before write, so listeners to typesEdited find the
    // editor already closed for input. Clearing also disables Add through textChanged.
    m_field->clear();
    m_row->hide();
    write(next);
}

// Drops the typed text and leaves the types alone, so no signal is emitted.
void BoardTypesEditor::cancel()
{
    m_field->clear();
    m_row->hide();
}
