// The account screens' scenes and what they need: the session of the renderer, and a secure
// store that can hold a sign-in at its last step, so the busy sign-in button can be shown.
#pragma once

#include "scenes.h"

#include <securestore.h>

#include <QHash>

class ServerFixture;
class SessionController;

class SceneSecureStore final : public SecureStore
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

    // While held, writes wait; releasing lets every waiting write, and the sign-in behind it,
    // finish before it completes.
    void hold() { m_held = true; }
    [[nodiscard]] QCoro::Task<> release();

private:
    QHash<QString, QString> m_entries;
    bool m_held = false;
    int m_waiting = 0;
};

// Signs in as the administrator, or out, as the next scene needs.
QCoro::Task<> prepareSession(SessionController &session, SceneSecureStore &store, bool signedIn);

// The session and the server let a scene end the session on the server's side.
[[nodiscard]] QList<Scene> accountScenes(SceneSecureStore *store, SessionController *session,
                                         ServerFixture *server);
