/*
 * Supplies only a style; the drawing itself is done by GxTextButtonLAF's own methods.
 */
#include "gui/shell/looks/GxSectionFrameResetButtonLAF.h"

#include "core/GxColours.h"

GxSectionFrameResetButtonLAF::GxSectionFrameResetButtonLAF()
    : GxTextButtonLAF ({ 46.0, GxColours::whiteText, GxColours::headerTextButton, GxTextLitWhen::held })
{}
