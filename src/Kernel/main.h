// The game's main program.
#pragma once

int jq_retail_main(int argc, void* argv);
