// The border wipe: the bars along the top (rows 0..2) and bottom (rows 197..199) edges, drawn or
// removed in 32 steps of 10 columns.
#pragma once

void WipeBorderIn();
void WipeBorderOut();
