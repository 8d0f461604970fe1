#include "tkgmapiexception.h"

#include "tkgmgate.h"

TkgmApiException::TkgmApiException(QString message, std::optional<int> statusCode)
    : m_message(std::move(message)),
      m_statusCode(statusCode),
      m_text((QStringLiteral("TkgmApiException: ") + m_message).toStdString())
{
}

bool TkgmApiException::isDailyLimit() const
{
    // Only the classification writes this sentence: an answer that held it verbatim
    // would have been classified as the limit for its word "limit" anyway.
    return m_message.contains(tkgmDailyLimitMessage);
}
