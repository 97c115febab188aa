#pragma once

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarCore/Model/DealCurrency.h"
#include "OlvarCore/Model/DealDeliverable.h"
#include "OlvarCore/Rules/AppAccessRules.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <utility>

// One dated step of a sponsorship.
struct DealDeadline
{
    enum class Kind { Draft, Deliverable, Publish, Payment };

    Kind kind = Kind::Draft;
    QString label;
    QString date; // day key
    bool overdue = false;

    friend bool operator==(const DealDeadline &, const DealDeadline &) = default;
};

size_t qHash(const DealDeadline &deadline, size_t seed = 0);

template<>
struct EnumTable<DealDeadline::Kind>
{
    static constexpr const char *name = "DealDeadline.Kind";
    static constexpr std::array entries{
        std::pair{DealDeadline::Kind::Draft, "draft"},
        std::pair{DealDeadline::Kind::Deliverable, "deliverable"},
        std::pair{DealDeadline::Kind::Publish, "publish"},
        std::pair{DealDeadline::Kind::Payment, "payment"},
    };
};

// Limits, tidying, money and deadlines of a card's sponsorship.
namespace DealRules {

constexpr qint64 brandMax = 120; // characters
constexpr qint64 contactNameMax = 120;
constexpr qint64 contactEmailMax = 254;
constexpr qint64 contactPhoneMax = 40;
constexpr qint64 notesMax = 5000;
constexpr qint64 deliverablesMax = 30;
constexpr qint64 deliverableTitleMax = 200;
constexpr double maxFee = 999999999999.99;

const QList<QString> &deliverableSuggestions();

// What the user typed in the fee field.
struct FeeInput
{
    enum class Kind { Amount, Empty, Invalid };

    Kind kind = Kind::Empty;
    double amount = 0; // meaningful for Amount only

    static FeeInput of(double amount) { return {Kind::Amount, amount}; }
    static FeeInput empty() { return {Kind::Empty, 0}; }
    static FeeInput invalid() { return {Kind::Invalid, 0}; }

    friend bool operator==(const FeeInput &a, const FeeInput &b)
    {
        return a.kind == b.kind && (a.kind != Kind::Amount || a.amount == b.amount);
    }
};

// One-line fields (brand, contact name, phone): white space collapsed to single spaces.
QString tidyLine(const std::optional<QString> &text);
// The notes: trimmed at both ends, inner line breaks kept.
QString tidyText(const std::optional<QString> &text);
// A strict day key naming a real day.
bool isDate(const std::optional<QString> &text);
// Titles tidied and cut, blank ones dropped, bad due days cleared, at most deliverablesMax kept.
QList<DealDeliverable> tidyDeliverables(const QList<DealDeliverable> &deliverables);

// Whether the user may see (with requireEdit: change) a card's fee and payment.
bool canSeeMoney(const std::optional<QString> &cardOrganizationID, const std::optional<QString> &role,
                 const std::optional<AppAccessMap> &appAccess, bool requireEdit);

// Accepts "$1,500.50", "₹ 1,50,000", "Rs. 2.5L", "1.5k"; refuses signs, exponents and stray dots.
FeeInput parseFee(const QString &text);
// "$1,500", "$1,500.50", "₹1,50,000".
QString formatMoney(double amount, DealCurrency currency);
// The amount as the fee field shows it for editing ("1,500.5", "12,34,567.8").
QString feeFieldValue(const std::optional<double> &amount, DealCurrency currency);

// The dated steps still ahead, earliest first; steps on one day keep draft, deliverables,
// publish, payment order.
QList<DealDeadline> deadlines(const QList<DealDeliverable> &deliverables, const std::optional<QString> &draftDueOn,
                              const std::optional<QString> &publishOn,
                              const std::optional<DealChipInfo::Payment> &payment);
QList<DealDeadline> deadlines(const DealChipInfo &chip);
std::optional<DealDeadline> next(const QList<DealDeadline> &deadlines, const QString &today);
// "Today", "Tomorrow", "In 3 days", "2 days late", "14 Mar", "2 Jan 2025".
QString relativeDate(const QString &dayKey, const QString &today);

// The invoice line item: "Spring haul (Acme sponsorship): 1 Reel, 3 Stories".
QString invoiceLine(const QString &cardTitle, const QString &brand, const QList<DealDeliverable> &deliverables);
// The web page that opens a new invoice filled in from the deal.
std::optional<QUrl> invoicePrefillURL(const QUrl &base, const QString &brand, const std::optional<QString> &email,
                                      const QString &item, const std::optional<double> &fee, DealCurrency currency);

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint, const QString &fallback);
// The deal tables do not exist on this backend: hide the feature rather than show an error.
bool isMissingSchema(const std::optional<QString> &code);

} // namespace DealRules
