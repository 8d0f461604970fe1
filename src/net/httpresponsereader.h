// Reads one HTTP/1.1 answer from the bytes of its connection, in whatever pieces they arrive,
// with no socket of its own: the status line (interim 1xx answers skipped), the header lines,
// and a body framed by Content-Length, by chunks or by the end of the connection. An answer
// whose framing is ambiguous (Content-Length values that differ, a length beside a transfer
// coding, a coding we did not ask for) or that breaks the caps ends in a TransferError; a
// body is never cut to one reading of two.
#pragma once

#include "httprequest.h"
#include "transfererror.h"
#include "transferlimits.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class HttpResponseReader final
{
public:
    enum class State { Reading, Done, Failed };

    explicit HttpResponseReader(TransferLimits limits);

    // Takes the next bytes of the connection. Bytes after the end of the answer are ignored.
    State feed(QByteArrayView bytes);
    // The connection has closed: an answer read until the close ends here, any other is cut
    // short (or was never sent).
    State close();
    // The connection failed after the answer had begun: it is cut short.
    State interrupt();

    [[nodiscard]] State state() const { return m_state; }
    // Whether any byte of an answer has arrived.
    [[nodiscard]] bool hasStarted() const { return m_started; }
    // Whether the status line and headers of the final answer are all in.
    [[nodiscard]] bool headRead() const { return m_stage == Stage::Body || m_state == State::Done; }
    // After Done: the answer (its url left empty).
    [[nodiscard]] HttpResponse takeResponse() { return std::move(m_response); }
    // After Failed: why.
    [[nodiscard]] const std::optional<TransferError> &error() const { return m_error; }

private:
    enum class Stage { StatusLine, Headers, Body };
    enum class BodyKind { Sized, Chunked, UntilClose };
    enum class ChunkStage { Size, Data, DataEnd, Trailer };

    void parse();
    bool takeHeadLine();
    bool parseStatusLine(const QByteArray &line);
    bool parseHeaderLine(const QByteArray &line);
    void startBody();
    void readSized();
    void readChunked();
    [[nodiscard]] std::optional<QByteArray> takeLine();
    bool appendBody(QByteArrayView bytes);
    void fail(TransferError error);
    void finish();

    const TransferLimits m_limits;
    State m_state = State::Reading;
    Stage m_stage = Stage::StatusLine;
    bool m_started = false;
    QByteArray m_buffer;
    qint64 m_headBytes = 0;
    BodyKind m_bodyKind = BodyKind::UntilClose;
    std::optional<qint64> m_announced;
    qint64 m_remaining = 0;
    ChunkStage m_chunkStage = ChunkStage::Size;
    HttpResponse m_response;
    std::optional<TransferError> m_error;
};
