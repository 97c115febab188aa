#pragma once

#include "OlvarCore/Model/PlannerTag.h"

#include <QStringList>
#include <QWidget>

class OChipButton;
class OFlowLayout;
class QMenu;

// Which catalogue tags an item carries: the chosen tags as chips, then one menu button that lists
// every tag with a tick, keeps to the per-item limit and can clear the choice. Every change is
// applied and reported as the whole new id list.
class SavedTagsEditor : public QWidget
{
    Q_OBJECT

public:
    SavedTagsEditor(const QList<PlannerTag> &catalog, const QStringList &selectedIds, QWidget *parent = nullptr);

    void setCatalog(const QList<PlannerTag> &catalog);
    void setSelectedIds(const QStringList &ids);
    const QStringList &selectedIds() const { return m_selected; }
    // The menu as it is built when opened.
    QMenu *buildMenu();
    OChipButton *menuButton() const { return m_button; }

signals:
    void selectedIdsEdited(const QStringList &ids);

private:
    void rebuild();
    void write(const QStringList &ids);

    QList<PlannerTag> m_catalog;
    QStringList m_selected;
    OFlowLayout *m_flow;
    OChipButton *m_button;
    QList<QWidget *> m_chips;
};
