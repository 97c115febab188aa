#pragma once

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarCore/Model/LivePost.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>

class OSymbolButton;
class Sparkline;
class QLabel;

// The post's label with an arrow; the whole width opens the post.
class PostLinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    PostLinkButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One number of a post: its symbol and title in capitals over the compact count.
class LivePostNumberCell : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Views, Likes, Comments };
    LivePostNumberCell(Kind kind, const std::optional<qint64> &count, QWidget *parent = nullptr);
    QString countText() const;

private:
    QLabel *m_count;
};

// One link of a card's published posts: platform, label that opens it, remove (for editors), the
// numbers with the daily views line, and the status line.
class LivePostRow : public InspectorBox
{
    Q_OBJECT

public:
    struct Inputs
    {
        LivePost post;
        QList<LivePostSnapshot> snapshots;
        bool canEdit = false;
        bool isRemoving = false;
        QDateTime now;
    };

    explicit LivePostRow(Inputs inputs, QWidget *parent = nullptr);

    const LivePost &post() const { return m_inputs.post; }
    PostLinkButton *linkButton() const { return m_link; }
    // Absent for viewers and while the post is being removed.
    OSymbolButton *removeButton() const { return m_remove; }
    QWidget *numbers() const { return m_numbers; }
    QList<LivePostNumberCell *> cells() const;
    Sparkline *sparkline() const { return m_sparkline; }
    QLabel *historyCaption() const { return m_caption; }
    QLabel *statusLabel() const { return m_status; }

signals:
    void openRequested(const QString &url);
    void removeRequested(const LivePost &post);

private:
    Inputs m_inputs;
    PostLinkButton *m_link;
    OSymbolButton *m_remove = nullptr;
    QWidget *m_numbers = nullptr;
    Sparkline *m_sparkline = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_status = nullptr;
};
