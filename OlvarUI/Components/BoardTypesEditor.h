#pragma once

#include <QStringList>
#include <QWidget>

class OChipButton;
class OCapsuleButton;
class OFlowLayout;
class OSymbolButton;
class QLineEdit;
class QMenu;

// An item's board types as removable chips, an "Add type" menu of the suggestions not yet used
// and an inline field for a new name. Names are stored trimmed, lower-cased and unique ignoring
// case; every change is applied and reported as the whole new list.
class BoardTypesEditor : public QWidget
{
    Q_OBJECT

public:
    BoardTypesEditor(const QStringList &types, const QStringList &suggestions, QWidget *parent = nullptr);

    const QStringList &types() const { return m_types; }
    void setTypes(const QStringList &types);
    QStringList availableSuggestions() const;
    QMenu *buildMenu();
    bool isAddingCustomType() const;
    void openNewTypeField();
    QLineEdit *newTypeField() const { return m_field; }
    OCapsuleButton *newTypeAddButton() const { return m_add; }
    QList<OChipButton *> typeChips() const { return m_chips; }

signals:
    void typesEdited(const QStringList &types);

private:
    void rebuild();
    void write(const QStringList &types);
    void commit();
    void cancel();

    QStringList m_types;
    QStringList m_suggestions;
    OFlowLayout *m_flow;
    OChipButton *m_menuButton;
    QList<OChipButton *> m_chips;
    QWidget *m_row;
    QLineEdit *m_field;
    OCapsuleButton *m_add;
    OSymbolButton *m_cancel;
};
