// The game kernel's task system.
#pragma once

// Prints the starting, running and ending task lists as trees.
void kwlnTaskPrintTrees();
