#pragma once

#include "OlvarCore/Model/CardSection.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class CardSectionsStore;
class QLabel;
class QListWidget;
class QPushButton;

// The user's card layout: every section in the user's order with a switch, drag to reorder,
// the store's last error for a few seconds, and "Reset to default". Changes go straight to the
// store, which every open card follows.
class CardSectionsSheet : public QFrame
{
    Q_OBJECT

public:
    CardSectionsSheet(CardSectionsStore *store, QList<CardSection> sections, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *errorLabel() const { return m_error; }
    // Hands the store the order after a drop of the rows at `from` onto `to`.
    void moveRows(const QSet<qint64> &from, qint64 to);
    void toggle(CardSection section, bool shown);
    void confirmReset();
    static void setErrorDuration(int milliseconds);

private:
    void rebuild();
    void showError();
    QList<CardSection> listed() const;

    QPointer<CardSectionsStore> m_store;
    QList<CardSection> m_sections;
    QLabel *m_header;
    QListWidget *m_list;
    QLabel *m_error;
    QPushButton *m_reset;
    QString m_shownError;
    bool m_moving = false;
};

// "Customize card" at the bottom of the section stack; opens the layout sheet as a popover.
class CustomizeCardButton : public QAbstractButton
{
    Q_OBJECT

public:
    CustomizeCardButton(CardSectionsStore *store, QList<CardSection> sections, QWidget *parent = nullptr);
    CardSectionsSheet *sheet() const { return m_sheet; }
    void openSheet();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CardSectionsStore> m_store;
    QList<CardSection> m_sections;
    QPointer<CardSectionsSheet> m_sheet;
};
