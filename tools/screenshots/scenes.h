// The scenes zemvista-screenshots renders: each one brings a freshly loaded
// root window into the state to be shown.
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

class AnswerCache;
class TkgmStandin;

struct SceneContext
{
    QQuickWindow *root = nullptr;
    // The land registry the scenes talk to, for answers the fixtures do not give.
    TkgmStandin *standin = nullptr;
    // The answer cache the screens keep answers in; emptied after every scene.
    AnswerCache *cache = nullptr;

    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QObject *object(const QString &objectName) const;
    // Waits (without blocking) until the named object exists, or the limit has passed.
    QCoro::Task<QObject *> waitFor(QString objectName, int limitMs = 5000) const;
    // Waits until the named popup exists and has opened (a sheet can exist while closed).
    QCoro::Task<QObject *> waitForOpened(QString objectName, int limitMs = 5000) const;
    QCoro::Task<> settle(int ms = 400) const;
    void click(QQuickItem *item) const;
};

struct Scene
{
    QString name;
    std::function<QCoro::Task<>(SceneContext &)> prepare;
    // Whether the scene is of the signed-in program (else of the login screen).
    bool signedIn = true;
};

[[nodiscard]] QList<Scene> allScenes();
[[nodiscard]] QList<Scene> queryScenes();
[[nodiscard]] QList<Scene> browserScenes();
// The app bar's menu, the batch page, and answers the cache stood in for.
[[nodiscard]] QList<Scene> batchScenes();
