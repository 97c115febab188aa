#pragma once

#include "OlvarApp/Ideas/IdeaEditRules.h"

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Components/OAlert.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class IdeaTagsPill;
class IdeasStore;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QAbstractButton;

// The side panel in which one saved idea is edited: title, note, platform and tags are copies
// until "Save"; promoting, archiving and deleting act at once and close the panel. The host
// builds a fresh panel for another idea and hears of unsaved edits through `dirtyChanged`.
class IdeaDetailInspector : public QWidget
{
    Q_OBJECT

public:
    IdeaDetailInspector(IdeasStore *store, const PlannerIdea &idea, std::optional<QString> boardID,
                        std::function<bool()> canManageTags, QWidget *parent = nullptr);
    ~IdeaDetailInspector() override;

    const PlannerIdea &idea() const { return m_idea; }
    const IdeaEditRules::IdeaEdits &edits() const { return m_edits; }
    bool hasChanges() const { return m_edits.differsFrom(m_idea); }
    std::optional<QString> actionFailed() const { return m_actionFailed; }
    bool isWorking() const { return m_working; }

    void setTitle(const QString &title);
    void setNote(const QString &note);
    void setPlatform(std::optional<ContentPlatform> platform);
    void toggleTag(const QString &id);
    void clearTags();

    void save();
    void cancel();
    void discardChanges();
    void toggleArchived();
    void deleteIdea();
    void addToBoard();
    void openLink();

    OAlert *discardDialog() const { return m_discardDialog; }
    QLineEdit *titleField() const { return m_title; }

signals:
    void closeRequested();
    void dirtyChanged(bool dirty);
    void manageTagsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildTagMenu();
    void refreshDirty();
    void refreshControls();
    void setActionFailed(std::optional<QString> text);
    void closeIfIdeaGone();

    IdeasStore *m_store;
    PlannerIdea m_idea;
    std::optional<QString> m_boardID;
    std::function<bool()> m_canManageTags;
    IdeaEditRules::IdeaEdits m_edits;
    bool m_working = false;
    bool m_lastDirty = false;
    std::optional<QString> m_actionFailed;

    QLineEdit *m_title;
    QPlainTextEdit *m_note;
    QToolButton *m_platform;
    IdeaTagsPill *m_tags;
    QAbstractButton *m_addToBoard = nullptr;
    QLabel *m_error;
    QPointer<OAlert> m_discardDialog;
};
