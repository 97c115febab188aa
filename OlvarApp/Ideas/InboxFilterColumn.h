#pragma once

#include <QWidget>

class IdeasStore;
class InboxRowButton;
class QLineEdit;
class QAbstractButton;
class QVBoxLayout;

// The inbox's left column: the search capsule, the five filters with their counts, the platform
// group (only when some idea has a platform) and the tag group with "Manage tags…". It writes the
// store's filter fields straight away.
class InboxFilterColumn : public QWidget
{
    Q_OBJECT

public:
    explicit InboxFilterColumn(IdeasStore *store, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearButton() const { return m_clear; }
    // Rows by their text, for the group they sit in.
    InboxRowButton *filterRow(const QString &title) const;
    InboxRowButton *platformRow(const QString &label) const;
    InboxRowButton *tagRow(const QString &name) const;
    bool showsPlatformGroup() const;
    void refresh();
    // After a keystroke in the search only the field and the filters' counts change: the rows
    // stay as they are.
    void refreshSearch();

signals:
    void manageTagsRequested();

private:
    void showSearch();
    InboxRowButton *rowIn(const QString &group, const QString &text) const;

    IdeasStore *m_store;
    QLineEdit *m_search;
    QAbstractButton *m_clear;
    QWidget *m_groups;
    QVBoxLayout *m_groupsLayout;
};
