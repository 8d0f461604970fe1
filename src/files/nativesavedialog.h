// The platform's save-file dialog, shown without an owner window so that the main window
// stays usable while it is open. Needs a QApplication.
#pragma once

#include "savedialog.h"

class NativeSaveDialog final : public SaveDialog
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> askSavePath(QString title,
                                                                  QString suggestedName,
                                                                  QString initialFolder) override;
};
