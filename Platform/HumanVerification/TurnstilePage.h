#pragma once

#include <QString>
#include <QUrl>

// The hidden page that hosts the verification widget, and where it comes from.
struct TurnstilePage
{
    QUrl baseURL; // the product's web site: the page's origin as the service sees it
    QUrl scriptHost; // where the service's widget script is served from
    QString siteKey; // the widget's public site key

    // The page text: loads "/turnstile/v0/api.js" from the script host, renders the widget into "#cf"
    // as soon as `window.turnstile` exists, and posts {"token": …} or {"error": …} to the
    // application. The settings are written into the page as escaped text, never as markup or code.
    QString html() const;
};
