// Reads HTTP/1.x requests out of the bytes a connection receives, one at a time, strictly and
// within bounds: the request line and the header block together at most maxHeadBytes (414
// while still on the request line, 431 after), at most maxFields fields, a body of at most
// maxBodyBytes by Content-Length or chunked transfer coding (413 as soon as it is known to be
// larger, before it is read).
//
// Whatever a proxy in front and this server could read in two ways is refused rather than
// guessed at: bare line feeds, folded fields, blanks before a colon, control characters,
// differing Content-Length fields, Content-Length beside Transfer-Encoding, codings other than
// chunked (501), a missing or doubled Host in HTTP/1.1, versions other than 1.x (505).
#pragma once

#include "servermessage.h"

#include <QByteArray>
#include <QString>

struct ParsedRequest
{
    QByteArray method;      // as sent: "GET", "HEAD", "POST", …
    QByteArray target;      // origin form "/path?query", absolute form or "*"
    int minorVersion = 1;   // 0 for HTTP/1.0, 1 for HTTP/1.1 and later 1.x
    HeaderList headers;     // names in lower case, values without surrounding blanks
    QByteArray body;        // without its transfer coding
    bool keepAlive = true;  // the connection may carry another request afterwards
    bool expectsContinue = false;
};

// Why a request was refused: the answer's status and the error's code and message.
struct HttpRefusal
{
    int status = 400;
    QString code;
    QString message;
};

class HttpRequestReader final
{
public:
    struct Limits
    {
        qsizetype maxHeadBytes = 16 * 1024;
        int maxFields = 100;
        qint64 maxBodyBytes = 64 * 1024;
    };

    enum class Progress { NeedMore, Complete, Refused };

    explicit HttpRequestReader(Limits limits) : m_limits(limits) {}

    // Takes what it uses from the front of input and leaves the rest (the next request's
    // bytes) in it. After Complete, take() the request; after Refused, the connection is done.
    [[nodiscard]] Progress read(QByteArray &input);
    [[nodiscard]] ParsedRequest take();
    [[nodiscard]] const HttpRefusal &refusal() const { return m_refusal; }

    // Whether any byte of a request has been taken (blank lines before one do not count).
    [[nodiscard]] bool started() const { return m_state != State::Head || m_headStarted; }
    // Whether the head is read and its body is still awaited: the time for "100 Continue".
    [[nodiscard]] bool awaitingBody() const
    {
        return m_state == State::Body || m_state == State::ChunkSize;
    }
    [[nodiscard]] const ParsedRequest &current() const { return m_request; }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Complete, Refused };

    Progress readHead(QByteArray &input);
    Progress readChunked(QByteArray &input);
    bool parseHead(QByteArrayView head);
    bool parseFraming();
    Progress refuse(int status);

    Limits m_limits;
    State m_state = State::Head;
    ParsedRequest m_request;
    HttpRefusal m_refusal;
    qsizetype m_scanned = 0;  // bytes of input already searched for the head's end
    bool m_headStarted = false;
    qint64 m_remaining = 0;  // of the body or of the current chunk
    qsizetype m_trailerBytes = 0;
};
