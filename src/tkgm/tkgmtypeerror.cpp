#include "tkgmtypeerror.h"

TkgmTypeError::TkgmTypeError(QString message)
    : m_message(std::move(message)),
      m_text((QStringLiteral("TypeError: ") + m_message).toStdString())
{
}
