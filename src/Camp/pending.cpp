// Trap bodies of the pause menu's parts that are not built yet: none are left.
