#pragma once

#include <QPointer>
#include <QWidget>

class CardScriptCommentsSheet;
class CardScriptCommentsStore;
class QMenu;
class QVBoxLayout;

// The share box's content: the public link of the script, what visitors may do with it, who opened
// and edited through it, and the people who edit through it. Built again from the store whenever
// the share, its editors or its saving change; a tap asks the sheet, which confirms and calls the
// store. Until one read of the share has succeeded, a failed read offers nothing that changes it.
class ShareLinkPanel : public QWidget
{
    Q_OBJECT

public:
    ShareLinkPanel(CardScriptCommentsStore *store, CardScriptCommentsSheet *sheet, QWidget *parent = nullptr);

    void rebuild();
    // The menus as they are when opened; built on demand, so tests can read them.
    QMenu *accessMenu();
    QMenu *shareMenu();
    // The texts shown, top to bottom; for tests and for a glance at the state.
    QStringList shownTexts() const;

private:
    void fill(QVBoxLayout *column);
    void addSharedState();
    void addNotSharedState();
    void addEditors();
    QMenu *menu(const QString &name);

    QPointer<CardScriptCommentsStore> m_store;
    CardScriptCommentsSheet *m_sheet;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};
