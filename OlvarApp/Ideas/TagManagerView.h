/*
 * Declares the sheet's public actions, which its own buttons use and other code may call directly,
 * along with read access to its parts. The ask methods open a dialog that leads on to rename() or
 * remove(); the other actions go ahead without asking. State kept here is limited to the chosen
 * colour, the last rename error and the widgets, while the tags stay in the store.
 */
#pragma once

#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarUI/Components/OAlert.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class IdeasStore;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class QAbstractButton;

// The tag catalogue of saved ideas as a sheet: everyone sees the tags and their colours; those
// who may manage tags add, rename, recolour and delete them through the ideas store.
class TagManagerView : public QDialog
{
    Q_OBJECT

public:
    TagManagerView(IdeasStore *store, std::function<bool()> canManageTags, QWidget *parent = nullptr);

    QString newColor() const { return m_newColor; }
    std::optional<QString> tagError() const { return m_tagError; }
    QLineEdit *nameField() const { return m_newName; }
    QAbstractButton *addButton() const { return m_add; }
    OAlert *deleteDialog() const { return m_deleteDialog; }
    OAlert *renamePrompt() const { return m_renamePrompt; }
    bool showsManagement() const;

    void add();
    void pickNewColor(const QString &key);
    void recolor(const PlannerTag &tag, const QString &key);
    void askRename(const PlannerTag &tag);
    void rename(const PlannerTag &tag, const QString &text);
    void askDelete(const PlannerTag &tag);
    void remove(const PlannerTag &tag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refreshAdd();
    QWidget *colorRow(const QString &selection, const std::function<void(const QString &)> &picked, QWidget *parent);

    IdeasStore *m_store;
    // May be empty, which counts as no right; it is asked again when needed, not stored as an
    // answer.
    std::function<bool()> m_canManageTags;
    // Has to be one of TagManagerRules::colorKeys(), or the new-tag card opens with no swatch
    // ringed.
    QString m_newColor = QStringLiteral("amber");
    std::optional<QString> m_tagError;
    QLabel *m_error;
    // This and the four pointers after it are null when the sheet was built without the right to
    // manage tags.
    QWidget *m_newCard = nullptr;
    QWidget *m_newDot = nullptr;
    QWidget *m_newColors = nullptr;
    QLineEdit *m_newName = nullptr;
    QAbstractButton *m_add = nullptr;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    // Guarded, since the dialogs can be deleted before the sheet is.
    QPointer<OAlert> m_deleteDialog;
    QPointer<OAlert> m_renamePrompt;
};
