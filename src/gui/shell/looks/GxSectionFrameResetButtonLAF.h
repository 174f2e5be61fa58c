#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the "Reset" button of a settings section frame and of the settings "Panic" button: text alone, with no
    background, at 46 % of the button's height, fitted and centred, that turns white while held down. The settings
    panel's section frame knows it as its nested ResetButtonLAF. Message thread only. */
class GxSectionFrameResetButtonLAF final : public GxTextButtonLAF
{
public:
    GxSectionFrameResetButtonLAF();
};
