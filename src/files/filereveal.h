// Shows a saved file in the desktop's file manager with the file selected, which is where
// desktops without a share sheet offer to send, attach or copy it.
#pragma once

class QObject;
class QString;

// Falls back to opening the file's folder. The outcome is not reported; context owns any
// pending request.
void revealInFileManager(const QString &path, QObject *context);
