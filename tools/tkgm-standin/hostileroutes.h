// Answers that misbehave on purpose, so that tests and a dev build of the program can show
// how the program copes with a land registry that hangs, trickles, cuts answers short,
// floods it or sends it elsewhere. Reached two ways:
//
// - a path prefix: "/hostile/<kind>/<rest>" misbehaves in place of the answer for "/<rest>",
//   so a client given "<origin>/hostile/silent" as its web origin (or API base prefix) meets
//   the misbehaviour on every request;
// - parcel numbers, for the program's own screens: the parcel query for block 9000 and parcel
//   N (any neighbourhood) misbehaves as kind N; block 9001 and parcel N answers a normal
//   record, whose downloads misbehave as kind N.
//
// Kinds, numbered from 1: silent (accepts and never answers), trickle (one byte a second),
// truncated (a Content-Length 1000 bytes longer than the body, then closed), truncated-chunked
// (the last chunk never comes), huge (announces and streams 1 GiB), huge-unannounced (streams
// 1 GiB without a length), header-bomb (64 MiB of header lines), redirect-elsewhere (302 to
// the same path on host "localhost"), html-page, empty-body, binary-dxf (200 with that body),
// conflicting-lengths (two Content-Length lines, 100 and the body's length, then the body),
// unknown-interim (an interim 104 answer before the real one).
#pragma once

#include <QString>
#include <QStringList>

class QTcpSocket;
class TkgmStandin;

// The kinds' names in number order.
[[nodiscard]] const QStringList &hostileKinds();

// Answers the request on `socket` itself when its path is a hostile route; false otherwise.
bool serveHostileRoute(const TkgmStandin &standin, const QString &encodedPath, QTcpSocket *socket);
