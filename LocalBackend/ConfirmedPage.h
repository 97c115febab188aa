#pragma once

#include "LocalBackend/HttpExchange.h"

namespace LocalBackend::ConfirmedPage {

// Where a followed sign-up confirmation link lands when no sign-in waits for it: a page saying
// that the address is confirmed and what to do next, in the application or, for a sign-up made on
// an invitation page, back on that page to accept.

bool serves(const QString &path);
HttpReply answer(const HttpExchange &exchange);

// The landing page's address on the site, leading on to `returnTo` when that is an invitation page
// of the same site.
QString location(const QString &siteUrl, const QString &returnTo);

} // namespace LocalBackend::ConfirmedPage
