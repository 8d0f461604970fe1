// Tracks where a pair stands while the repair walks the pairs in order: the section, the
// entity (or table entry) and whether that entity is in paper space.
#pragma once

#include <string>
#include <string_view>

class DxfContext final
{
public:
    // Called for every pair that has a group code, before the pair itself is looked at.
    void update(int code, std::string_view valueLine)
    {
        if (code == 0 || code == 2 || code == 67)
            change(code, valueLine);
    }

    [[nodiscard]] const std::string &sectionName() const noexcept { return m_sectionName; }
    [[nodiscard]] const std::string &entityType() const noexcept { return m_entityType; }
    [[nodiscard]] bool paperSpace() const noexcept { return m_paperSpace; }

    // The pair belongs to the drawing: ENTITIES or BLOCKS section, model space, and not a
    // VIEWPORT, BLOCK, ENDBLK, POLYLINE or SEQEND whose points are no drawing points.
    [[nodiscard]] bool inDrawing() const noexcept
    {
        return m_drawingSection && !m_excludedEntity && !m_paperSpace;
    }

private:
    void change(int code, std::string_view valueLine);

    std::string m_sectionName;
    std::string m_entityType;
    bool m_paperSpace = false;
    bool m_drawingSection = false;
    bool m_excludedEntity = false;
};
