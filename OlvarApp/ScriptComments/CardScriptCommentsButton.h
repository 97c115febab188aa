#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>

#include <functional>

class AuthSession;
class CardFeaturesModel;
class CardScriptCommentsSheet;
class CardScriptCommentsStore;

// The capsule in the card inspector's header that counts the open comment threads and opens the
// "Comments" sheet. It shows only once the inspector's comments store of this very card has
// loaded, and never on a backend without comments.
class CardScriptCommentsButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Inputs
    {
        CardFeaturesModel *features = nullptr;
        std::function<PlannerCard()> card;
        AuthSession *session = nullptr; // none in some tests: the card's own rights then
        std::function<void(const QUrl &)> openURL;
    };

    explicit CardScriptCommentsButton(Inputs inputs, QWidget *parent = nullptr);

    // The features' comments store when it is this card's; nothing otherwise.
    CardScriptCommentsStore *store() const;
    CardScriptCommentsSheet *sheet() const;
    qint64 openCount() const;
    QString title() const;

    void openSheet();

    // The pill's size for a title, and where in the pill's rectangle the title is drawn.
    static QFont titleFont();
    static QSize sizeFor(const QString &title);
    static QRectF titleRect(const QRectF &pill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followStore();
    void refresh();

    Inputs m_inputs;
    QPointer<CardScriptCommentsStore> m_followed;
    QPointer<CardScriptCommentsSheet> m_sheet;
};
