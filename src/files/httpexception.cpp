/*
 * Keeps the message and status, cuts the body to its first 64 KiB, and builds what() once.
 */
#include "httpexception.h"

HttpException::HttpException(QString message, int statusCode, QByteArray body)
    : m_message(std::move(message)),
      m_statusCode(statusCode),
      m_body(body.left(bodyExcerptBytes)),
      m_text((QStringLiteral("HttpException: ") + m_message).toStdString())
{
}
