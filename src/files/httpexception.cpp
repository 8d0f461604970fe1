#include "httpexception.h"

HttpException::HttpException(QString message)
    : m_message(std::move(message)),
      m_text((QStringLiteral("HttpException: ") + m_message).toStdString())
{
}
