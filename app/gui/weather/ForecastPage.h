// The options dialog's forecast page: the condition comments and pictures,
// the pressure thresholds and the forecast horizon.
#pragma once

#include "options/OptionsPage.h"

COptionsPage* MakeForecastPage(const OptionsPageContext& context, QWidget* parent);
