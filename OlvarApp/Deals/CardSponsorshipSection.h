#pragma once

#include "OlvarApp/Deals/DealSectionRules.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarData/Rows/WriteOutcome.h"
#include "OlvarUI/Components/OAlert.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>

class CardDealStore;
class CardFeaturesModel;
class CommitField;
class DealMoneyBlock;
class DeliverableRow;
class OButton;
class OptionalDayField;
class OSymbolButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

// A card's brand deal: the "Add sponsorship" entry and form, then the deal block with brand,
// contact, dates, deliverables, notes and (for those who may see money) the fee and payment. It
// reads and changes only the inspector's deal store of the card it shows.
class CardSponsorshipSection : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        CardFeaturesModel *features = nullptr;
        std::function<PlannerCard()> card;
        // The user's rights on the card, worked out anew on every drawing.
        std::function<CardFeatureAccess()> access;
        // The base of the product's web pages, where invoices are made.
        std::function<QUrl()> invoiceBase;
    };

    explicit CardSponsorshipSection(Inputs inputs, QWidget *parent = nullptr);

    CardDealStore *store() const;
    DealSectionRules::Display display() const { return m_display; }
    bool isAdding() const { return m_adding; }

    QAbstractButton *addSponsorshipButton() const { return m_addEntryButton; }
    QLineEdit *brandDraftField() const { return m_brandDraft; }
    OButton *addButton() const { return m_addButton; }
    QAbstractButton *cancelAddButton() const;
    QLabel *deadlineLabel() const { return m_deadline; }
    OSymbolButton *optionsButton() const { return m_options; }
    CommitField *brandField() const { return m_brand; }
    CommitField *contactField() const { return m_contact; }
    CommitField *emailField() const { return m_email; }
    CommitField *phoneField() const { return m_phone; }
    CommitField *notesField() const { return m_notes; }
    OptionalDayField *draftDayField() const { return m_draftDay; }
    OptionalDayField *publishDayField() const { return m_publishDay; }
    QList<DeliverableRow *> deliverableRows() const { return m_rows; }
    QWidget *deliverableAddRow() const { return m_addRow; }
    QLineEdit *deliverableField() const { return m_newDeliverable; }
    QWidget *suggestions() const { return m_suggestions; }
    QList<QAbstractButton *> suggestionButtons() const;
    QLabel *noneYetLabel() const { return m_noneYet; }
    DealMoneyBlock *moneyBlock() const { return m_money; }
    OAlert *errorAlert() const { return m_errorAlert; }
    OAlert *removeConfirmation() const { return m_confirmation; }

    void refresh();
    void openAddForm();
    void cancelAdding();
    // Return in the brand field or "Add".
    void submitBrand();
    QMenu *optionsMenu(QWidget *parent);
    void confirmRemoval();
    void addDeliverable(const QString &text);
    void toggleDeliverable(const QUuid &id);
    void setDeliverableDue(const QUuid &id, const std::optional<QString> &day);
    void removeDeliverable(const QUuid &id);

private:
    void followStore();
    void buildDealBlock();
    void showDeal(const CardFeatureAccess &access);
    void syncDeliverables(const CardFeatureAccess &access);
    void editDeliverables(
        const std::function<std::optional<QList<DealDeliverable>>(const QList<DealDeliverable> &)> &change);
    // Runs one store call for a committed field, then puts the field back to what is stored.
    void commitThenSettle(CommitField *field, std::function<QCoro::Task<WriteOutcome>(CardDealStore &)> call);
    QCoro::Task<void> add(QString typed);

    Inputs m_inputs;
    QPointer<CardDealStore> m_followed;
    DealSectionRules::Display m_display = DealSectionRules::Display::Nothing;
    bool m_adding = false;

    QWidget *m_addEntry;
    QAbstractButton *m_addEntryButton;
    QWidget *m_addForm;
    QLineEdit *m_brandDraft;
    OButton *m_addButton;
    OSymbolButton *m_cancelAdd;

    QWidget *m_dealBlock;
    QLabel *m_deadline;
    OSymbolButton *m_options;
    CommitField *m_brand;
    CommitField *m_contact;
    CommitField *m_email;
    CommitField *m_phone;
    OptionalDayField *m_draftDay;
    OptionalDayField *m_publishDay;
    QVBoxLayout *m_rowsLayout;
    QList<DeliverableRow *> m_rows;
    QList<DealDeliverable> m_rowsShown;
    bool m_rowsEditable = false;
    QLabel *m_noneYet;
    QWidget *m_addRow;
    QLineEdit *m_newDeliverable;
    QWidget *m_suggestions;
    CommitField *m_notes;
    DealMoneyBlock *m_money;

    QPointer<OAlert> m_errorAlert;
    QPointer<OAlert> m_confirmation;
};
