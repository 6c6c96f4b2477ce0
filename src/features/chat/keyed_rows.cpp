#include "features/chat/keyed_rows.h"

namespace KeyedRowWalk {
// Patience sorting; a list that is mostly in order takes the append path, so
// the usual update (one row jumping to the top) costs O(n).
void markStayingRows(const QList<qsizetype> &targets, std::vector<Placement> &placements)
{
    std::vector<qsizetype> tails;    // tails[k]: the row ending the best ascending run of length k + 1
    std::vector<qsizetype> previous; // the row before each row in its run, or -1
    previous.resize(size_t(targets.size()), -1);
    for (qsizetype row = 0; row < targets.size(); ++row) {
        const qsizetype target = targets.at(row);
        if (tails.empty() || targets.at(tails.back()) < target) {
            if (!tails.empty()) previous[size_t(row)] = tails.back();
            tails.push_back(row);
            continue;
        }
        const auto slot = std::lower_bound(tails.begin(), tails.end(), target,
                                           [&](qsizetype tail, qsizetype value) { return targets.at(tail) < value; });
        if (slot != tails.begin()) previous[size_t(row)] = *(slot - 1);
        *slot = row;
    }
    for (qsizetype row = tails.empty() ? -1 : tails.back(); row >= 0; row = previous[size_t(row)])
        placements[size_t(targets.at(row))] = Placement::stay;
}
} // namespace KeyedRowWalk
