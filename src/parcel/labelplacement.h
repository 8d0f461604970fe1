// Corner numbers of an outline's drawing kept from running into one another, where corners of
// neighbouring boundaries (a hole, the next part of a parcel) lie close together.
#pragma once

#include <QList>
#include <QPointF>

// Moves the label centres apart, a little at a time, until no two are closer than `distance`
// or a few rounds have passed; labels already far enough from the others stay where they are.
void separateLabels(QList<QPointF> &centres, qreal distance);
