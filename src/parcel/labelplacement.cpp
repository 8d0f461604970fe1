/*
 * Pushes apart each pair of label centres closer than distance, symmetrically, and repeats whole
 * passes until a pass moves nothing. It stops after 24 passes even when labels still overlap.
 */
#include "labelplacement.h"

#include <cmath>

void separateLabels(QList<QPointF> &centres, qreal distance)
{
    for (int round = 0; round < 24; ++round) {
        bool moved = false;
        for (qsizetype i = 0; i < centres.size(); ++i) {
            for (qsizetype j = i + 1; j < centres.size(); ++j) {
                QPointF apart = centres[j] - centres[i];
                qreal length = std::hypot(apart.x(), apart.y());
                if (length >= distance)
                    continue;
                // Labels on one spot part sideways.
                if (length < 1e-9) {
                    apart = QPointF(1, 0);
                    length = 1;
                }
                // Each of the pair moves half the shortfall plus a hair. With distance 3.4 and
                // length 1, each moves 1.2 + 1e-6, ending 3.4 + 2e-6 apart.
                const QPointF push = apart / length * ((distance - length) / 2 + 1e-6);
                centres[i] -= push;
                centres[j] += push;
                moved = true;
            }
        }
        // A pass with no move means every pair is far enough apart.
        if (!moved)
            return;
    }
}
