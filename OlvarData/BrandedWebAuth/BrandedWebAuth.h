#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Moves a browser sign-in from the backend's host onto the branded sign-in entry served by the
// product's web API, but only once a short probe has shown that the entry answers. The probe's
// outcome is kept for the rest of the run, so only the first sign-in waits for it.
namespace BrandedWebAuth {

// The two authorize paths that may be moved; compared exactly.
const QSet<QString> &authorizePaths();

// The URL to open: the branded form when the entry answers, else the authorize URL unchanged.
QCoro::Task<QUrl> resolveAuthorizeURL(QUrl authorizeURL, QUrl brandedBase, QUrl backendBase);

// The authorize URL on the branded host, or nothing when it may not be moved.
std::optional<QUrl> brandedURL(const QUrl &authorizeURL, const QUrl &brandedBase, const QUrl &backendBase);

// The probe of a branded URL: same entry, query replaced by "provider=google&preflight=1".
std::optional<QUrl> preflightURL(const QUrl &brandedURL);

// True only when the URL answers a "HEAD" request with 204 within 2.5 seconds.
QCoro::Task<bool> probe(QUrl url);

} // namespace BrandedWebAuth
