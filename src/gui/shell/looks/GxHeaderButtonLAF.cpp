/*
 * Configures GxTextButtonLAF with a fixed style and adds no drawing of its own.
 */
#include "gui/shell/looks/GxHeaderButtonLAF.h"

#include "core/GxColours.h"

GxHeaderButtonLAF::GxHeaderButtonLAF()
    : GxTextButtonLAF ({ 43.0, GxColours::whiteText, GxColours::headerTextButton, GxTextLitWhen::toggledOrHeld })
{}
