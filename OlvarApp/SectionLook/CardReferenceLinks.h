#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class CardDraftEditor;
class QVBoxLayout;

// The references section: one row per link (click the text to open it, the cross removes it) and
// "Add link", which asks for an address and an optional label.
class CardReferenceLinks : public QWidget
{
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl &)>;

    CardReferenceLinks(CardDraftEditor *editor, QWidget *parent = nullptr);

    // Where links open; the desktop's handler unless a test says otherwise.
    static void setUrlOpener(UrlOpener opener);
    // Opens a stored address when it is a web address; anything else is ignored.
    static bool openLink(const QString &url);
    // Opens a mail link built by the caller with QUrl; anything but a "mailto" link is ignored.
    static bool openMailLink(const QUrl &url);

    void addLink(const QString &typedURL, const QString &typedLabel);
    void removeLink(qsizetype index);
    // The "Add link" alert; returns once it closed.
    void startAddingLink();

private:
    void rebuild();

    CardDraftEditor *m_editor;
    QVBoxLayout *m_rows;
    QList<ReferenceLink> m_shown;
};

// One link: icon, label and address, remove button; hover lifts it.
class ReferenceRow : public QWidget
{
    Q_OBJECT

public:
    ReferenceRow(const ReferenceLink &link, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void openRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF textRect() const;

    ReferenceLink m_link;
    class QToolButton *m_remove;
};
