#pragma once

#include "OlvarCore/Model/PlannerTag.h"

#include <QWidget>

#include <functional>

class CardDraftEditor;
class OFlowLayout;
class QLineEdit;
class QMenu;
class QPushButton;

// A card's content types and saved tags as chips in one wrapping flow. Type chips remove their
// type; the add menu offers the board's types and a field for a new one. Every tag chip opens
// the tag picker, which allows at most 12 saved tags. It edits the draft only.
class CardTaxonomyRow : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::function<QList<QString>()> typeSuggestions;
        std::function<QList<PlannerTag>()> tagCatalog;
        bool showsTypes = true;
        bool showsTags = true;
    };

    CardTaxonomyRow(CardDraftEditor *editor, Inputs inputs, QWidget *parent = nullptr);

    // The menus as they are built when opened.
    QMenu *buildTypeMenu();
    QMenu *buildTagPicker();
    bool isAddingType() const { return m_addingType; }
    QLineEdit *newTypeField() const { return m_newType; }
    void startNewType();
    void commitNewType();
    void cancelNewType();
    QList<QString> availableTypeSuggestions() const;

private:
    void rebuild();

    CardDraftEditor *m_editor;
    Inputs m_inputs;
    QWidget *m_flowHost;
    OFlowLayout *m_flow;
    QWidget *m_field;
    QLineEdit *m_newType;
    QPushButton *m_addType;
    bool m_addingType = false;
    QList<QString> m_shownTypes;
    QList<QString> m_shownTags;
};
