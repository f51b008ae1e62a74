// MakerInfo: how to reach Tessarine's maker. Every address and number the window shows or opens
// comes from here.
#pragma once

#include <QString>

namespace MakerInfo {

inline const QString ContactAddress = QStringLiteral("support@quorrel.example");
inline const QString GroupNumber = QStringLiteral("60407130");

// Link hosts, each with its scheme.
inline const QString MainSite = QStringLiteral("http://www.quorrel.example");
inline const QString OfficialSite = QStringLiteral("http://quorrel.example");
inline const QString PellarySite = QStringLiteral("http://www.pellary.example");
inline const QString SorbithSite = QStringLiteral("http://www.sorbith.example");

} // namespace MakerInfo
