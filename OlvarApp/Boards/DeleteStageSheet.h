#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class BoardsStore;
class QAbstractButton;
class QComboBox;
class QLabel;

// Confirms deleting a custom stage: how many cards sit in it and which stage receives them. On
// "Delete" it closes at once and leaves the deletion to the store.
class DeleteStageSheet : public QDialog
{
    Q_OBJECT

public:
    DeleteStageSheet(BoardsStore *store, const PipelineStageOverride &stage, QWidget *parent = nullptr);

    std::optional<CardStatus> fallbackKey() const { return m_fallbackKey; }
    void setFallbackKey(const std::optional<CardStatus> &key);
    qsizetype cardCount() const;
    QComboBox *picker() const { return m_picker; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QString countText() const;
    void confirm();

private:
    void refresh();

    QPointer<BoardsStore> m_store;
    PipelineStageOverride m_stage;
    std::optional<CardStatus> m_fallbackKey;
    QLabel *m_count;
    QLabel *m_pickerLabel;
    QComboBox *m_picker;
    QAbstractButton *m_delete;
};
