/*
 * Checks a new password against its confirmation and turns an update's error text into a sentence
 * for the user. isReady() and validationMessage() share characterCount() and matches(), so the
 * button and the hint judge length and equality alike.
 */
#include "OlvarApp/Account/PasswordRules.h"

#include <QTextBoundaryFinder>

namespace PasswordRules {

int characterCount(const QString &text)
{
    // An "e" followed by a combining accent is two QChars but one step here, so it counts once. At
    // the end toNextBoundary() returns -1, and an empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool matches(const QString &password, const QString &confirm)
{
    // An accented letter stored as one code point or as letter plus accent decomposes to the same
    // sequence.
    return password.normalized(QString::NormalizationForm_D) == confirm.normalized(QString::NormalizationForm_D);
}

bool isReady(const QString &password, const QString &confirm)
{
    return characterCount(password) >= minimumLength && matches(password, confirm);
}

std::optional<QString> validationMessage(const QString &password, const QString &confirm)
{
    if (password.isEmpty())
        return std::nullopt;
    if (characterCount(password) < minimumLength)
        return QStringLiteral("Use at least ") + QString::number(minimumLength) + QStringLiteral(" characters.");
    // A confirmation not yet typed gets no hint, though isReady() still refuses it.
    if (confirm.isEmpty() || matches(password, confirm))
        return std::nullopt;
    return QStringLiteral("Passwords don\u2019t match.");
}

QString friendlyMessage(const QString &errorDescription)
{
    const QString text = errorDescription.toLower();
    const auto has = [&](const char *word) { return text.contains(QLatin1String(word)); };
    // The first matching test wins: a text with both "different" and "characters" gets the answer
    // about reusing the password.
    if (has("reauth") || has("nonce"))
        return QStringLiteral("For security, sign out and use \u201cForgot password\u201d to reset it.");
    if (has("different") || (has("same") && has("password")))
        return QStringLiteral("That\u2019s already your password. Choose a different one.");
    if (has("weak") || has("at least") || has("characters"))
        return QStringLiteral("Choose a stronger password.");
    if (has("network") || has("offline") || has("connection"))
        return QStringLiteral("No connection. Check your internet and try again.");
    return QStringLiteral("Couldn\u2019t update your password. Please try again.");
}

QString friendlyMessage(const std::exception &error)
{
    return friendlyMessage(QString::fromUtf8(error.what()));
}

} // namespace PasswordRules
