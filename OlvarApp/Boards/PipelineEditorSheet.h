#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QDialog>
#include <QPointer>

class BoardsStore;
class QListWidget;

// The active board's stages, built-in and custom, visible and hidden, in pipeline order: colour,
// icon, name and visibility per stage, deletion of custom stages, reordering by dragging, and new
// stages. Every change is one store call; the list follows the store, rollbacks included.
class PipelineEditorSheet : public QDialog
{
    Q_OBJECT

public:
    explicit PipelineEditorSheet(BoardsStore *store, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // The row order after a drag: sent to the store as the whole key list.
    void reorder(const QSet<int> &offsets, int destination);
    void openNewStage();
    void openRename(const PipelineStageOverride &stage);
    void openDelete(const PipelineStageOverride &stage);
    QDialog *openSheet() const { return m_sheet; }

private:
    void rebuild();
    QWidget *makeRow(const PipelineStageOverride &stage);
    void rowsMoved();
    void present(QDialog *sheet);

    QPointer<BoardsStore> m_store;
    QListWidget *m_list;
    QList<CardStatus> m_shownKeys;
    QPointer<QDialog> m_sheet;
};

// Names a new stage and gives it a colour and an icon.
class NewStageSheet : public QDialog
{
    Q_OBJECT

public:
    explicit NewStageSheet(QWidget *parent = nullptr);

    QString label() const;
    QString colorKey() const { return m_colorKey; }
    QString iconName() const { return m_iconName; }
    void setLabel(const QString &label);
    void chooseColor(const QString &key);
    void chooseIcon(const QString &name);
    bool canAdd() const;
    void add();

signals:
    void addRequested(const QString &label, const QString &colorKey, const QString &iconName);

private:
    void refresh();

    class QLineEdit *m_name;
    class QAbstractButton *m_add;
    QList<QAbstractButton *> m_swatches;
    QList<QAbstractButton *> m_icons;
    QString m_colorKey = QStringLiteral("blue");
    QString m_iconName = QStringLiteral("Flag");
};

// Renames a stage; "Save" waits for a name that is not blank.
class RenameStageSheet : public QDialog
{
    Q_OBJECT

public:
    RenameStageSheet(const QString &current, QWidget *parent = nullptr);

    void setText(const QString &text);
    bool canSave() const;
    void save();

signals:
    void saveRequested(const QString &label);

private:
    class QLineEdit *m_name;
    class QAbstractButton *m_save;
};
