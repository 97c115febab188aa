/*
 * Shows the selected tags as chips followed by a button whose menu changes the selection. Menu
 * choices go through write(), which stores the new ids, rebuilds the chips and then emits the
 * signal. The setters rebuild without emitting, so a caller can pass in new data without hearing
 * it back.
 */
#include "OlvarUI/Components/SavedTagsEditor.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QMenu>

namespace {
// Applied here by disabling menu entries; a longer list given to setSelectedIds() is stored as it
// is.
constexpr int limit = 12;

} // namespace

SavedTagsEditor::SavedTagsEditor(const QList<PlannerTag> &catalog, const QStringList &selectedIds, QWidget *parent)
    : QWidget(parent)
    , m_catalog(catalog)
    , m_selected(selectedIds)
    , m_flow(new OFlowLayout(6, this))
    , m_button(new OChipButton({}, this))
{
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // Built anew at each click so that it matches the current catalogue and selection, and
        // deleted on closing, or old menus would pile up as children of the editor.
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
    rebuild();
}

void SavedTagsEditor::setCatalog(const QList<PlannerTag> &catalog)
{
    m_catalog = catalog;
    rebuild();
}

void SavedTagsEditor::setSelectedIds(const QStringList &ids)
{
    m_selected = ids;
    rebuild();
}

void SavedTagsEditor::write(const QStringList &ids)
{
    m_selected = ids;
    rebuild();
    emit selectedIdsEdited(ids);
}

void SavedTagsEditor::rebuild()
{
    for (QWidget *chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        delete chip;
    }
    m_chips.clear();
    // The button is taken out and added again after the chips, which keeps it last in the flow.
    m_flow->removeWidget(m_button);
    for (const PlannerTag &tag : PlannerTaxonomy::resolveSavedTags(m_selected, m_catalog)) {
        auto *chip = new TagChip(tag.name, tag.color, false, this);
        m_chips << chip;
        m_flow->addWidget(chip);
    }
    OChip::Look look;
    // Judged by the stored ids, not by the chips that were made from them.
    const bool empty = m_selected.isEmpty();
    look.symbol = empty ? QStringLiteral("plus") : QStringLiteral("pencil");
    look.text = empty ? QStringLiteral("Add tag") : QStringLiteral("Change");
    look.font = OFont::caption();
    look.fill = OColors::surface;
    look.dashed = true;
    m_button->setLook(look);
    m_button->setAccessibleName(look.text);
    m_flow->addWidget(m_button);
    updateGeometry();
}

QMenu *SavedTagsEditor::buildMenu()
{
    auto *menu = new QMenu(this);
    const QColor ink = oColor(OColors::ink);
    if (m_catalog.isEmpty()) {
        menu->addAction(QStringLiteral("No tags available"))->setEnabled(false);
    } else {
        for (const PlannerTag &tag : std::as_const(m_catalog)) {
            const bool chosen = m_selected.contains(tag.id);
            QAction *action
                = menu->addAction(Symbols::icon(chosen ? QStringLiteral("checkmark") : QStringLiteral("circle"), ink),
                                  MenuText::asTyped(tag.name));
            // At the limit the chosen tags stay enabled, so that one can be removed to make room
            // for another.
            action->setEnabled(chosen || m_selected.size() < limit);
            // The id is copied because the catalogue may be replaced while the menu is open. The
            // selection is read only when the action fires.
            const QString id = tag.id;
            connect(action, &QAction::triggered, this,
                    [this, id] { write(PlannerTaxonomy::togglingSavedTag(id, m_selected)); });
        }
        if (m_selected.size() >= limit) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("Up to %1 tags").arg(limit))->setEnabled(false);
        }
    }
    // Kept outside the catalogue branch, so a selection can be cleared even when the catalogue is
    // empty.
    if (!m_selected.isEmpty()) {
        menu->addSeparator();
        QAction *clear = menu->addAction(Symbols::icon(QStringLiteral("xmark.circle"), oColor(OColors::priorityHigh)),
                                         QStringLiteral("Clear tags"));
        connect(clear, &QAction::triggered, this, [this] { write({}); });
    }
    return menu;
}
