/*
 * Updates the section name, entity type and paper-space flag from the pairs with codes 0, 2 and 67
 * that DxfContext::update hands on, so that inDrawing can judge each pair that follows. Other
 * codes never reach this function.
 */
#include "dxfcontext.h"

#include "dxflines.h"

void DxfContext::change(int code, std::string_view valueLine)
{
    switch (code) {
        // A 0 starts a new entity, so the paper-space flag returns to model space until a 67 in
        // that entity says otherwise. SECTION and ENDSEC also clear the section name, so that the
        // next 2 can name the section.
        case 0: {
            const std::string_view value = trimDxf(valueLine);
            m_entityType.assign(value);
            m_paperSpace = false;
            m_excludedEntity = value == "VIEWPORT" || value == "BLOCK" || value == "ENDBLK" ||
                               value == "POLYLINE" || value == "SEQEND";
            if (value == "SECTION" || value == "ENDSEC") {
                m_sectionName.clear();
                m_drawingSection = false;
            }
            break;
        }
        case 2:
            // Only the first 2 after a SECTION names it; later 2 codes, such as names inside the
            // section, leave the name and the drawing flag as they are.
            if (m_sectionName.empty()) {
                const std::string_view value = trimDxf(valueLine);
                m_sectionName.assign(value);
                m_drawingSection = value == "ENTITIES" || value == "BLOCKS";
            }
            break;
        case 67:
            m_paperSpace = trimDxf(valueLine) == "1";
            break;
        default:
            break;
    }
}
