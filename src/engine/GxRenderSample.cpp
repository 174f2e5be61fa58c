#include "engine/GxRenderSample.h"
