#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of header text buttons: text alone, with no background, at 43 % of the button's height, fitted and centred,
    white while toggled on or held down. Message thread only. */
class GxHeaderButtonLAF final : public GxTextButtonLAF
{
public:
    GxHeaderButtonLAF();
};
