#pragma once

#include "OlvarCore/Model/CardSection.h"

#include <QPointer>
#include <QWidget>

class CardDraftEditor;
class CopyPostButton;
class GrowingTextEdit;
class QLabel;

// Whether "Copied" shows: one per inspector, shared by its post boxes.
class CopiedPostFlag : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool isCopied() const { return m_copied; }
    void setCopied(bool copied)
    {
        m_copied = copied;
        emit changed();
    }
    static CopiedPostFlag *of(QObject *inspectorState);

signals:
    void changed();

private:
    bool m_copied = false;
};

// The "Post" box: the caption and hashtags editors of one run of neighbouring sections, the
// hashtag count and "Copy post", which copies both texts whichever of them the box shows.
class CardPostGroup : public QWidget
{
    Q_OBJECT

public:
    CardPostGroup(CardDraftEditor *editor, const QList<CardSection> &sections, QWidget *parent = nullptr);

    GrowingTextEdit *captionField() const { return m_caption; }
    GrowingTextEdit *hashtagsField() const { return m_hashtags; }
    CopyPostButton *copyButton() const { return m_copy; }
    // Puts caption and hashtags on the clipboard; false when both are blank.
    bool copyPost();

    // How long "Copied" stays; shorter in tests.
    static void setCopiedDuration(int milliseconds);

private:
    void refresh();

    CardDraftEditor *m_editor;
    QWidget *m_box;
    QPointer<GrowingTextEdit> m_caption;
    QPointer<GrowingTextEdit> m_hashtags;
    QPointer<QLabel> m_count;
    CopyPostButton *m_copy;
};
