// Trap bodies of the 2D animation player, which are not built yet.
