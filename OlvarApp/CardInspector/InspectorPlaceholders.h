#pragma once

#include <QWidget>

class BoardsStore;

// The slot of a section that another part of the application fills: its upper-case title over
// a rounded box of fixed height, so that the layout does not jump when the real view arrives.
class SectionPlaceholder : public QWidget
{
    Q_OBJECT

public:
    SectionPlaceholder(const QString &title, int height, QWidget *parent = nullptr);
};

// A notice above the script while a share-link editor holds it, or while a newer script waits
// on this device; nothing at all otherwise.
class ScriptLockBanner : public QWidget
{
    Q_OBJECT

public:
    ScriptLockBanner(BoardsStore *store, QString cardID, QWidget *parent = nullptr);
    QString text() const;
    static const QString &pendingText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    BoardsStore *m_store;
    QString m_cardID;
    class QLabel *m_label;
};
