// The user's folders that a save falls back to. Each lookup gives nothing when the folder
// is not available; FileOutput takes them as values so that they can be pointed elsewhere.
#pragma once

#include <QString>

#include <functional>
#include <optional>

struct StandardFolders
{
    std::function<std::optional<QString>()> downloads;
    std::function<std::optional<QString>()> documents;

    // The platform's Downloads and Documents folders, each only when it exists.
    [[nodiscard]] static StandardFolders system();
};
