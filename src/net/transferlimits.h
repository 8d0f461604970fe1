// How long a transfer may go without progress and how much of an answer is taken into
// memory. The defaults are build-time settings; tests and zemvista-cli pass their own.
#pragma once

#include <QtGlobal>

#include <chrono>

struct TransferLimits
{
    // The answer must grow by progressBytes (or end) within this time, so that neither a
    // silent server nor one that trickles a byte a second keeps the caller waiting.
    std::chrono::milliseconds stallTimeout{30000};
    qint64 progressBytes = 1024;
    // Body as received (after any transfer decoding), checked against Content-Length before
    // it arrives and against the running total while it does.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    // Status line and header lines of one answer.
    qint64 maxHeaderBytes = 256 * 1024;
    int maxRedirects = 10;

    // Unit lists and parcel records.
    [[nodiscard]] static TransferLimits forRecords();
    // Downloaded files.
    [[nodiscard]] static TransferLimits forFiles();
};
