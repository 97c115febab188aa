#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>

// The currency of a sponsorship fee; the order is the order offered for picking.
enum class DealCurrency { Inr, Usd };

template<>
struct EnumTable<DealCurrency>
{
    static constexpr const char *name = "DealCurrency";
    static constexpr std::array entries{std::pair{DealCurrency::Inr, "INR"}, std::pair{DealCurrency::Usd, "USD"}};
};

// Always a currency: "USD" in any letter case, with spaces or tabs around it, is dollars, and
// anything else (no text included) is rupees.
DealCurrency dealCurrencyFromLoose(const std::optional<QString> &text);
QString symbol(DealCurrency currency);
QString label(DealCurrency currency);

// Where a fee stands.
enum class DealPaymentStatus { NotInvoiced, Invoiced, Paid };

template<>
struct EnumTable<DealPaymentStatus>
{
    static constexpr const char *name = "DealPaymentStatus";
    static constexpr std::array entries{std::pair{DealPaymentStatus::NotInvoiced, "not_invoiced"},
                                        std::pair{DealPaymentStatus::Invoiced, "invoiced"},
                                        std::pair{DealPaymentStatus::Paid, "paid"}};
};

// Always a status: only the exact texts "invoiced" and "paid" move a fee past "not invoiced".
DealPaymentStatus dealPaymentStatusFromLoose(const std::optional<QString> &text);
QString label(DealPaymentStatus status);
