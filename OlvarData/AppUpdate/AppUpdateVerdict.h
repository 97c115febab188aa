/*
 * A plain value that joins the outcome of the version check with the texts and store link an
 * update prompt needs, built through one factory per outcome.
 */
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What the version gate says about the running build.
struct AppUpdateVerdict
{
    enum class Kind { UpdateAvailable, UpdateRequired, UpToDate };

    Kind kind = Kind::UpToDate;
    // Only the two update cases carry these.
    std::optional<QString> version;
    std::optional<QString> message;
    QUrl storeURL;

    static AppUpdateVerdict upToDate() { return {}; }
    static AppUpdateVerdict updateAvailable(std::optional<QString> version, std::optional<QString> message,
                                            QUrl storeURL)
    {
        // The braces fill the fields in declaration order, so kind, version, message and storeURL
        // must keep their order.
        return {Kind::UpdateAvailable, std::move(version), std::move(message), std::move(storeURL)};
    }
    static AppUpdateVerdict updateRequired(std::optional<QString> version, std::optional<QString> message,
                                           QUrl storeURL)
    {
        return {Kind::UpdateRequired, std::move(version), std::move(message), std::move(storeURL)};
    }

    // Compares all four fields, so a changed message alone makes two verdicts differ.
    friend bool operator==(const AppUpdateVerdict &, const AppUpdateVerdict &) = default;
};
