#pragma once

#include <QFont>

// Type tokens: one UI face (Inter where installed, else the system sans) at fixed pixel sizes, so
// they stay put whatever text-size setting the desktop has.
namespace OFont {

QString family();
// The UI face at a size in device-independent pixels and a weight.
QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);

QFont largeTitle(); // 32 bold
QFont title(); // 22 semibold
QFont title3(); // 19 semibold
QFont headline(); // 16 semibold
QFont body(); // 16 regular
QFont callout(); // 15 regular
QFont subheadline(); // 14 medium
QFont footnote(); // 13 regular
QFont caption(); // 12 medium

} // namespace OFont
