// The row sweep: Screen rows 5..194 come to show another frame, each row's copy front running
// left to right at the rhythm of RowSpeedTable, staggered by row number.
#pragma once

#include "pc/pc.h"

void SweepRows(FarPtr source);
