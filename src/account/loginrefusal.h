// What a refused sign-in tells the user: the backend's own message whenever it sends one.
#pragma once

#include "sessionstate.h"

#include <QString>

struct LoginRefusal
{
    AuthResult result = AuthResult::invalidCredentials;
    QString message;

    friend bool operator==(const LoginRefusal &, const LoginRefusal &) = default;
};

// Classifies the body of an answer other than 200 to "auth/login": a JSON object with
// "code" "inactive" is `inactive`, any other object `invalidCredentials`, each with its
// "message" or "Giriş başarısız."; a body that is not a JSON object, or whose "code" or
// "message" is not a string, gives "Kullanıcı adı veya şifre hatalı.".
[[nodiscard]] LoginRefusal loginErrorFromBody(const QString &body);
