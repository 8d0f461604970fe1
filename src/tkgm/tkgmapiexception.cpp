#include "tkgmapiexception.h"

TkgmApiException::TkgmApiException(QString message)
    : m_message(std::move(message)),
      m_text((QStringLiteral("TkgmApiException: ") + m_message).toStdString())
{
}
