/*
 * Builds the message and its prefixed UTF-8 what() text once.
 */
#include "formatexception.h"

FormatException::FormatException(QString message)
    : m_message(std::move(message)),
      m_text((QStringLiteral("FormatException: ") + m_message).toStdString())
{
}
