#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerIdea.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class IdeaVoiceTake;
class IdeasStore;
class SavedVoiceRecorder;
class OFlowLayout;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QWidget;

// The "New idea" sheet: a title, an optional note, platform and up to twelve tags (a tag can be
// created inline by those who may manage tags), saved through the ideas store in one pass. It
// keeps nothing once closed.
class AddIdeaSheet : public QDialog
{
    Q_OBJECT

public:
    // Without a recorder, the sheet records from the microphone.
    AddIdeaSheet(IdeasStore *store, std::function<bool()> canManageTags, QWidget *parent = nullptr,
                 SavedVoiceRecorder *recorder = nullptr);

    QString title() const;
    std::optional<ContentPlatform> platform() const { return m_platform; }
    // In pick order, so the idea's first tags are the ones picked first.
    const QList<QString> &pickedTagIDs() const { return m_picked; }
    bool isSaving() const { return m_saving; }
    bool saveFailed() const { return m_saveFailed; }
    bool isCreatingTag() const { return m_creatingTag; }
    bool canSave() const;
    IdeaVoiceTake *voice() const { return m_voice; }
    // The idea a first Save created, when its voice note is still to be attached.
    const std::optional<PlannerIdea> &createdIdea() const { return m_created; }

    void setPlatform(std::optional<ContentPlatform> platform);
    void toggleTag(const QString &id);
    void createTag();
    void save();

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *noteField() const { return m_note; }
    QLineEdit *newTagField() const { return m_newTag; }
    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *tagChip(const QString &id) const;
    QAbstractButton *createTagButton() const { return m_createTagButton; }

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildChips();
    void refresh();

    IdeasStore *m_store;
    std::function<bool()> m_canManageTags;
    std::optional<ContentPlatform> m_platform;
    QList<QString> m_picked;
    bool m_saving = false;
    bool m_saveFailed = false;
    bool m_creatingTag = false;
    std::optional<PlannerIdea> m_created;
    IdeaVoiceTake *m_voice;

    QLabel *m_error;
    QLineEdit *m_title;
    QPlainTextEdit *m_note;
    QToolButton *m_platformPill;
    QWidget *m_chips;
    OFlowLayout *m_flow;
    QWidget *m_createRow = nullptr;
    QLineEdit *m_newTag = nullptr;
    QAbstractButton *m_createTagButton = nullptr;
    QAbstractButton *m_save;
};
