#include "shared/widgets/kit_rules.h"

#include <QJSEngine>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLargestBadgeCount = 99;
} // namespace

QString KitRules::badgeText(int count)
{
    if (count <= 0) return {};
    if (count > kLargestBadgeCount) return u"99+"_s;
    return QString::number(count);
}

int KitRules::featureGridColumns(qreal width)
{
    // NaN and negative widths (a grid not laid out yet) count as no room.
    if (!(width > 0)) return 1;
    return std::max(1, int(std::floor(width / kFeatureCellWidth)));
}

KitRules *KitRules::create(QQmlEngine *, QJSEngine *)
{
    static KitRules rules;
    QJSEngine::setObjectOwnership(&rules, QJSEngine::CppOwnership);
    return &rules;
}
