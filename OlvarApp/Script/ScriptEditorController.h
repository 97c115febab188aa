#pragma once

#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarCore/Script/InlineMarks.h"
#include "OlvarCore/Script/ScriptRawBlockEditing.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QObject>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QTextBlock;
class QTextDocument;
class ScriptHighlighter;
class ScriptPendingMarks;
class ScriptPlaceholderObject;
class ScriptTextView;

// The one object behind a script editor: it owns the text, so that every view of it (the card's
// field, the card window, focus mode) shows the same text, caret and undo history. Typing commits
// HTML 250 ms after the last change; commands and the end of editing commit at once. Main thread.
class ScriptEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 activeMarks READ activeMarksRaw NOTIFY activeMarksChanged)
    Q_PROPERTY(bool isUploadingImage READ isUploadingImage WRITE setUploadingImage NOTIFY isUploadingImageChanged)

public:
    static constexpr int commitDelayMs = 250;

    explicit ScriptEditorController(QObject *parent = nullptr);
    ~ScriptEditorController() override;

    QTextDocument *document() const { return m_document; }
    // The view whose caret the commands act on: the newest one shown.
    ScriptTextView *textView() const;
    void setTextView(ScriptTextView *view);
    void addView(ScriptTextView *view);
    // The caret and selection the commands act on: the view's, or the controller's own without one.
    QTextCursor cursor() const;
    void setCursor(const QTextCursor &cursor);

    // Receives every committed HTML.
    std::function<void(const QString &)> onHTMLChange;

    // The host's HTML: the text is replaced unless it is the echo of this editor's own commit,
    // or the user is typing in it.
    void setHTML(const QString &html);
    // Replaces the text whatever is being typed (a restored version); the undo history restarts.
    void reload(const QString &html);
    const std::optional<QString> &lastLoadedHTML() const { return m_lastLoadedHTML; }

    double scale() const { return m_scale; }
    // A new reading scale commits what was typed, then rebuilds the text at the new size.
    void setScale(double scale);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    void commitHTML();
    bool hasPendingCommit() const { return m_commitTimer.isActive(); }
    // Every controller alive that still holds typing not yet committed commits it now.
    static void commitAllPending();

    InlineMarks activeMarks() const { return m_activeMarks; }
    qint64 activeMarksRaw() const { return m_activeMarks.rawValue; }
    void refreshActiveMarks();

    bool isUploadingImage() const { return m_uploading; }
    void setUploadingImage(bool uploading);

    // Commands; each is one undo step and commits at once.
    void toggleMark(InlineMarks mark);
    void setBlockStyle(ScriptText::BlockStyle style);
    void setStyle(const QString &property, const std::optional<QString> &value);
    std::optional<QString> styleValue(const QString &property) const;
    void insertDivider();
    void insertImageFigure(const QString &html, const QImage &preview = {});
    // Ticks or unticks the to-do box of the block at a position; false when it has none.
    bool toggleCheckbox(int blockPosition);
    // Return in a list: continues or ends the list. False leaves the key to the editor.
    bool handleReturn(QTextCursor cursor);

    // The edit rules around placeholders for replacing [from, from + length) by `replacement`.
    // True when the caller should make the edit itself; otherwise the rule has acted (an
    // insertion padded with line breaks) or refused it with a beep.
    bool gateEdit(qsizetype from, qsizetype length, const QString &replacement, bool composing);
    // Undo and redo may take placeholders away and bring them back: they are the user's own steps.
    void undo();
    void redo();
    int beepCount() const { return m_beeps; }

    // Previews of image figures by image URL, from the run's shared picture memory.
    QPixmap preview(const QUrl &url) const;
    void applyImagePreview(const QImage &image, const QUrl &url);
    // How a figure's picture is read: the media host through the application's network client.
    // Without one the figures keep their chips.
    using PreviewFetch = std::function<QCoro::Task<QByteArray>(QUrl)>;
    void setPreviewFetch(PreviewFetch fetch);
    const PreviewFetch &previewFetch() const { return m_previewFetch; }
    // Starts one download for each figure address not yet shown; called after every load.
    void refreshImagePreviews();
    bool isLoadingPreview(const QUrl &url) const { return m_previewTasks.contains(url); }
    static constexpr qint64 previewByteLimit = 4'194'304;
    static constexpr int previewTimeoutMs = 30000;

    // The image-input slot that the upload coordinator holds while it owns the editor's images.
    std::function<bool(const QString &file, const QByteArray &data)> imageInputHandler;
    std::function<void(const QString &message)> imageInputErrorHandler;
    std::function<void()> cancelImageInput;
    std::optional<QUuid> imageInputOwner;

signals:
    void activeMarksChanged();
    void isUploadingImageChanged();
    void committed(const QString &html);
    void reloaded();
    // A figure's download ended, with its preview shown or its chip kept.
    void previewFinished(const QUrl &url);

private:
    void onContentsChange(int from, int removed, int added);
    void writeAllMarks();
    void finishLayout();
    void load(const QString &html);
    void beep();
    void previewSettled(const QUrl &url, const QImage &image);
    // Lays out again the figures of the address, now that its preview is kept.
    void showPreview(const QUrl &url);
    static QCoro::Task<void> loadPreview(QPointer<ScriptEditorController> self, PreviewFetch fetch, QUrl url);
    void rebuildBlock(QTextCursor &cursor, const QTextBlock &block, ScriptText::BlockStyle style, qint64 number);

    QTextDocument *m_document;
    ScriptPlaceholderObject *m_placeholders;
    ScriptPendingMarks *m_marks;
    ScriptHighlighter *m_highlighter;
    QPointer<ScriptTextView> m_textView;
    // Every view showing the text, so that none outlives the document it draws.
    QList<QPointer<ScriptTextView>> m_views;
    QTextCursor m_cursor;
    std::optional<QString> m_lastLoadedHTML;
    double m_scale = 1.0;
    bool m_editing = false;
    bool m_loading = false;
    bool m_undoing = false;
    bool m_uploading = false;
    InlineMarks m_activeMarks;
    QTimer m_commitTimer;
    int m_placeholderCount = 0;
    int m_beeps = 0;
    PreviewFetch m_previewFetch;
    QSet<QUrl> m_previewTasks;
};
